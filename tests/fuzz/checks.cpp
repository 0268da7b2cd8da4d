// SPDX-License-Identifier: MIT
#include "fuzz/checks.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "support/key_actions.h"
#include "terminal/input/key_decoder.h"
#include "terminal/output/glyph.h"

namespace fuzz {

using console::Cell;
using console::isCharacterKey;
using console::Key;
using console::LineBuffer;
using console::LineEditor;
using console::LineEnd;
using console::TextScreen;
using terminal::KeyDecoder;
using test::Action;
using test::actionOf;
using test::InsertMode;
using test::KeyAction;
namespace key = console::key;

namespace {

constexpr int kMaxLength = LineBuffer::kMaxLength;

// The screen of the run, shown when a check fails.
const TextScreen* gScreen = nullptr;

int len(std::string_view t) { return static_cast<int>(t.size()); }

}  // namespace

// ----------------------------------------------------------------------------
// Failing

void showOnFailure(const TextScreen* screen) { gScreen = screen; }

[[noreturn]] void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  if (gScreen != nullptr) {
    std::fprintf(stderr, "print position row %d column %d, cursor row %d column %d\n",
                 gScreen->row(), gScreen->column(), gScreen->cursorRow(), gScreen->cursorColumn());
    for (int row = 1; row <= TextScreen::kRows; ++row) {
      std::fprintf(stderr, "%2d|", row);
      for (int column = 1; column <= TextScreen::kColumns; ++column) {
        const std::uint8_t code = gScreen->cell(row, column).code;
        std::fputc(code >= 32 && code < 127 ? code : '.', stderr);
      }
      std::fprintf(stderr, "|\n");
    }
  }
  std::fflush(stderr);
  __builtin_trap();
}

// ----------------------------------------------------------------------------
// The key decoder

namespace {

// The most a decoder may hold once next() has nothing more: the start of one
// sequence, which it drops when it grows past a few dozen bytes.
constexpr std::size_t kMostHeld = 64;

// Keys a decoder may produce: character codes, literal glyph codes and named
// keys. The break, the end of input and a terminating signal come from the
// terminal, never from bytes.
bool decodable(Key k) {
  if (k >= 1 && k <= 255) return true;
  if (k >= key::kUp && k <= key::kCtrlPrtSc) return true;
  if (k >= key::kF1 && k <= key::kF12) return true;
  if (k >= key::kModifiedF && k <= key::kIgnored) return true;
  return (k & ~0xFF) == key::kLiteral;
}

// Takes every key the decoder has ready; what it holds then is nothing or
// the start of a sequence.
void drainInto(KeyDecoder& decoder, std::vector<Key>& out) {
  while (std::optional<Key> k = decoder.next()) {
    FUZZ_CHECK(decodable(*k));
    out.push_back(*k);
  }
  // Nothing more: what is held is nothing or the start of a sequence.
  FUZZ_CHECK(decoder.buffered() == 0 || decoder.waitingForMore());
  FUZZ_CHECK(decoder.buffered() <= kMostHeld);
}

// The wait ran out: everything held decodes as it stands.
void expire(KeyDecoder& decoder, std::vector<Key>& out) {
  decoder.timeout();
  drainInto(decoder, out);
  FUZZ_CHECK(decoder.buffered() == 0);
  FUZZ_CHECK(!decoder.waitingForMore());
}

}  // namespace

