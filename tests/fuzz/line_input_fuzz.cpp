// Fuzzing line input: arbitrary bytes go through the key decoder into the
// line editor, and every accepted line through the item parser. After every
// key the harness checks what must always hold of the line, of the change the
// editing rules report and of the screen; anything wrong ends in
// __builtin_trap() so that libFuzzer reports it with the input that did it.
//
// Layout of one input:
//
//   byte 0   flags, see Setup below
//   byte 1   arrival mark: ends a burst of bytes that arrive together
//   byte 2   pause mark: ends a burst, and the wait for the rest of a
//            sequence runs out (the decoder's timeout) if it is waiting
//   byte 3   signal mark: the byte after it says which signal came: odd
//            for SIGTERM, even below 0x80 for SIGINT (the break), even from
//            0x80 on for a repaint (SIGWINCH, SIGCONT)
//   byte 4   start row: that many line ends after clearing (mod 24)
//   byte 5   start column (mod 80, plus 1), reached with tabTo
//   rest     what the keyboard sends; a mark byte is never fed as a key
//
// A missing header byte counts as 0. Built with VARNOKA_FUZZ_REPLAY, the same
// source has a main() that runs the files (or directories of files) named on
// its command line once each: the corpus replayed without libFuzzer.

#include <algorithm>
#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <span>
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
#include "console/keys.h"
#include "console/line_editor.h"
#include "console/terminal.h"
#include "console/text_screen.h"
#include "terminal/input/key_decoder.h"
#include "terminal/input/literal_lines.h"

