// Fuzzing line input: arbitrary bytes go through the key decoder into the
// line editor, and every accepted line through the item parser. After every
// key the harness checks what must always hold, and compares the line with a
// small model of the key table; anything wrong ends in __builtin_trap() so
// that libFuzzer reports it with the input that did it.
//
// Layout of one input:
//
//   byte 0   flags, see Setup below
//   byte 1   arrival mark: ends a burst of bytes that arrive together
//   byte 2   pause mark: ends a burst, and the wait for the rest of a
//            sequence runs out (the decoder's timeout) if it is waiting
//   byte 3   signal mark: the byte after it says which signal came,
//            even for SIGINT (the break), odd for SIGTERM
//   byte 4   start row: that many line ends after clearing (mod 24)
//   byte 5   start column (mod 80, plus 1), reached with tabTo
//   rest     what the keyboard sends; a mark byte is never fed as a key
//
// A missing header byte counts as 0. Built with VARNOKA_FUZZ_REPLAY, the same
// source has a main() that runs the files (or directories of files) named on
// its command line once each: the corpus replayed without libFuzzer.

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifdef VARNOKA_FUZZ_REPLAY
#include <filesystem>
#include <fstream>
#include <iterator>
#endif

#include "console/console.h"
#include "console/key_decoder.h"
#include "console/keys.h"
#include "console/line_editor.h"
#include "console/terminal.h"
#include "console/text_screen.h"