void checkDecoderSplitting(const Setup& setup, const terminal::Profile& profile,
                           std::span<const std::uint8_t> body) {
  KeyDecoder bytewise(profile.charset, profile.keypadModes);
  KeyDecoder whole(profile.charset, profile.keypadModes);
  std::vector<Key> bytewiseKeys;
  std::vector<Key> wholeKeys;
  std::string segment;
  std::size_t fed = 0;
  auto pause = [&] {
    whole.feed(segment);
    segment.clear();
    drainInto(whole, wholeKeys);
    FUZZ_CHECK(bytewise.buffered() == whole.buffered());
    FUZZ_CHECK(bytewise.waitingForMore() == whole.waitingForMore());
    if (bytewise.waitingForMore()) expire(bytewise, bytewiseKeys);
    if (whole.waitingForMore()) expire(whole, wholeKeys);
    FUZZ_CHECK(bytewiseKeys == wholeKeys);
  };
  for (std::size_t i = 0; i < body.size(); ++i) {
    switch (markOf(setup, body[i])) {
      case Mark::Pause:
        pause();
        continue;
      case Mark::Arrival:
        continue;
      case Mark::Signal:
        ++i;  // the byte naming the signal is no key either
        continue;
      case Mark::None:
        break;
    }
    const char byte = static_cast<char>(body[i]);
    bytewise.feed(std::string_view(&byte, 1));
    drainInto(bytewise, bytewiseKeys);
    segment.push_back(byte);
    ++fed;
  }
  pause();
  // Every key is made of at least one byte.
  FUZZ_CHECK(bytewiseKeys.size() <= fed);
}

// ----------------------------------------------------------------------------
// The screen

namespace {

// Row 25 while the key-label line is on: the numbers 1 to 10 at every eighth
// column, spaces elsewhere.
std::string keyLabelRow() {
  std::string row(TextScreen::kColumns, ' ');
  for (int k = 1; k <= 9; ++k)
    row[static_cast<std::size_t>(8 * (k - 1))] = static_cast<char>('0' + k);
  row[72] = '1';
  row[73] = '0';
  return row;
}

const std::string kKeyLabelRow = keyLabelRow();
const std::string kBlankRow(TextScreen::kColumns, ' ');

}  // namespace

std::string rowText(const TextScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= TextScreen::kColumns; ++column) {
    text += static_cast<char>(screen.cell(row, column).code);
  }
  return text;
}

void checkScreen(const TextScreen& s) {
  FUZZ_CHECK(s.row() >= 1 && s.row() <= TextScreen::kRows);
  FUZZ_CHECK(s.column() >= 1 && s.column() <= TextScreen::kColumns + 1);
  FUZZ_CHECK(s.cursorRow() >= 1 && s.cursorRow() <= TextScreen::kRows);
  FUZZ_CHECK(s.cursorColumn() >= 1 && s.cursorColumn() <= TextScreen::kColumns);
}

void checkKeyLabelRow(const TextScreen& s) {
  FUZZ_CHECK(rowText(s, TextScreen::kRows) == (s.keyLabels() ? kKeyLabelRow : kBlankRow));
}

// ----------------------------------------------------------------------------
// What the terminal shows