namespace {

using console::Answer;
using console::Cell;
using console::Console;
using console::CursorShape;
using console::isCharacterKey;
using console::Key;
using console::KeyDecoder;
using console::LineBuffer;
using console::LineEditor;
using console::LineEnd;
using console::TextScreen;
namespace key = console::key;

constexpr int kMaxLength = LineBuffer::kMaxLength;
constexpr int kGroupSize = LineEditor::kGroupSize;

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

#define FUZZ_CHECK(condition)                               \
  do {                                                      \
    if (!(condition)) fail(#condition, __FILE__, __LINE__); \
  } while (false)

// ----------------------------------------------------------------------------
// What the header chooses

constexpr std::size_t kHeaderSize = 6;
constexpr int kSignalOfTerminate = SIGTERM;

const std::string_view kPrompts[4] = {
    "               Input Please: ",             // the menu's, 29 characters
    "               Hit enter to continue:",     // a page's, 37 characters
    "",                                          // none: editing starts at the print position
    ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>"   // 80 characters: from column 1 it ends
    ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>",  // in column 81, else it wraps
};

struct Setup {
  bool utf8 = false;                // bit 0: typed characters arrive as UTF-8
  bool insertAtStart = false;       // bit 1: Ins is the first key of every line
  bool pipe = false;                // bit 2: input is not a keyboard: literal lines
  bool burstInPause = false;        // bit 3: a burst arrives during the break's pause
  bool keyLabels = false;           // bit 4: the key-label line is on from the start
  bool throughInputString = false;  // bit 5: whole inputString calls, checked from the terminal
  std::string_view prompt;          // bits 6 and 7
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
  s.burstInPause = (h[0] & 0x08) != 0;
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
  for (int k = 1; k <= 9; ++k)
    row[static_cast<std::size_t>(8 * (k - 1))] = static_cast<char>('0' + k);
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

// Row 25 belongs to the key-label line alone (until the break writes there).
void checkKeyLabelRow(const TextScreen& s) {
  FUZZ_CHECK(rowText(s, TextScreen::kRows) == (s.keyLabels() ? kKeyLabelRow : kBlankRow));
}

// ----------------------------------------------------------------------------
// The terminal: keys from the input's bytes, burst by burst

class FuzzTerminal final : public console::Terminal {
 public:
  FuzzTerminal(const Setup& setup, const std::uint8_t* body, std::size_t size)
      : setup_(setup), body_(body), size_(size), decoder_(setup.utf8) {}

  // A fresh console: what the terminal notes of the last one is forgotten.
  void watch(const TextScreen* screen) {
    screen_ = screen;
    closes_ = 0;
    breakTaken_ = false;
  }
  // An inputString call with this prompt begins.
  void beginInput(std::string_view prompt) {
    prompt_ = prompt;
    lineStarts_ = 0;
    pauses_.clear();
  }

  void present(const TextScreen& screen, const TextScreen::Changes& changes) override {
    checkScreen(screen);
    FUZZ_CHECK(changes.scrollCount >= 0 && changes.scrollCount <= TextScreen::kTextRows + 1);
    if (!breakTaken_) checkKeyLabelRow(screen);
    ++presents_;
  }
  void lineStarting(const TextScreen& screen) override;
  bool keyQueued() override { return !keys_.empty(); }
  Key peek() override;
  Key next() override;
  void discardKeys() override;
  // Only the break pauses, and only to wait for a key from a keyboard.
  void pause(int milliseconds) override {
    FUZZ_CHECK(!setup_.pipe);
    FUZZ_CHECK(milliseconds > 0);
    pauses_.push_back(milliseconds);
    if (setup_.burstInPause && position_ < size_) readBurst();
  }
  bool interactive() const override { return !setup_.pipe; }
  console::ExitStatus terminationExit() const override { return {128 + signal_, signal_}; }
  void close(const TextScreen& screen, const TextScreen::Changes&) override {
    checkScreen(screen);
    FUZZ_CHECK(!screen.keyLabels());
    FUZZ_CHECK(!screen.cursorVisible());
    ++closes_;
  }

  // Puts a key taken back at the front of the queue.
  void requeue(Key k) { keys_.push_front(k); }
  // The key next() would give, without reading more input.
  std::optional<Key> queuedFront() const {
    if (keys_.empty()) return std::nullopt;
    return keys_.front();
  }
  // Keys handed out by next() since the last call, repaint requests left out.
  std::vector<Key> takeLog() { return std::exchange(log_, {}); }
  bool ended() const { return ended_; }
  int closes() const { return closes_; }
  bool breakTaken() const { return breakTaken_; }
  const std::vector<int>& pauses() const { return pauses_; }
  unsigned long presents() const { return presents_; }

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
  std::string_view prompt_;  // of the inputString call under way
  int lineStarts_ = 0;       // lines started in that call
  std::vector<int> pauses_;  // pauses asked for in that call
  unsigned long presents_ = 0;
  bool partialLine_ = false;  // literal input: bytes since the last newline
  bool ended_ = false;        // the input ended and kEndOfInput was given
  bool breakTaken_ = false;   // a break key was handed out to this console
  int signal_ = 0;
  int closes_ = 0;
};

// The prompt was written just before the print position (a prompt that ended
// in column 81 made a line end), and a retry follows "Redo from start" on the
// row above the prompt.
void FuzzTerminal::lineStarting(const TextScreen& screen) {
  checkScreen(screen);
  FUZZ_CHECK(screen.column() <= TextScreen::kColumns);
  FUZZ_CHECK(screen.row() <= TextScreen::kTextRows);
  const int at = (screen.row() - 1) * TextScreen::kColumns + screen.column() - 1;
  const int length = static_cast<int>(prompt_.size());
  for (int j = 1; j <= length && at - j >= 0; ++j) {
    const int cell = at - j;
    FUZZ_CHECK(screen.cell(cell / TextScreen::kColumns + 1, cell % TextScreen::kColumns + 1).code ==
               static_cast<std::uint8_t>(prompt_[static_cast<std::size_t>(length - j)]));
  }
  if (lineStarts_++ > 0) {
    // A retry's prompt starts in column 1 of the row after the message.
    const int promptRow = (at - length) / TextScreen::kColumns + 1;
    FUZZ_CHECK((at - length) % TextScreen::kColumns == 0);
    FUZZ_CHECK(promptRow >= 2);
    FUZZ_CHECK(rowText(screen, promptRow - 1).substr(0, 15) == "Redo from start");
  }
}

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
        } else if (which < 0x80) {
          keys_.push_back(key::kBreak);
        } else {
          keys_.push_front(key::kRepaint);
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
  if (k == key::kCtrlC || k == key::kBreak) breakTaken_ = true;
  if (k != key::kRepaint) log_.push_back(k);
  return k;
}

void FuzzTerminal::discardKeys() {
  std::erase_if(keys_, [](Key k) { return k != key::kTerminate; });
  decoder_.clear();
  FUZZ_CHECK(decoder_.buffered() == 0);
}

// ----------------------------------------------------------------------------
// The key table's classification
//
// Which key beeps, which switches insert mode off, which keys are two names
// for one action and where a cursor move lands are choices of the key table
// that no property of a change can tell; they are stated here, one row per
// action. Everything else is checked as properties of the change (below).

enum class InsertMode { kKept, kOff, kToggled, kAny };
enum class Action { kNothing, kBeep, kAccept, kBreak, kKeyLabels, kMove, kErase, kTab };

constexpr bool isWordChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool startsWord(std::string_view t, int i) {
  return isWordChar(t[static_cast<std::size_t>(i)]) &&
         (i == 0 || !isWordChar(t[static_cast<std::size_t>(i - 1)]));
}

// Where a move puts the cursor; -1: it enters one space instead.
using MoveTarget = int (*)(std::string_view text, int cursor);
// What an erase removes: from, count.
using EraseRange = std::pair<int, int> (*)(int length, int cursor);

struct KeyAction {
  Key key;
  Key alias;  // another key that does the same; 0 for none
  InsertMode insert;
  Action action;
  MoveTarget target = nullptr;
  EraseRange range = nullptr;
};

int len(std::string_view t) { return static_cast<int>(t.size()); }

// clang-format off
const KeyAction kKeyActions[] = {
    {key::kEnter, 0, InsertMode::kOff, Action::kAccept},
    {key::kBackspace, 0, InsertMode::kKept, Action::kErase, nullptr,
     [](int n, int c) { return c > 0 ? std::pair{c - 1, 1} : std::pair{0, n > 0 ? 1 : 0}; }},
    {key::kDel, 0, InsertMode::kKept, Action::kErase, nullptr,
     [](int n, int c) { return std::pair{c, c < n ? 1 : 0}; }},
    {key::kTab, 0, InsertMode::kKept, Action::kTab},
    {key::kIns, key::kCtrlR, InsertMode::kToggled, Action::kNothing},
    {key::kLeft, key::kCtrlBracket, InsertMode::kOff, Action::kMove,
     [](std::string_view, int c) { return std::max(c - 1, 0); }},
    {key::kRight, key::kCtrlBackslash, InsertMode::kOff, Action::kMove,
     [](std::string_view t, int c) { return c < len(t) ? c + 1 : -1; }},
    {key::kHome, key::kCtrlK, InsertMode::kOff, Action::kMove,
     [](std::string_view, int) { return 0; }},
    {key::kEnd, key::kCtrlN, InsertMode::kOff, Action::kMove,
     [](std::string_view t, int) { return len(t); }},
    // Word left: the last start of a word before the cursor, or 0.
    {key::kCtrlLeft, key::kCtrlB, InsertMode::kOff, Action::kMove,
     [](std::string_view t, int c) { int s = c - 1; while (s > 0 && !startsWord(t, s)) --s; return std::max(s, 0); }},
    // Word right: the first start of a word after the cursor, or the end.
    {key::kCtrlRight, key::kCtrlF, InsertMode::kOff, Action::kMove,
     [](std::string_view t, int c) { int s = c + 1; while (s < len(t) && !startsWord(t, s)) ++s; return std::min(s, len(t)); }},
    {key::kCtrlEnd, key::kCtrlE, InsertMode::kOff, Action::kErase, nullptr,
     [](int n, int c) { return std::pair{c, n - c}; }},
    {key::kEsc, key::kCtrlU, InsertMode::kOff, Action::kErase, nullptr,
     [](int n, int) { return std::pair{0, n}; }},
    {key::kCtrlJ, 0, InsertMode::kOff, Action::kNothing},
    {key::kCtrlT, 0, InsertMode::kKept, Action::kKeyLabels},
    {key::kCtrlC, key::kBreak, InsertMode::kAny, Action::kBreak},
    {key::kUp, 0, InsertMode::kKept, Action::kBeep},
    {key::kDown, 0, InsertMode::kKept, Action::kBeep},
    {key::kCtrlCaret, 0, InsertMode::kKept, Action::kBeep},
    {key::kCtrlUnderscore, 0, InsertMode::kKept, Action::kBeep},
    {key::kCtrlG, 0, InsertMode::kKept, Action::kBeep},
    {key::kCtrlL, 0, InsertMode::kKept, Action::kBeep},
    {key::kCtrlHome, 0, InsertMode::kKept, Action::kBeep},
    {key::kPgUp, 0, InsertMode::kKept, Action::kBeep},
    {key::kPgDn, 0, InsertMode::kKept, Action::kBeep},
    {key::kCtrlPgUp, 0, InsertMode::kKept, Action::kBeep},
    {key::kCtrlPgDn, 0, InsertMode::kKept, Action::kBeep},
    {key::kShiftTab, 0, InsertMode::kKept, Action::kBeep},
    {key::kCtrl2, 0, InsertMode::kKept, Action::kBeep},
    {key::kCtrlPrtSc, 0, InsertMode::kKept, Action::kBeep},
    {key::kAltKey, 0, InsertMode::kKept, Action::kBeep},
    {key::kModifiedF, 0, InsertMode::kKept, Action::kBeep},
    {key::kBadChar, 0, InsertMode::kKept, Action::kBeep},
};
// clang-format on

// The row of a key, and the other name of its action (0 for none). A key
// with no row that is not a character key (F1 to F12, keys that mean
// nothing) does nothing, silently.
const KeyAction* actionOf(Key k, Key* other) {
  for (const KeyAction& a : kKeyActions) {
    if (a.key == k || (a.alias != 0 && a.alias == k)) {
      *other = a.key == k ? a.alias : a.key;
      return &a;
    }
  }
  *other = 0;
  return nullptr;
}

// The character keys are exactly the codes 1 to 255 without a row above, and
// every literal code but 0.
void checkCharacterKeys() {
  static const bool checked = [] {
    Key other = 0;
    for (Key c = 1; c <= 255; ++c) {
      FUZZ_CHECK(isCharacterKey(c) == (actionOf(c, &other) == nullptr));
      FUZZ_CHECK(isCharacterKey(key::kLiteral | c));
    }
    FUZZ_CHECK(!isCharacterKey(key::kLiteral));
    for (const KeyAction& a : kKeyActions)
      FUZZ_CHECK(!isCharacterKey(a.key) && !isCharacterKey(a.alias));
    for (Key k = key::kF1; k <= key::kF12; ++k) FUZZ_CHECK(!isCharacterKey(k));
    FUZZ_CHECK(!isCharacterKey(key::kIgnored));
    return true;
  }();
  FUZZ_CHECK(checked);
}

// ----------------------------------------------------------------------------
// Properties of one change

bool sameChange(const LineBuffer::Change& a, const LineBuffer::Change& b) {
  return a.firstTouched == b.firstTouched && a.oldLength == b.oldLength && a.beep == b.beep &&
         a.toggleKeyLabels == b.toggleKeyLabels && a.accepted == b.accepted &&
         a.breakKey == b.breakKey;
}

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

// One key that is not a character key, against its row of the table.
void checkPress(const LineBuffer& before, const LineBuffer& after, const LineBuffer::Change& change,
                Key k) {
  Key other = 0;
  const KeyAction* a = actionOf(k, &other);
  if (a == nullptr) {
    FUZZ_CHECK(sameChange(change, LineBuffer::Change{.oldLength = before.length()}));
    FUZZ_CHECK(after.text() == before.text() && after.cursor() == before.cursor());
    FUZZ_CHECK(after.insertMode() == before.insertMode());
    return;
  }
  if (other != 0) {
    // The other name of the action does the same from the same state.
    LineBuffer twin = before;
    const LineBuffer::Change twinChange = twin.press(other);
    FUZZ_CHECK(sameChange(twinChange, change));
    FUZZ_CHECK(twin.text() == after.text() && twin.cursor() == after.cursor());
    FUZZ_CHECK(twin.insertMode() == after.insertMode());
  }
  switch (a->insert) {
    case InsertMode::kKept:
      FUZZ_CHECK(after.insertMode() == before.insertMode());
      break;
    case InsertMode::kOff:
      FUZZ_CHECK(!after.insertMode());
      break;
    case InsertMode::kToggled:
      FUZZ_CHECK(after.insertMode() != before.insertMode());
      break;
    case InsertMode::kAny:
      break;
  }
  FUZZ_CHECK(change.accepted == (a->action == Action::kAccept));
  FUZZ_CHECK(change.breakKey == (a->action == Action::kBreak));
  FUZZ_CHECK(change.toggleKeyLabels == (a->action == Action::kKeyLabels));
  const std::string_view text = before.text();
  const int cursor = before.cursor();
  switch (a->action) {
    case Action::kBeep:
      FUZZ_CHECK(change.beep);
      break;
    case Action::kMove: {
      const int target = a->target(text, cursor);
      if (target < 0) {
        checkEntry(before, after, change, " ");
      } else {
        FUZZ_CHECK(!change.beep && change.firstTouched == -1);
        FUZZ_CHECK(after.cursor() == target);
      }
      break;
    }
    case Action::kErase: {
      const auto [from, count] = a->range(before.length(), cursor);
      FUZZ_CHECK(!change.beep);
      FUZZ_CHECK(after.length() == before.length() - count);
      FUZZ_CHECK(change.firstTouched == (count > 0 ? from : -1));
      FUZZ_CHECK(after.cursor() == from);
      break;
    }
    case Action::kTab:
      checkEntry(before, after, change, std::string(static_cast<std::size_t>(8 - cursor % 8), ' '));
      break;
    case Action::kNothing:
    case Action::kAccept:
    case Action::kBreak:
    case Action::kKeyLabels:
      FUZZ_CHECK(!change.beep && change.firstTouched == -1);
      FUZZ_CHECK(after.cursor() == cursor);
      break;
  }
}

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
  int rowNow(const TextScreen& s) const {
    return row - static_cast<int>(s.textAreaScrolls() - scrolls);
  }
  Place cellOf(const TextScreen& s, int i) const {
    const int offset = column - 1 + i;
    return {rowNow(s) + offset / TextScreen::kColumns, offset % TextScreen::kColumns + 1};
  }
  // The same, but an index just past column 80 stays at column 81 of its row.
  Place pendingCellOf(const TextScreen& s, int i) const {
    Place p = cellOf(s, i);
    if (p.column == 1 && i > 0) return {p.row - 1, TextScreen::kColumns + 1};
    return p;
  }
  // The line index shown at a cell, negative before the line.
  int indexAt(const TextScreen& s, int r, int c) const {
    return (r - rowNow(s)) * TextScreen::kColumns + (c - column);
  }
};

std::string trimSpaces(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// The item of an accepted line.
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

// ----------------------------------------------------------------------------
// One run

enum class After { kNextLine, kFreshConsole, kStop };

class Session {
 public:
  Session(const Setup& setup, const std::uint8_t* body, std::size_t size)
      : setup_(setup), terminal_(setup, body, size) {}

  void run() {
    freshConsole();
    for (;;) {
      const After after = setup_.throughInputString ? wholeLine() : lineByKeys();
      if (after == After::kStop) return;
      if (after == After::kFreshConsole) freshConsole();
    }
  }

 private:
  Console& console() { return *console_; }
  TextScreen& screen() { return console_->screen(); }

  void freshConsole() {
    console_.emplace(terminal_);
    terminal_.watch(&screen());
    gScreen = &screen();
    if (setup_.keyLabels) screen().toggleKeyLabels();
    console().setColor(7, 9);
    startScreen();
  }

  void startScreen() {
    console().clearScreen();
    for (int i = 1; i < setup_.startRow; ++i) console().printLine("");
    console().tabTo(static_cast<std::int16_t>(setup_.startColumn));
    FUZZ_CHECK(screen().row() == setup_.startRow);
    FUZZ_CHECK(screen().column() == setup_.startColumn);
  }

  // After an accepted line: an empty answer starts a fresh screen, any other
  // goes on on the next row.
  void nextLine(std::string_view item) {
    if (item.empty()) {
      startScreen();
    } else {
      screen().lineEnd();
    }
  }

  // --- Key by key ------------------------------------------------------------

  // Where the line begins, and the text area as it was then.
  void beginLine() {
    const TextScreen& s = screen();
    origin_ = {s.row(), s.column(), s.textAreaScrolls()};
    longest_ = 0;
    for (int r = 1; r <= TextScreen::kTextRows; ++r) {
      for (int c = 1; c <= TextScreen::kColumns; ++c) {
        before_[static_cast<std::size_t>((r - 1) * TextScreen::kColumns + c - 1)] = s.cell(r, c);
      }
    }
  }

  // What always holds of the screen while a line is being edited: the line's
  // characters in its cells and spaces where it was longer, every other cell
  // of the text area as it was (moved up as the text area scrolled), the
  // print position at the cursor's cell, row 25 the key-label line's. After
  // each key only the rows of the line and those beside it are compared;
  // with everyRow, the whole text area.
  void checkEditing(const LineEditor& editor, bool everyRow = false) {
    const TextScreen& s = screen();
    checkScreen(s);
    const std::string_view line = editor.line().text();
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

    const LineOrigin::Place at = origin_.cellOf(s, editor.line().cursor());
    FUZZ_CHECK(at.row >= 1 && at.row <= TextScreen::kTextRows);
    FUZZ_CHECK(s.row() == at.row && s.column() == at.column);
    checkKeyLabelRow(s);
  }

  // One key that is not a character key, through the editor.
  LineBuffer::Change pressKey(LineEditor& editor, Key k) {
    const TextScreen& s = screen();
    const LineBuffer before = editor.line();
    const bool labels = s.keyLabels();
    const unsigned beeps = s.changes().beeps;
    const LineBuffer::Change change = editor.press(k);
    FUZZ_CHECK(s.changes().beeps - beeps == (change.beep ? 1u : 0u));
    FUZZ_CHECK(s.keyLabels() == (labels != change.toggleKeyLabels));
    checkChange(before, editor.line(), change);
    checkPress(before, editor.line(), change, k);
    checkEditing(editor);
    return change;
  }

  // A character key and the character keys queued behind it, through the
  // editor as one group: only character keys, at most 16, stopping only at
  // 16, at an empty queue or before another kind of key.
  void typeGroup(LineEditor& editor, Key first) {
    const TextScreen& s = screen();
    terminal_.takeLog();
    std::array<std::uint8_t, kGroupSize> group{};
    const int count = console::takeTypedAhead(terminal_, first, group);
    const std::vector<Key> taken = terminal_.takeLog();
    FUZZ_CHECK(count >= 1 && count <= kGroupSize);
    FUZZ_CHECK(taken.size() + 1 == static_cast<std::size_t>(count));
    FUZZ_CHECK(group[0] == static_cast<std::uint8_t>(first & 0xFF));
    for (std::size_t i = 0; i < taken.size(); ++i) {
      FUZZ_CHECK(isCharacterKey(taken[i]));
      FUZZ_CHECK(group[i + 1] == static_cast<std::uint8_t>(taken[i] & 0xFF));
    }
    if (count < kGroupSize) {
      const std::optional<Key> front = terminal_.queuedFront();
      FUZZ_CHECK(!front || !isCharacterKey(*front));
    }
    const std::string_view codes(reinterpret_cast<const char*>(group.data()),
                                 static_cast<std::size_t>(count));
    FUZZ_CHECK(codes.find('\0') == std::string_view::npos);

    const LineBuffer before = editor.line();
    const unsigned beeps = s.changes().beeps;
    const LineBuffer::Change change =
        editor.type(std::span(group.data(), static_cast<std::size_t>(count)));
    FUZZ_CHECK(s.changes().beeps - beeps == (change.beep ? 1u : 0u));
    FUZZ_CHECK(editor.line().insertMode() == before.insertMode());
    FUZZ_CHECK(!change.accepted && !change.breakKey && !change.toggleKeyLabels);
    checkChange(before, editor.line(), change);
    checkEntry(before, editor.line(), change, codes);
    checkEditing(editor);
  }

  // A line as inputString edits it, checked key by key. The ends go through
  // inputString itself: the key that ended the line is put back for it.
  After lineByKeys() {
    TextScreen& s = screen();
    for (unsigned char ch : setup_.prompt) s.writeChar(ch);
    if (s.column() > TextScreen::kColumns) s.lineEnd();
    terminal_.beginInput(setup_.prompt);
    terminal_.lineStarting(s);

    beginLine();
    LineEditor editor(s);
    checkEditing(editor);
    if (setup_.insertAtStart) pressKey(editor, key::kIns);

    for (;;) {
      const bool shownFirst = !terminal_.keyQueued();
      const unsigned long presents = terminal_.presents();
      const Key k = console().waitKey(editor.cursorShape());
      if (shownFirst) {
        // Nothing was queued: the screen was shown with the cursor at its
        // cell, in the shape insert mode asks for.
        FUZZ_CHECK(terminal_.presents() > presents);
        const LineOrigin::Place at = origin_.cellOf(s, editor.line().cursor());
        FUZZ_CHECK(s.cursorRow() == at.row && s.cursorColumn() == at.column);
        FUZZ_CHECK(s.cursorShape() == (editor.line().insertMode() ? CursorShape::LowerHalfBlock
                                                                  : CursorShape::Underline));
      }
      FUZZ_CHECK(!s.cursorVisible());
      FUZZ_CHECK(k != key::kRepaint);

      if (k == key::kEndOfInput || k == key::kTerminate) {
        checkEditing(editor, true);
        return k == key::kEndOfInput ? endOfInput() : terminated();
      }
      if (isCharacterKey(k)) {
        typeGroup(editor, k);
        continue;
      }
      const LineBuffer::Change change = pressKey(editor, k);
      if (!change.breakKey && !change.accepted) continue;
      checkEditing(editor, true);
      if (change.breakKey) return breakFrom(editor, k);

      // Enter: the print position stays at the cursor's cell in the line,
      // at column 81 when that is just past the end of a row.
      editor.placePrintPosition(false);
      const LineOrigin::Place at = origin_.pendingCellOf(s, editor.line().cursor());
      FUZZ_CHECK(s.row() == at.row && s.column() == at.column);
      const std::string line(editor.line().text());
      checkItem(line);
      nextLine(console::parseItem(line).item);
      return After::kNextLine;
    }
  }

  // The break key came: "*Break*" goes right after the line.
  After breakFrom(LineEditor& editor, Key k) {
    const TextScreen& s = screen();
    const int length = editor.line().length();
    const LineOrigin::Place end = origin_.pendingCellOf(s, length);
    editor.placePrintPosition(true);
    FUZZ_CHECK(s.row() == end.row && s.column() == end.column);

    terminal_.requeue(k);
    terminal_.takeLog();
    terminal_.beginInput("");
    const Answer answer = console().inputString("");
    const std::vector<Key> taken = terminal_.takeLog();
    FUZZ_CHECK(answer.end == LineEnd::Break || answer.end == LineEnd::Signal);
    FUZZ_CHECK(answer.item.empty());
    FUZZ_CHECK(!taken.empty() && taken.front() == k);
    // A keyboard is read once more after a pause (a terminating signal
    // during the wait ends the program by that signal); a pipe is not.
    if (setup_.pipe) {
      FUZZ_CHECK(taken.size() == 1);
      FUZZ_CHECK(terminal_.pauses().empty());
      FUZZ_CHECK(answer.end == LineEnd::Break);
    } else {
      FUZZ_CHECK(taken.size() == 2);
      FUZZ_CHECK((taken[1] == key::kTerminate) == (answer.end == LineEnd::Signal));
      FUZZ_CHECK(terminal_.pauses().size() == 1);
    }
    checkBreakRows(answer.end, end.column == TextScreen::kColumns + 1 ? 1 : end.column);
    checkExit(answer.end);
    return After::kFreshConsole;
  }

  After endOfInput() {
    FUZZ_CHECK(terminal_.ended());
    terminal_.beginInput("");
    const Answer answer = console().inputString("");
    FUZZ_CHECK(answer.end == LineEnd::EndOfInput && answer.item.empty());
    FUZZ_CHECK(terminal_.closes() == 0);  // the caller decides what follows
    checkExit(answer.end);
    return After::kStop;
  }

  After terminated() {
    terminal_.requeue(key::kTerminate);
    terminal_.beginInput("");
    const Answer answer = console().inputString("");
    FUZZ_CHECK(answer.end == LineEnd::Signal && answer.item.empty());
    checkExit(answer.end);
    return After::kFreshConsole;
  }

  // --- Whole inputString calls -------------------------------------------------

  // The terminal checks the screen at every key it hands out and every
  // screen it shows.
  After wholeLine() {
    terminal_.beginInput(setup_.prompt);
    const Answer answer = console().inputString(setup_.prompt);
    checkScreen(screen());
    switch (answer.end) {
      case LineEnd::Entered:
        FUZZ_CHECK(terminal_.closes() == 0);
        FUZZ_CHECK(answer.item.size() <= static_cast<std::size_t>(kMaxLength));
        FUZZ_CHECK(answer.item.find('\0') == std::string::npos);
        nextLine(answer.item);
        return After::kNextLine;
      case LineEnd::EndOfInput:
        FUZZ_CHECK(terminal_.ended());
        FUZZ_CHECK(answer.item.empty());
        FUZZ_CHECK(terminal_.closes() == 0);
        checkExit(answer.end);
        return After::kStop;
      case LineEnd::Break:
      case LineEnd::Signal:
        FUZZ_CHECK(answer.item.empty());
        if (answer.end == LineEnd::Break) FUZZ_CHECK(terminal_.breakTaken());
        if (terminal_.breakTaken()) checkBreakRows(answer.end, std::nullopt);
        checkExit(answer.end);
        return After::kFreshConsole;
    }
    fail("no such line end", __FILE__, __LINE__);
  }

  // --- The ends ------------------------------------------------------------------

  // The console is closed (once) after a break or a signal, open after the
  // end of input; exitFor closes it and gives the status.
  void checkExit(LineEnd end) {
    const TextScreen& s = screen();
    checkScreen(s);
    FUZZ_CHECK(terminal_.closes() == (end == LineEnd::EndOfInput ? 0 : 1));
    const console::ExitStatus exit = console().exitFor(end);
    FUZZ_CHECK(terminal_.closes() == 1);
    FUZZ_CHECK(!s.keyLabels());
    FUZZ_CHECK(!s.cursorVisible());
    if (end == LineEnd::Signal) {
      FUZZ_CHECK(exit.signal == kSignalOfTerminate);
      FUZZ_CHECK(exit.status == 128 + kSignalOfTerminate);
    } else {
      FUZZ_CHECK(exit.signal == 0 && exit.status == 0);
    }
  }

  // "*Break*" right after the line, and "Hit any key to return to system" on
  // the next row; the break's last line end follows it unless a terminating
  // signal came during the wait for the key.
  void checkBreakRows(LineEnd end, std::optional<int> breakColumn) {
    const TextScreen& s = screen();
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
      for (std::size_t from = TextScreen::kColumns - 6; from + 7 <= above.size() && !found;
           ++from) {
        found = above.compare(from, 7, "*Break*") == 0;
      }
      FUZZ_CHECK(found || hitRow < 3);
    }
  }

  const Setup& setup_;
  FuzzTerminal terminal_;
  std::optional<Console> console_;
  LineOrigin origin_{1, 1, 0};
  int longest_ = 0;  // the longest the current line has been
  std::array<Cell, TextScreen::kTextRows * TextScreen::kColumns>
      before_{};  // the text area when the line began
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkCharacterKeys();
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
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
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