namespace {

using console::Console;
using console::CursorShape;
using console::Key;
using console::KeyDecoder;
using console::LineEditor;
using console::TextScreen;
namespace key = console::key;

// ----------------------------------------------------------------------------
// Failing

// The screen of the run, shown when a check fails.
const TextScreen* gScreen = nullptr;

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

#define FUZZ_CHECK(condition)                                   \
  do {                                                          \
    if (!(condition)) fail(#condition, __FILE__, __LINE__);     \
  } while (false)

// ----------------------------------------------------------------------------
// What the header chooses

constexpr std::size_t kHeaderSize = 6;
constexpr int kSignalOfTerminate = SIGTERM;

const std::string_view kPrompts[4] = {
    "               Input Please: ",           // the menu's, 29 characters
    "               Hit enter to continue:",   // a page's, 37 characters
    "",                                        // none: editing starts at the print position
    ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>"  // 80 characters: from column 1 it ends
    ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>",  // in column 81, else it wraps
};

struct Setup {
  bool utf8 = false;               // bit 0: typed characters arrive as UTF-8
  bool insertAtStart = false;      // bit 1: Ins is the first key of every line
  bool pipe = false;               // bit 2: input is not a keyboard: literal lines
  bool keepScreen = false;         // bit 3: after the program ends, go on with the same console
  bool keyLabels = false;          // bit 4: the key-label line is on from the start
  bool throughInputString = false; // bit 5: whole inputString calls, checked from the terminal
  std::string_view prompt;         // bits 6 and 7
  std::uint8_t arrivalMark = 0;
  std::uint8_t pauseMark = 0;
  std::uint8_t signalMark = 0;
  int startRow = 1;     // 1 to 24
  int startColumn = 1;  // 1 to 80
};

Setup readSetup(const std::uint8_t* data, std::size_t size) {
  std::uint8_t h[kHeaderSize] = {};
  std::memcpy(h, data, size < kHeaderSize ? size : kHeaderSize);
  Setup s;
  s.utf8 = (h[0] & 0x01) != 0;
  s.insertAtStart = (h[0] & 0x02) != 0;
  s.pipe = (h[0] & 0x04) != 0;
  s.keepScreen = (h[0] & 0x08) != 0;
  s.keyLabels = (h[0] & 0x10) != 0;
  s.throughInputString = (h[0] & 0x20) != 0;
  s.prompt = kPrompts[h[0] >> 6];
  s.arrivalMark = h[1];
  s.pauseMark = h[2];
  s.signalMark = h[3];
  s.startRow = h[4] % 24 + 1;
  s.startColumn = h[5] % 80 + 1;
  return s;
}

enum class Mark { kNone, kArrival, kPause, kSignal };

// The pause mark wins over the arrival mark, which wins over the signal mark.
Mark markOf(const Setup& s, std::uint8_t b) {
  if (b == s.pauseMark) return Mark::kPause;
  if (b == s.arrivalMark) return Mark::kArrival;
  if (b == s.signalMark) return Mark::kSignal;
  return Mark::kNone;
}

// ----------------------------------------------------------------------------
// The key decoder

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

// Where the bytes of a sequence are split must not matter: one decoder is fed
// a byte at a time, another everything between two pauses at once, and both
// must give the same keys.
void checkDecoderSplitting(const Setup& setup, const std::uint8_t* body, std::size_t size) {
  KeyDecoder bytewise(setup.utf8);
  KeyDecoder whole(setup.utf8);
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
  for (std::size_t i = 0; i < size; ++i) {
    switch (markOf(setup, body[i])) {
      case Mark::kPause:
        pause();
        continue;
      case Mark::kArrival:
        continue;
      case Mark::kSignal:
        ++i;  // the byte naming the signal is no key either
        continue;
      case Mark::kNone:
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

// Row 25 while the key-label line is on: the numbers 1 to 10 at every eighth
// column, spaces elsewhere.
std::string keyLabelRow() {
  std::string row(TextScreen::kColumns, ' ');
  for (int k = 1; k <= 9; ++k) row[static_cast<std::size_t>(8 * (k - 1))] = static_cast<char>('0' + k);
  row[72] = '1';
  row[73] = '0';
  return row;
}

const std::string kKeyLabelRow = keyLabelRow();
const std::string kBlankRow(TextScreen::kColumns, ' ');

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

// ----------------------------------------------------------------------------
// The terminal: keys from the input's bytes, burst by burst

class FuzzTerminal final : public console::Terminal {
 public:
  FuzzTerminal(const Setup& setup, const std::uint8_t* body, std::size_t size)
      : setup_(setup), body_(body), size_(size), decoder_(setup.utf8) {}

  void watch(const TextScreen* screen) { screen_ = screen; }

  void present(TextScreen& screen) override {
    checkScreen(screen);
    screen.forgetChanges();
  }
  void lineStarting(TextScreen& screen) override {
    checkScreen(screen);
    // The prompt never leaves the print position past the last column.
    FUZZ_CHECK(screen.column() <= TextScreen::kColumns);
  }
  bool keyQueued() override { return !keys_.empty(); }
  Key peek() override;
  Key next() override;
  void discardKeys() override;
  // Only the break pauses, and only to wait for a key from a keyboard.
  void pause(int) override { FUZZ_CHECK(!setup_.pipe); }
  bool interactive() const override { return !setup_.pipe; }
  int terminatingSignal() const override { return signal_; }
  void close(TextScreen& screen) override {
    checkScreen(screen);
    ++closes_;
  }

  // The key next() would give, without reading more input.
  std::optional<Key> queuedFront() const {
    if (keys_.empty()) return std::nullopt;
    return keys_.front();
  }
  // Keys handed out by next() since the last call.
  std::vector<Key> takeLog() { return std::exchange(log_, {}); }
  bool ended() const { return ended_; }
  int closes() const { return closes_; }
  void resetCloses() { closes_ = 0; }

 private:
  void readBurst();
  void take(std::string& bytes);

  const Setup& setup_;
  const std::uint8_t* body_;
  std::size_t size_;
  std::size_t position_ = 0;  // the next byte of body_ to arrive
  KeyDecoder decoder_;
  std::deque<Key> keys_;
  std::vector<Key> log_;
  const TextScreen* screen_ = nullptr;
  bool partialLine_ = false;  // literal input: bytes since the last newline
  bool ended_ = false;        // the input ended and kEndOfInput was given
  int signal_ = 0;
  int closes_ = 0;
};

// Bytes that arrived: decoded, or as literal lines when input is a pipe.
void FuzzTerminal::take(std::string& bytes) {
  if (setup_.pipe) {
    console::literalLineKeys(bytes, partialLine_, [this](Key k) { keys_.push_back(k); });
  } else {
    decoder_.feed(bytes);
    std::vector<Key> keys;
    drainInto(decoder_, keys);
    keys_.insert(keys_.end(), keys.begin(), keys.end());
  }
  bytes.clear();
}

void FuzzTerminal::readBurst() {
  std::string bytes;
  while (position_ < size_) {
    const std::uint8_t b = body_[position_++];
    switch (markOf(setup_, b)) {
      case Mark::kArrival:
        take(bytes);
        return;
      case Mark::kPause:
        take(bytes);
        if (!setup_.pipe && decoder_.waitingForMore()) {
          std::vector<Key> keys;
          expire(decoder_, keys);
          keys_.insert(keys_.end(), keys.begin(), keys.end());
        }
        return;
      case Mark::kSignal: {
        // Signals are noted before the bytes read with them are decoded.
        const std::uint8_t which = position_ < size_ ? body_[position_++] : 0;
        if (which & 1) {
          signal_ = kSignalOfTerminate;
          keys_.push_front(key::kTerminate);
        } else {
          keys_.push_back(key::kBreak);
        }
        break;
      }
      case Mark::kNone:
        bytes.push_back(static_cast<char>(b));
        break;
    }
  }
  take(bytes);
}

Key FuzzTerminal::peek() {
  if (screen_ != nullptr) checkScreen(*screen_);
  while (keys_.empty()) {
    if (position_ < size_) {
      readBurst();
      continue;
    }
    // Nothing more will arrive.
    if (setup_.pipe) {
      if (partialLine_) keys_.push_back(key::kEnter);
      partialLine_ = false;
    } else if (decoder_.waitingForMore()) {
      std::vector<Key> keys;
      expire(decoder_, keys);
      keys_.insert(keys_.end(), keys.begin(), keys.end());
    }
    if (keys_.empty()) {
      ended_ = true;
      return key::kEndOfInput;
    }
  }
  return keys_.front();
}

Key FuzzTerminal::next() {
  const Key k = peek();
  if (!keys_.empty()) keys_.pop_front();
  log_.push_back(k);
  return k;
}

void FuzzTerminal::discardKeys() {
  std::erase_if(keys_, [](Key k) { return k != key::kTerminate; });
  decoder_.clear();
  FUZZ_CHECK(decoder_.buffered() == 0);
}

// ----------------------------------------------------------------------------
// A model of the line editor's key table

enum class Outcome { kEdited, kEnter, kBreak, kTerminate, kEndOfInput };

constexpr bool isWordChar(std::uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Control codes with a meaning of their own in the key table.
constexpr bool isEditingCode(Key k) {
  switch (k) {
    case 2: case 3: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12:
    case 13: case 14: case 18: case 20: case 21: case 27: case 28: case 29: case 30: case 31:
      return true;
    default:
      return false;
  }
}

// A key that enters its character code.
constexpr bool isCharacter(Key k) {
  if ((k & ~0xFF) == key::kLiteral) return (k & 0xFF) != 0;
  return k >= 1 && k <= 255 && !isEditingCode(k);
}

constexpr bool isBeepKey(Key k) {
  switch (k) {
    case key::kUp: case key::kDown: case key::kCtrlCaret: case key::kCtrlUnderscore:
    case key::kCtrlG: case key::kCtrlL: case key::kCtrlHome: case key::kPgUp: case key::kPgDn:
    case key::kCtrlPgUp: case key::kCtrlPgDn: case key::kShiftTab: case key::kCtrl2:
    case key::kCtrlPrtSc: case key::kAltKey: case key::kModifiedF:
      return true;
    default:
      return false;
  }
}

struct LineModel {
  std::string line;
  int cursor = 0;
  bool insert = false;
  bool keyLabels = false;
  unsigned beeps = 0;        // rung by the last key
  bool beepOptional = false; // the last key may ring the bell or not

  int length() const { return static_cast<int>(line.size()); }

  void enter(std::string_view codes) {
    const int n = static_cast<int>(codes.size());
    const int newLength = insert ? length() + n : std::max(length(), cursor + n);
    if (newLength > LineEditor::kMaxLength) {
      ++beeps;
      return;
    }
    if (insert) {
      line.insert(static_cast<std::size_t>(cursor), codes);
    } else {
      line.replace(static_cast<std::size_t>(cursor),
                   std::min<std::size_t>(codes.size(), line.size() - static_cast<std::size_t>(cursor)),
                   codes);
    }
    cursor += n;
  }

  // One key, and for a character key the characters taken with it.
  Outcome apply(Key k, const std::vector<Key>& group) {
    beeps = 0;
    beepOptional = false;
    if (isCharacter(k)) {
      std::string codes(1, static_cast<char>(k & 0xFF));
      for (Key g : group) codes.push_back(static_cast<char>(g & 0xFF));
      enter(codes);
      return Outcome::kEdited;
    }
    switch (k) {
      case key::kEnter:
        insert = false;
        return Outcome::kEnter;
      case key::kBackspace:
        if (cursor > 0) {
          --cursor;
          line.erase(static_cast<std::size_t>(cursor), 1);
        } else if (!line.empty()) {
          line.erase(0, 1);
        }
        break;
      case key::kDel:
        if (cursor < length()) line.erase(static_cast<std::size_t>(cursor), 1);
        break;
      case key::kTab:
        enter(std::string(static_cast<std::size_t>(8 - cursor % 8), ' '));
        break;
      case key::kIns:
      case key::kCtrlR:
        insert = !insert;
        break;
      case key::kLeft:
      case key::kCtrlBracket:
        insert = false;
        if (cursor > 0) --cursor;
        break;
      case key::kRight:
      case key::kCtrlBackslash:
        insert = false;
        if (cursor < length()) {
          ++cursor;
        } else {
          enter(" ");
        }
        break;
      case key::kHome:
      case key::kCtrlK:
        insert = false;
        cursor = 0;
        break;
      case key::kEnd:
      case key::kCtrlN:
        insert = false;
        cursor = length();
        break;
      case key::kCtrlLeft:
      case key::kCtrlB: {
        insert = false;
        auto at = [&](int i) { return static_cast<std::uint8_t>(line[static_cast<std::size_t>(i)]); };
        while (cursor > 0 && !isWordChar(at(cursor - 1))) --cursor;
        while (cursor > 0 && isWordChar(at(cursor - 1))) --cursor;
        break;
      }
      case key::kCtrlRight:
      case key::kCtrlF: {
        insert = false;
        auto at = [&](int i) { return static_cast<std::uint8_t>(line[static_cast<std::size_t>(i)]); };
        while (cursor < length() && isWordChar(at(cursor))) ++cursor;
        while (cursor < length() && !isWordChar(at(cursor))) ++cursor;
        break;
      }
      case key::kCtrlEnd:
      case key::kCtrlE:
        insert = false;
        line.erase(static_cast<std::size_t>(cursor));
        break;
      case key::kEsc:
      case key::kCtrlU:
        insert = false;
        line.clear();
        cursor = 0;
        break;
      case key::kCtrlJ:
        insert = false;
        break;
      case key::kCtrlT:
        keyLabels = !keyLabels;
        break;
      case key::kCtrlC:
      case key::kBreak:
        return Outcome::kBreak;
      case key::kTerminate:
        return Outcome::kTerminate;
      case key::kEndOfInput:
        return Outcome::kEndOfInput;
      case key::kBadChar:
        // A typed character the code page lacks: whether that rings the
        // bell is the key mapping's choice, not the key table's.
        beepOptional = true;
        break;
      default:
        if (isBeepKey(k)) ++beeps;
        break;  // F1 to F12 and keys that mean nothing: silently
    }
    return Outcome::kEdited;
  }
};

// ----------------------------------------------------------------------------
// Where the line is on the screen

// Line index i is shown i cells after the cell where editing began, counting
// along the rows; when the text area scrolls, the line moves up with it.
struct LineOrigin {
  int row;
  int column;
  unsigned long scrolls;

  struct Place {
    int row;
    int column;
  };
  Place cellOf(const TextScreen& s, int i) const {
    const int originRow = row - static_cast<int>(s.scrollCount() - scrolls);
    const int offset = column - 1 + i;
    return {originRow + offset / TextScreen::kColumns, offset % TextScreen::kColumns + 1};
  }
  // The same, but an index just past column 80 stays at column 81 of its row.
  Place pendingCellOf(const TextScreen& s, int i) const {
    Place p = cellOf(s, i);
    if (p.column == 1 && i > 0) return {p.row - 1, TextScreen::kColumns + 1};
    return p;
  }
};

std::string trimSpaces(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// ----------------------------------------------------------------------------
// One run

class Session {
 public:
  Session(const Setup& setup, const std::uint8_t* body, std::size_t size)
      : setup_(setup), terminal_(setup, body, size) {}

  void run() {
    freshConsole();
    for (;;) {
      try {
        if (setup_.throughInputString) {
          wholeLine();
        } else {
          lineByKeys();
        }
      } catch (const console::ProgramExit& exit) {
        checkExit(exit);
        if (setup_.keepScreen) {
          pristine_ = false;  // the break may have written on row 25
          terminal_.resetCloses();
        } else {
          freshConsole();
        }
      } catch (const console::InputEnded&) {
        FUZZ_CHECK(terminal_.ended());
        return;
      } catch (const console::IllegalFunctionCall&) {
        fail("Illegal function call from line input", __FILE__, __LINE__);
      }
    }
  }

 private:
  Console& console() { return *console_; }

  void freshConsole() {
    console_.emplace(terminal_);
    terminal_.watch(&*console_);
    gScreen = &*console_;
    terminal_.resetCloses();
    pristine_ = true;
    model_.keyLabels = false;
    if (setup_.keyLabels) {
      console().toggleKeyLabels();
      model_.keyLabels = true;
    }
    console().setColor(7, 9);
    startScreen();
  }

  void startScreen() {
    console().clearScreen();
    for (int i = 1; i < setup_.startRow; ++i) console().printLine("");
    console().tabTo(static_cast<std::int16_t>(setup_.startColumn));
    FUZZ_CHECK(console().row() == setup_.startRow);
    FUZZ_CHECK(console().column() == setup_.startColumn);
  }

  // After an accepted line: an empty answer starts a fresh screen, any other
  // goes on on the next row.
  void nextLine(std::string_view item) {
    if (item.empty()) {
      startScreen();
    } else {
      console().lineEnd();
    }
  }

  // What always holds while a line is being edited.
  void checkEditing(const LineEditor& editor) {
    Console& c = console();
    checkScreen(c);
    const std::string_view line = editor.line();
    FUZZ_CHECK(line.size() <= static_cast<std::size_t>(LineEditor::kMaxLength));
    FUZZ_CHECK(editor.cursor() >= 0 && static_cast<std::size_t>(editor.cursor()) <= line.size());
    FUZZ_CHECK(line.find('\0') == std::string_view::npos);

    FUZZ_CHECK(line == model_.line);
    FUZZ_CHECK(editor.cursor() == model_.cursor);
    FUZZ_CHECK(editor.insertMode() == model_.insert);
    FUZZ_CHECK(c.keyLabels() == model_.keyLabels);

    // The line's characters are in its cells, and where it was longer
    // before, spaces.
    longest_ = std::max(longest_, static_cast<int>(line.size()));
    for (int i = 0; i < longest_; ++i) {
      const LineOrigin::Place p = origin_.cellOf(c, i);
      FUZZ_CHECK(p.row <= TextScreen::kTextRows);
      if (p.row < 1) continue;  // scrolled off the top
      const std::uint8_t want =
          i < static_cast<int>(line.size()) ? static_cast<std::uint8_t>(line[static_cast<std::size_t>(i)]) : ' ';
      FUZZ_CHECK(c.cell(p.row, p.column).code == want);
    }

    // The print position is at the cursor's cell, on the screen.
    const LineOrigin::Place at = origin_.cellOf(c, editor.cursor());
    FUZZ_CHECK(at.row >= 1 && at.row <= TextScreen::kTextRows);
    FUZZ_CHECK(c.row() == at.row && c.column() == at.column);

    // Row 25 belongs to the key-label line alone.
    if (pristine_) {
      const std::string& want = c.keyLabels() ? kKeyLabelRow : kBlankRow;
      for (int column = 1; column <= TextScreen::kColumns; ++column) {
        FUZZ_CHECK(c.cell(TextScreen::kRows, column).code ==
                   static_cast<std::uint8_t>(want[static_cast<std::size_t>(column - 1)]));
      }
    }
  }

  // One key through the editor and the model.
  Outcome step(LineEditor& editor, Key k, bool shownFirst) {
    Console& c = console();
    if (shownFirst) {
      // Nothing was queued: the cursor was shown at its cell, in the shape
      // insert mode asks for.
      const LineOrigin::Place at = origin_.cellOf(c, editor.cursor());
      FUZZ_CHECK(c.cursorRow() == at.row && c.cursorColumn() == at.column);
      FUZZ_CHECK(c.cursorShape() ==
                 (model_.insert ? CursorShape::LowerHalfBlock : CursorShape::Underline));
    }
    FUZZ_CHECK(!c.cursorVisible());

    if (k == key::kCtrlC || k == key::kBreak) {
      breakFrom_ = origin_.pendingCellOf(c, static_cast<int>(editor.line().size())).column;
    }
    const unsigned beepsBefore = c.changes().beeps;
    terminal_.takeLog();
    const bool entered = editor.handle(k);
    const std::vector<Key> group = terminal_.takeLog();
    const unsigned rung = c.changes().beeps - beepsBefore;

    const Outcome outcome = model_.apply(k, group);
    // Returning at all rules out the break and the ends of the program.
    FUZZ_CHECK(outcome == Outcome::kEdited || outcome == Outcome::kEnter);
    FUZZ_CHECK(entered == (outcome == Outcome::kEnter));
    if (model_.beepOptional) {
      FUZZ_CHECK(rung <= 1);
    } else {
      FUZZ_CHECK(rung == model_.beeps);
    }

    // Characters taken with a character key: all queued character keys, up
    // to 16 in all; the group stops only at 16, at an empty queue or before
    // another kind of key.
    if (isCharacter(k)) {
      FUZZ_CHECK(group.size() < static_cast<std::size_t>(LineEditor::kGroupSize));
      for (Key g : group) FUZZ_CHECK(isCharacter(g));
      if (group.size() + 1 < static_cast<std::size_t>(LineEditor::kGroupSize)) {
        const std::optional<Key> front = terminal_.queuedFront();
        FUZZ_CHECK(!front || !isCharacter(*front));
      }
    } else {
      FUZZ_CHECK(group.empty());
    }
    return outcome;
  }

  // A line as inputString edits it, checked key by key.
  void lineByKeys() {
    Console& c = console();
    for (;;) {
      for (unsigned char ch : setup_.prompt) c.writeChar(ch);
      if (c.column() > TextScreen::kColumns) c.lineEnd();
      terminal_.lineStarting(c);

      origin_ = {c.row(), c.column(), c.scrollCount()};
      longest_ = 0;
      model_.line.clear();
      model_.cursor = 0;
      model_.insert = false;
      LineEditor editor(c);
      editor.placePrintPosition(false);
      checkEditing(editor);
      if (setup_.insertAtStart) {
        step(editor, key::kIns, false);
        checkEditing(editor);
      }

      for (;;) {
        const bool shownFirst = !terminal_.keyQueued();
        const Key k =
            c.waitKey(model_.insert ? CursorShape::LowerHalfBlock : CursorShape::Underline);
        const Outcome outcome = step(editor, k, shownFirst);
        checkEditing(editor);
        if (outcome == Outcome::kEnter) break;
      }

      // Enter: the print position stays at the cursor's cell in the line,
      // at column 81 when that is just past the end of a row.
      editor.placePrintPosition(false);
      const LineOrigin::Place at = origin_.pendingCellOf(c, editor.cursor());
      FUZZ_CHECK(c.row() == at.row && c.column() == at.column);

      const std::string line(editor.line());
      checkItem(line);
      const console::ParsedItem parsed = console::parseItem(line);
      if (parsed.alone) {
        nextLine(parsed.item);
        return;
      }
      redoFromStart();
    }
  }

  // A line through the whole of inputString; the terminal checks the screen
  // at every key it hands out.
  void wholeLine() {
    const std::string item = console().inputString(setup_.prompt);
    checkScreen(console());
    FUZZ_CHECK(item.size() <= static_cast<std::size_t>(LineEditor::kMaxLength));
    FUZZ_CHECK(item.find('\0') == std::string::npos);
    nextLine(item);
  }

  void redoFromStart() {
    Console& c = console();
    c.lineEnd();
    c.printText("Redo from start");
    c.lineEnd();
    FUZZ_CHECK(c.column() == 1);
    FUZZ_CHECK(c.row() >= 2 && c.row() <= TextScreen::kTextRows);
    FUZZ_CHECK(rowText(c, c.row() - 1).substr(0, 15) == "Redo from start");
  }

  // The item of an accepted line.
  static void checkItem(const std::string& line) {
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
    } else {
      FUZZ_CHECK(parsed.alone == !hasComma);
      FUZZ_CHECK(item == trimSpaces(item));
      FUZZ_CHECK(item.find(',') == std::string::npos);
    }
  }

  // The program ended from inside line input.
  void checkExit(const console::ProgramExit& exit) {
    Console& c = console();
    checkScreen(c);
    if (pristine_) FUZZ_CHECK(!c.keyLabels());  // close turned it off
    FUZZ_CHECK(!c.cursorVisible());
    FUZZ_CHECK(terminal_.closes() == (pristine_ ? 1 : 0));

    if (exit.signal != 0) {
      FUZZ_CHECK(exit.signal == kSignalOfTerminate);
      FUZZ_CHECK(exit.status == 128 + kSignalOfTerminate);
    } else {
      FUZZ_CHECK(exit.status == 0);
    }
    model_.keyLabels = c.keyLabels();

    const bool wasBreak = breakFrom_.has_value() || (setup_.throughInputString && exit.signal == 0);
    if (!setup_.throughInputString) {
      // Keys taken after the one that ended the program: the break waits
      // for one more from a keyboard and none from a pipe; a terminating
      // signal takes none. A terminating signal during that wait ends the
      // program by that signal.
      const std::vector<Key> taken = terminal_.takeLog();
      if (wasBreak && !setup_.pipe) {
        FUZZ_CHECK(taken.size() == 1);
        FUZZ_CHECK((taken.front() == key::kTerminate) == (exit.signal != 0));
      } else {
        FUZZ_CHECK(taken.empty());
      }
    }
    if (!wasBreak) return;
    const std::optional<int> from = std::exchange(breakFrom_, std::nullopt);

    // "Hit any key to return to system" on its own row after "*Break*";
    // a terminating signal during the wait for the last key leaves the
    // print position right after it.
    const int hitRow = exit.signal != 0 ? c.row() : c.row() - 1;
    if (exit.signal != 0) {
      FUZZ_CHECK(c.column() == 32);
    } else {
      FUZZ_CHECK(c.column() == 1);
    }
    FUZZ_CHECK(hitRow >= 2);
    if (!(hitRow == TextScreen::kRows && exit.signal != 0)) {
      // (on row 25 a terminating signal lets close blank it with the
      // key-label line)
      FUZZ_CHECK(rowText(c, hitRow).substr(0, 31) == "Hit any key to return to system");
    }
    if (!from) return;

    // "*Break*" ends on the row above, written from the cell after the line.
    const int start = *from == TextScreen::kColumns + 1 ? 1 : *from;
    int row = hitRow - 1;
    int column = (start - 1 + 6) % TextScreen::kColumns + 1;
    for (const char want : std::string_view("*kaerB*")) {
      if (row < 1) break;
      FUZZ_CHECK(c.cell(row, column).code == static_cast<std::uint8_t>(want));
      if (--column == 0) {
        column = TextScreen::kColumns;
        --row;
      }
    }
    // The model does not follow the line any more.
    model_.line.clear();
    model_.cursor = 0;
  }

  const Setup& setup_;
  FuzzTerminal terminal_;
  std::optional<Console> console_;
  LineModel model_;
  LineOrigin origin_{1, 1, 0};
  int longest_ = 0;                 // the longest the current line has been
  bool pristine_ = true;            // the console has not been through the end of the program
  std::optional<int> breakFrom_;    // the column "*Break*" starts at, once a break key came
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Setup setup = readSetup(data, size);
  const std::uint8_t* body = size > kHeaderSize ? data + kHeaderSize : data + size;
  const std::size_t bodySize = size > kHeaderSize ? size - kHeaderSize : 0;

  checkDecoderSplitting(setup, body, bodySize);
  try {
    Session(setup, body, bodySize).run();
  } catch (...) {
    fail("an exception left line input", __FILE__, __LINE__);
  }
  gScreen = nullptr;
  return 0;
}

#ifdef VARNOKA_FUZZ_REPLAY

// Runs each file named, or each file in each directory named, once.
int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const fs::path path(argv[i]);
    std::error_code error;
    if (fs::is_directory(path, error)) {
      for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
    } else if (fs::is_regular_file(path, error)) {
      files.push_back(path);
    } else {
      std::fprintf(stderr, "%s: no such file or directory\n", argv[i]);
      return 2;
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "usage: %s FILE-OR-DIRECTORY...\n", argv[0]);
    return 2;
  }
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
      std::fprintf(stderr, "%s: cannot read\n", file.c_str());
      return 2;
    }
    std::fprintf(stderr, "replaying %s (%zu bytes)\n", file.c_str(), bytes.size());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::fprintf(stderr, "replayed %zu inputs\n", files.size());
  return 0;
}

#endif