namespace {

using terminal::Place;
using terminal::View;
using terminal::WindowSize;
using test::VtScreen;

// The character a terminal shows for a code of the screen.
char32_t glyphOf(std::uint8_t code, terminal::Charset charset) {
  std::string bytes;
  terminal::appendGlyph(code, charset, bytes);
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (charset != terminal::Charset::Utf8 || byte(0) < 0x80) return byte(0);
  if (bytes.size() == 2) return (char32_t{byte(0) & 0x1Fu} << 6) | (byte(1) & 0x3Fu);
  return (char32_t{byte(0) & 0x0Fu} << 12) | (char32_t{byte(1) & 0x3Fu} << 6) | (byte(2) & 0x3Fu);
}

// The colour the terminal is asked for to show PC colour 0 to 15, as the
// emulator numbers it.
int shownColor(terminal::ColorMode mode, int pc) {
  switch (mode) {
    case terminal::ColorMode::Ansi16:
      return terminal::ansiColorNumber(pc & 7) + (pc & 8);
    case terminal::ColorMode::Indexed256:
      return terminal::nearest256(pc);
    case terminal::ColorMode::Direct:
      break;
  }
  const terminal::Rgb rgb = terminal::kPcPalette[static_cast<std::size_t>(pc)];
  return VtScreen::kDirect + (rgb.r << 16) + (rgb.g << 8) + rgb.b;
}

// What differs between the band the view puts in the window and what the
// terminal shows there, or empty when nothing does: the glyphs, the
// background of every cell and the foreground of every glyph with ink,
// and the cursor.
std::string bandDifference(const TextScreen& s, const VtScreen& t, const View& v,
                           const terminal::Profile& profile) {
  const auto where = [](int row, int column) {
    return " at row " + std::to_string(row) + " column " + std::to_string(column);
  };
  for (int r = v.top; r <= v.bottom(); ++r) {
    for (int c = 1; c <= TextScreen::kColumns; ++c) {
      const Place p = v.place(r, c);
      const VtScreen::Cell& shown = t.cell(p.row, p.column);
      const Cell& cell = s.cell(r, c);
      if (shown.glyph != glyphOf(cell.code, profile.charset)) {
        return "glyph U+" + std::to_string(shown.glyph) + " for code " + std::to_string(cell.code) +
               where(r, c);
      }
      if (shown.background != shownColor(profile.colors, console::backgroundOf(cell.attr))) {
        return "background " + std::to_string(shown.background) + where(r, c);
      }
      if (shown.glyph != U' ' &&
          shown.foreground != shownColor(profile.colors, console::foregroundOf(cell.attr))) {
        return "foreground " + std::to_string(shown.foreground) + where(r, c);
      }
    }
  }
  if (t.cursorVisible() != s.cursorVisible()) return "the cursor shown or hidden";
  if (s.cursorVisible()) {
    const Place p = v.place(s.cursorRow(), s.cursorColumn());
    if (!v.shows(s.cursorRow()) || t.cursorRow() != p.row || t.cursorColumn() != p.column) {
      return "the cursor" + where(t.cursorRow(), t.cursorColumn());
    }
  }
  return {};
}

std::string shownRow(const VtScreen& t, int row, int columns) {
  std::string text;
  for (int c = 1; c <= columns; ++c) {
    const char32_t g = t.cell(row, c).glyph;
    text += g >= 32 && g < 127 ? static_cast<char>(g) : '.';
  }
  return text;
}

[[noreturn]] void failShown(const std::string& what, const VtScreen& t, WindowSize window,
                            const char* file, int line) {
  std::fprintf(stderr, "the terminal, %dx%d: %s\n", window.columns, window.rows, what.c_str());
  for (int r = 1; r <= window.rows; ++r) {
    std::fprintf(stderr, "%2d|%s|\n", r, shownRow(t, r, window.columns).c_str());
  }
  fail("the terminal shows the screen where the view puts it", file, line);
}

}  // namespace

bool checkShown(const TextScreen& s, const VtScreen& t, WindowSize window,
                const terminal::Profile& profile, std::optional<int> endingRow, BandSeen& seen) {
  const terminal::RowsInUse used = terminal::rowsInUse(s);
  const View v = terminal::viewFor(window, used, endingRow, 1);
  const bool sameWindow = seen.window == window;
  seen.window = window;
  if (!v.fits) {
    // The message on one row, and nothing else.
    seen.top.reset();
    const std::string message = terminal::tooSmallMessage(v);
    const std::string blank(static_cast<std::size_t>(window.columns), ' ');
    int rows = 0;
    for (int r = 1; r <= window.rows; ++r) {
      const std::string text = shownRow(t, r, window.columns);
      if (text.find(message) != std::string::npos) {
        ++rows;
      } else if (text != blank) {
        failShown("more than the message \"" + message + "\"", t, window, __FILE__, __LINE__);
      }
    }
    if (rows != 1) failShown("the message \"" + message + "\"", t, window, __FILE__, __LINE__);
    return false;
  }
  // The bands that show the screen and hold what they must.
  std::vector<int> tops;
  std::string difference;
  const int lastTop = TextScreen::kRows - v.rows + 1;
  for (int top = 1; top <= lastTop; ++top) {
    View band = v;
    band.top = top;
    const bool holds = used.count() > v.rows
                           ? top == v.top  // ending: the print row and what fits above it
                           : used.empty() || (used.first >= top && used.last <= band.bottom());
    if (!holds) continue;
    const std::string d = bandDifference(s, t, band, profile);
    if (d.empty()) {
      tops.push_back(top);
    } else if (difference.empty() || top == seen.top) {
      difference = d;
    }
  }
  if (tops.empty()) failShown(difference, t, window, __FILE__, __LINE__);
  // A band that still holds every row in use stays where it is.
  const bool stays = sameWindow && seen.top && used.count() <= v.rows &&
                     (used.empty() || (used.first >= *seen.top && used.last < *seen.top + v.rows));
  if (stays) {
    if (std::find(tops.begin(), tops.end(), *seen.top) == tops.end()) {
      failShown("the band moved from row " + std::to_string(*seen.top), t, window, __FILE__,
                __LINE__);
    }
  } else {
    seen.top = tops.size() == 1 ? std::optional<int>(tops[0]) : std::nullopt;
  }
  // Around the screen, nothing.
  for (int r = 1; r <= window.rows; ++r) {
    for (int c = 1; c <= window.columns; ++c) {
      const bool inBand = r > v.rowOffset && r <= v.rowOffset + v.rows && c > v.columnOffset &&
                          c <= v.columnOffset + TextScreen::kColumns;
      if (!inBand && t.cell(r, c).glyph != U' ') {
        failShown(
            "ink around the screen at row " + std::to_string(r) + " column " + std::to_string(c), t,
            window, __FILE__, __LINE__);
      }
    }
  }
  return true;
}

