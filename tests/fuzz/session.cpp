#include "fuzz/session.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "console/line_editor.h"
#include "console/text_screen.h"
#include "fuzz/checks.h"
#include "fuzz/fuzz_terminal.h"

namespace fuzz {

using console::Answer;
using console::Console;
using console::CursorShape;
using console::isCharacterKey;
using console::Key;
using console::LineBuffer;
using console::LineEditor;
using console::LineEnd;
using console::TextScreen;
namespace key = console::key;

namespace {

constexpr int kMaxLength = LineBuffer::kMaxLength;
constexpr int kGroupSize = LineEditor::kGroupSize;

// What follows a line.
enum class After { NextLine, FreshConsole, Stop };

class Session {
 public:
  Session(const Setup& setup, std::span<const std::uint8_t> body)
      : setup_(setup), terminal_(setup, body) {}

  void run() {
    freshConsole();
    for (;;) {
      const After after = setup_.throughInputString ? wholeLine() : lineByKeys();
      if (after == After::Stop) return;
      if (after == After::FreshConsole) freshConsole();
    }
  }

 private:
  Console& console() { return *console_; }
  TextScreen& screen() { return console_->screen(); }

  void freshConsole() {
    console_.emplace(terminal_);
    terminal_.watch(&screen());
    showOnFailure(&screen());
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
    line_.check(s, editor);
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
    line_.check(s, editor);
  }

  // A line as inputString edits it, checked key by key. The ends go through
  // inputString itself: the key that ended the line is put back for it.
  After lineByKeys() {
    TextScreen& s = screen();
    for (unsigned char ch : setup_.prompt) s.writeChar(ch);
    if (s.column() > TextScreen::kColumns) s.lineEnd();
    terminal_.beginInput(setup_.prompt);
    terminal_.lineStarting(s);

    line_.begin(s);
    LineEditor editor(s);
    line_.check(s, editor);
    if (setup_.insertAtStart) pressKey(editor, key::kIns);

    for (;;) {
      const bool shownFirst = !terminal_.keyQueued();
      const unsigned long presents = terminal_.presents();
      const Key k = console().waitKey(editor.cursorShape());
      if (shownFirst) {
        // Nothing was queued: the screen was shown with the cursor at its
        // cell, in the shape insert mode asks for.
        FUZZ_CHECK(terminal_.presents() > presents);
        const LineOrigin::Place at = line_.origin().cellOf(s, editor.line().cursor());
        FUZZ_CHECK(s.cursorRow() == at.row && s.cursorColumn() == at.column);
        FUZZ_CHECK(s.cursorShape() == (editor.line().insertMode() ? CursorShape::LowerHalfBlock
                                                                  : CursorShape::Underline));
      }
      FUZZ_CHECK(!s.cursorVisible());
      FUZZ_CHECK(k != key::kRepaint);

      if (k == key::kEndOfInput || k == key::kTerminate) {
        line_.check(s, editor, true);
        return k == key::kEndOfInput ? endOfInput() : terminated();
      }
      if (isCharacterKey(k)) {
        typeGroup(editor, k);
        continue;
      }
      const LineBuffer::Change change = pressKey(editor, k);
      if (!change.breakKey && !change.accepted) continue;
      line_.check(s, editor, true);
      if (change.breakKey) return breakFrom(editor, k);

      // Enter: the print position stays at the cursor's cell in the line,
      // at column 81 when that is just past the end of a row.
      editor.placePrintPosition(false);
      const LineOrigin::Place at = line_.origin().pendingCellOf(s, editor.line().cursor());
      FUZZ_CHECK(s.row() == at.row && s.column() == at.column);
      const std::string line(editor.line().text());
      checkItem(line);
      nextLine(console::parseItem(line).item);
      return After::NextLine;
    }
  }

  // The break key came: "*Break*" goes right after the line.
  After breakFrom(LineEditor& editor, Key k) {
    const TextScreen& s = screen();
    const int length = editor.line().length();
    const LineOrigin::Place end = line_.origin().pendingCellOf(s, length);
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
    checkBreakRows(screen(), answer.end, end.column == TextScreen::kColumns + 1 ? 1 : end.column);
    checkExit(answer.end);
    return After::FreshConsole;
  }

  After endOfInput() {
    FUZZ_CHECK(terminal_.ended());
    terminal_.beginInput("");
    const Answer answer = console().inputString("");
    FUZZ_CHECK(answer.end == LineEnd::EndOfInput && answer.item.empty());
    FUZZ_CHECK(terminal_.closes() == 0);  // the caller decides what follows
    checkExit(answer.end);
    return After::Stop;
  }

  After terminated() {
    terminal_.requeue(key::kTerminate);
    terminal_.beginInput("");
    const Answer answer = console().inputString("");
    FUZZ_CHECK(answer.end == LineEnd::Signal && answer.item.empty());
    checkExit(answer.end);
    return After::FreshConsole;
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
        return After::NextLine;
      case LineEnd::EndOfInput:
        FUZZ_CHECK(terminal_.ended());
        FUZZ_CHECK(answer.item.empty());
        FUZZ_CHECK(terminal_.closes() == 0);
        checkExit(answer.end);
        return After::Stop;
      case LineEnd::Break:
      case LineEnd::Signal:
        FUZZ_CHECK(answer.item.empty());
        if (answer.end == LineEnd::Break) FUZZ_CHECK(terminal_.breakTaken());
        if (terminal_.breakTaken()) checkBreakRows(screen(), answer.end, std::nullopt);
        checkExit(answer.end);
        return After::FreshConsole;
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

  const Setup& setup_;
  FuzzTerminal terminal_;
  std::optional<Console> console_;
  LineOnScreen line_;  // the line being edited key by key
};

}  // namespace

void runSession(const Setup& setup, std::span<const std::uint8_t> body) {
  Session(setup, body).run();
}

}  // namespace fuzz