void checkHandedBack(const VtScreen& t) {
  if (!t.errors().empty()) {
    for (const std::string& error : t.errors())
      std::fprintf(stderr, "emulator: %s\n", error.c_str());
  }
  FUZZ_CHECK(t.errors().empty());
  FUZZ_CHECK(!t.insertMode() && !t.originMode() && t.autowrap() && !t.lineDrawing());
  FUZZ_CHECK(t.cursorVisible());
  FUZZ_CHECK(!t.keypadApplication() && !t.cursorKeysApplication() && !t.metaSendsEscape());
}

// ----------------------------------------------------------------------------
// Properties of one change

void checkCharacterKeys() {
  static const bool checked = [] {
    for (Key c = 1; c <= 255; ++c) {
      FUZZ_CHECK(isCharacterKey(c) == (actionOf(c) == nullptr));
      FUZZ_CHECK(isCharacterKey(key::kLiteral | c));
    }
    FUZZ_CHECK(!isCharacterKey(key::kLiteral));
    for (const KeyAction& a : test::keyActions())
      FUZZ_CHECK(!isCharacterKey(a.key) && !isCharacterKey(a.alias));
    for (Key k = key::kF1; k <= key::kF12; ++k) FUZZ_CHECK(!isCharacterKey(k));
    FUZZ_CHECK(!isCharacterKey(key::kIgnored));
    return true;
  }();
  FUZZ_CHECK(checked);
}

namespace {

bool sameChange(const LineBuffer::Change& a, const LineBuffer::Change& b) {
  return a.firstTouched == b.firstTouched && a.oldLength == b.oldLength && a.beep == b.beep &&
         a.toggleKeyLabels == b.toggleKeyLabels && a.accepted == b.accepted &&
         a.breakKey == b.breakKey;
}

}  // namespace

// What holds of every change, whatever the key: the change tells what it did.
//  - oldLength is the length before; the line stays within 255 characters
//    of codes 1 to 255, the cursor within it;
//  - no cell the change altered lies before firstTouched, and firstTouched
//    lies no earlier than the cursor was or is;
//  - firstTouched -1: the text is unchanged;
//  - a shorter line lost one run of characters at firstTouched, where the
//    cursor now stands;
//  - otherwise characters went in at the old cursor, past which the cursor
//    moved: put in before the rest with insert mode, over it without;
//  - a beep, Enter, the break and Ctrl-T leave the text and the cursor.
void checkChange(const LineBuffer& before, const LineBuffer& after,
                 const LineBuffer::Change& change) {
  const std::string_view was = before.text();
  const std::string_view now = after.text();
  FUZZ_CHECK(change.oldLength == before.length());
  FUZZ_CHECK(after.length() == len(now));
  FUZZ_CHECK(after.length() <= kMaxLength);
  FUZZ_CHECK(after.cursor() >= 0 && after.cursor() <= after.length());
  FUZZ_CHECK(now.find('\0') == std::string_view::npos);
  FUZZ_CHECK(change.accepted + change.breakKey + change.toggleKeyLabels + change.beep <= 1);

  const int ft = change.firstTouched;
  if (ft < 0) {
    FUZZ_CHECK(ft == -1);
    FUZZ_CHECK(now == was);
  } else {
    const auto [w, n] = std::mismatch(was.begin(), was.end(), now.begin(), now.end());
    FUZZ_CHECK(ft <= static_cast<int>(w - was.begin()));
    FUZZ_CHECK(ft >= std::min(before.cursor(), after.cursor()));
    FUZZ_CHECK(ft <= std::min(before.length(), after.length()));
    const std::size_t at = static_cast<std::size_t>(ft);
    if (after.length() < before.length()) {
      const std::size_t lost = static_cast<std::size_t>(before.length() - after.length());
      FUZZ_CHECK(now.substr(0, at) == was.substr(0, at));
      FUZZ_CHECK(now.substr(at) == was.substr(at + lost));
      FUZZ_CHECK(after.cursor() == ft);
    } else {
      FUZZ_CHECK(ft == before.cursor());
      FUZZ_CHECK(after.cursor() > ft);
      const std::size_t past = static_cast<std::size_t>(after.cursor());
      FUZZ_CHECK(now.substr(0, at) == was.substr(0, at));
      const std::string_view rest =
          before.insertMode() ? was.substr(at) : was.substr(std::min(past, was.size()));
      FUZZ_CHECK(now.substr(past) == rest);
    }
  }
  if (change.beep || change.accepted || change.breakKey || change.toggleKeyLabels) {
    FUZZ_CHECK(now == was);
    FUZZ_CHECK(after.cursor() == before.cursor());
    FUZZ_CHECK(ft == -1);
  }
  if (change.accepted) FUZZ_CHECK(!after.insertMode());
}

// Characters entered as one change: refused whole, with a beep, exactly when
// the line would pass 255 characters; otherwise in at the cursor, which
// moves past them. Only the characters past the end count without insert
// mode.
void checkEntry(const LineBuffer& before, const LineBuffer& after, const LineBuffer::Change& change,
                std::string_view codes) {
  const int count = len(codes);
  const int wouldBe = before.insertMode() ? before.length() + count
                                          : std::max(before.length(), before.cursor() + count);
  if (change.beep) {
    FUZZ_CHECK(wouldBe > kMaxLength);
    FUZZ_CHECK(after.text() == before.text());
    FUZZ_CHECK(after.cursor() == before.cursor());
    return;
  }
  FUZZ_CHECK(wouldBe <= kMaxLength);
  FUZZ_CHECK(after.length() == wouldBe);
  FUZZ_CHECK(change.firstTouched == before.cursor());
  FUZZ_CHECK(after.cursor() == before.cursor() + count);
  FUZZ_CHECK(after.text().substr(static_cast<std::size_t>(before.cursor()), codes.size()) == codes);
}

// One key that is not a character key, against its row of the key table:
// which key beeps, which switches insert mode off, which keys are two names
// for one action and where a cursor move lands are choices of the key table
// that no property of a change can tell. A key with no row that is not a
// character key does nothing, silently.
void checkPress(const LineBuffer& before, const LineBuffer& after, const LineBuffer::Change& change,
                Key k) {
  const KeyAction* a = actionOf(k);
  if (a == nullptr) {
    FUZZ_CHECK(sameChange(change, LineBuffer::Change{.oldLength = before.length()}));
    FUZZ_CHECK(after.text() == before.text() && after.cursor() == before.cursor());
    FUZZ_CHECK(after.insertMode() == before.insertMode());
    return;
  }
  if (const Key other = test::otherNameOf(*a, k); other != 0) {
    // The other name of the action does the same from the same state.
    LineBuffer twin = before;
    const LineBuffer::Change twinChange = twin.press(other);
    FUZZ_CHECK(sameChange(twinChange, change));
    FUZZ_CHECK(twin.text() == after.text() && twin.cursor() == after.cursor());
    FUZZ_CHECK(twin.insertMode() == after.insertMode());
  }
  switch (a->insert) {
    case InsertMode::Kept:
      FUZZ_CHECK(after.insertMode() == before.insertMode());
      break;
    case InsertMode::Off:
      FUZZ_CHECK(!after.insertMode());
      break;
    case InsertMode::Toggled:
      FUZZ_CHECK(after.insertMode() != before.insertMode());
      break;
    case InsertMode::Any:
      break;
  }
  FUZZ_CHECK(change.accepted == (a->action == Action::Accept));
  FUZZ_CHECK(change.breakKey == (a->action == Action::Break));
  FUZZ_CHECK(change.toggleKeyLabels == (a->action == Action::KeyLabels));
  const std::string_view text = before.text();
  const int cursor = before.cursor();
  switch (a->action) {
    case Action::Beep:
      FUZZ_CHECK(change.beep);
      break;
    case Action::Move: {
      const int target = a->target(text, cursor);
      if (target < 0) {
        checkEntry(before, after, change, " ");
      } else {
        FUZZ_CHECK(!change.beep && change.firstTouched == -1);
        FUZZ_CHECK(after.cursor() == target);
      }
      break;
    }
    case Action::Erase: {
      const auto [from, count] = a->range(before.length(), cursor);
      FUZZ_CHECK(!change.beep);
      FUZZ_CHECK(after.length() == before.length() - count);
      FUZZ_CHECK(change.firstTouched == (count > 0 ? from : -1));
      FUZZ_CHECK(after.cursor() == from);
      break;
    }
    case Action::Tab:
      checkEntry(before, after, change, std::string(static_cast<std::size_t>(8 - cursor % 8), ' '));
      break;
    case Action::Nothing:
    case Action::Accept:
    case Action::Break:
    case Action::KeyLabels:
      FUZZ_CHECK(!change.beep && change.firstTouched == -1);
      FUZZ_CHECK(after.cursor() == cursor);
      break;
  }
}

// ----------------------------------------------------------------------------
// Where the line is on the screen

void LineOnScreen::begin(const TextScreen& s) {
  origin_ = {s.row(), s.column(), s.textAreaScrolls()};
  longest_ = 0;
  for (int r = 1; r <= TextScreen::kTextRows; ++r) {
    for (int c = 1; c <= TextScreen::kColumns; ++c) {
      before_[static_cast<std::size_t>((r - 1) * TextScreen::kColumns + c - 1)] = s.cell(r, c);
    }
  }
}

void LineOnScreen::check(const TextScreen& s, const LineBuffer& buffer, bool everyRow) {
  checkScreen(s);
  const std::string_view line = buffer.text();
  longest_ = std::max(longest_, len(line));
  const Cell blank{' ', s.attribute()};
  const int moved = static_cast<int>(s.textAreaScrolls() - origin_.scrolls);
  const int firstRow = everyRow ? 1 : std::max(origin_.rowNow(s) - 1, 1);
  const int lastRow = everyRow
                          ? TextScreen::kTextRows
                          : std::min(origin_.cellOf(s, longest_).row + 1, TextScreen::kTextRows);
  for (int r = firstRow; r <= lastRow; ++r) {
    for (int c = 1; c <= TextScreen::kColumns; ++c) {
      const int i = origin_.indexAt(s, r, c);
      const Cell& cell = s.cell(r, c);
      if (i >= 0 && i < longest_) {
        const std::uint8_t want =
            i < len(line) ? static_cast<std::uint8_t>(line[static_cast<std::size_t>(i)]) : ' ';
        FUZZ_CHECK(cell.code == want);
        FUZZ_CHECK(cell.attr == s.attribute());
      } else if (r + moved <= TextScreen::kTextRows) {
        FUZZ_CHECK(
            cell ==
            before_[static_cast<std::size_t>((r + moved - 1) * TextScreen::kColumns + c - 1)]);
      } else {
        FUZZ_CHECK(cell == blank);
      }
    }
  }
  // The line never runs below the text area.
  FUZZ_CHECK(origin_.cellOf(s, std::max(longest_ - 1, 0)).row <= TextScreen::kTextRows);

  const LineOrigin::Place at = origin_.cellOf(s, buffer.cursor());
  FUZZ_CHECK(at.row >= 1 && at.row <= TextScreen::kTextRows);
  FUZZ_CHECK(s.row() == at.row && s.column() == at.column);
  checkKeyLabelRow(s);
}

// ----------------------------------------------------------------------------
// The break and the item

void checkBreakRows(const TextScreen& s, LineEnd end, std::optional<int> breakColumn) {
  const bool signalled = end == LineEnd::Signal;
  const int hitRow = signalled ? s.row() : s.row() - 1;
  FUZZ_CHECK(s.column() == (signalled ? 32 : 1));
  FUZZ_CHECK(hitRow >= 2);
  // (on row 25 a terminating signal lets close blank it with the
  // key-label line)
  if (!(hitRow == TextScreen::kRows && signalled)) {
    FUZZ_CHECK(rowText(s, hitRow).substr(0, 31) == "Hit any key to return to system");
  }
  // "*Break*" ends on the row above.
  const std::string above =
      (hitRow >= 3 ? rowText(s, hitRow - 2) : std::string(TextScreen::kColumns, '?')) +
      rowText(s, hitRow - 1);
  if (breakColumn) {
    // From its column on the row above, or on the one before when it
    // does not fit in the rest of the row.
    const bool wraps = *breakColumn + 6 > TextScreen::kColumns;
    const std::size_t from =
        static_cast<std::size_t>(*breakColumn - 1 + (wraps ? 0 : TextScreen::kColumns));
    if (hitRow >= 3 || !wraps) FUZZ_CHECK(above.substr(from, 7) == "*Break*");
  } else {
    bool found = false;
    for (std::size_t from = TextScreen::kColumns - 6; from + 7 <= above.size() && !found; ++from) {
      found = above.compare(from, 7, "*Break*") == 0;
    }
    FUZZ_CHECK(found || hitRow < 3);
  }
}

namespace {

std::string trimSpaces(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

}  // namespace

void checkItem(const std::string& line) {
  const console::ParsedItem parsed = console::parseItem(line);
  const std::string& item = parsed.item;
  FUZZ_CHECK(item.size() <= line.size());
  FUZZ_CHECK(line.find(item) != std::string::npos);

  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) {
    FUZZ_CHECK(item.empty() && parsed.alone);
    return;
  }
  const bool quoted = line[first] == '"';
  const bool hasComma = line.find(',') != std::string::npos;
  if (!quoted && line.find('"') == std::string::npos && !hasComma) {
    FUZZ_CHECK(item == trimSpaces(line));
    FUZZ_CHECK(parsed.alone);
  }
  if (quoted) {
    FUZZ_CHECK(item.find('"') == std::string::npos);
    const std::size_t close = line.find('"', first + 1);
    if (close == std::string::npos) {
      FUZZ_CHECK(item == line.substr(first + 1) && parsed.alone);
    } else {
      FUZZ_CHECK(item == line.substr(first + 1, close - first - 1));
      FUZZ_CHECK(parsed.alone == (line.find_first_not_of(' ', close + 1) == std::string::npos));
    }
  } else {
    FUZZ_CHECK(parsed.alone == !hasComma);
    FUZZ_CHECK(item == trimSpaces(item));
    FUZZ_CHECK(item.find(',') == std::string::npos);
    FUZZ_CHECK(line.compare(first, item.size(), item) == 0);
  }
}

}  // namespace fuzz
