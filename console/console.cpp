// SPDX-License-Identifier: MIT
#include "console/console.h"

#include <cstdint>

#include "console/line_editor.h"

namespace console {

// ----------------------------------------------------------------------------
// Reading a line

// Characters already typed ahead go in with the first as one change: one
// limit test and one redraw. A key of any other kind ends the group, so the
// order of the keys never changes.
int takeTypedAhead(Terminal& terminal, Key first, std::span<std::uint8_t> group) {
  std::size_t count = 0;
  group[count++] = static_cast<std::uint8_t>(first & 0xFF);
  while (count < group.size() && terminal.keyQueued() && isCharacterKey(terminal.peek())) {
    group[count++] = static_cast<std::uint8_t>(terminal.next() & 0xFF);
  }
  return static_cast<int>(count);
}

Answer Console::inputString(std::string_view prompt) {
  for (;;) {
    // The prompt goes out character by character: it never starts a new row
    // of its own.
    screen_.writeText(prompt);
    if (screen_.column() > TextScreen::kColumns) screen_.lineEnd();
    // Input that is not a keyboard never waits for a key with nothing
    // queued; its screens are shown as each line starts.
    if (!terminal_.interactive()) present();
    terminal_.lineStarting(screen_);

    std::string line;
    if (LineEnd end = edit(line); end != LineEnd::Entered) return {end, {}};
    ParsedItem parsed = parseItem(line);
    if (parsed.alone) return {LineEnd::Entered, std::move(parsed.item)};

    screen_.lineEnd();
    screen_.printText("Redo from start");
    screen_.lineEnd();
  }
}

LineEnd Console::edit(std::string& line) {
  LineEditor editor(screen_);
  for (;;) {
    Key k = waitKey(editor.cursorShape());
    if (k == key::kEndOfInput) return LineEnd::EndOfInput;
    if (k == key::kTerminate) {
      close();
      return LineEnd::Signal;
    }
    if (isCharacterKey(k)) {
      std::uint8_t group[LineEditor::kGroupSize];
      editor.type(std::span(group, takeTypedAhead(terminal_, k, group)));
      continue;
    }
    LineBuffer::Change change = editor.press(k);
    if (change.accepted) {
      editor.placePrintPosition(false);
      line = editor.line().text();
      return LineEnd::Entered;
    }
    if (change.breakKey) {
      editor.placePrintPosition(true);
      return runBreak();
    }
  }
}

Key Console::waitKey(std::optional<CursorShape> shape) {
  for (;;) {
    if (!terminal_.keyQueued()) {
      if (shape) screen_.showCursor(*shape);
      present();
    }
    Key k = terminal_.next();
    screen_.hideCursor();
    if (k != key::kRepaint) return k;
    present();
  }
}

void Console::present() { terminal_.present(screen_, screen_.takeChanges()); }

// "*Break*" after the line and "Hit any key to return to system" below it,
// shown at once; then a pause that keeps keys still arriving from the same
// press from being taken for the answer, and one key.
LineEnd Console::runBreak() {
  screen_.writeText("*Break*");
  screen_.terminalLineEnd();
  screen_.writeText("Hit any key to return to system");
  if (terminal_.interactive()) {
    terminal_.ending();
    present();
    terminal_.pause(kBreakPauseMs);
    terminal_.discardKeys();
    Key k = waitKey(std::nullopt);  // the key is not shown, nor the cursor
    if (k == key::kTerminate) {
      close();
      return LineEnd::Signal;
    }
  }
  screen_.terminalLineEnd();
  close();
  return LineEnd::Break;
}

ExitStatus Console::exitFor(LineEnd end) {
  close();
  return end == LineEnd::Signal ? terminal_.terminationExit() : ExitStatus{};
}

void Console::close() {
  if (closed_) return;
  closed_ = true;
  screen_.keyLabelsOff();
  screen_.hideCursor();
  terminal_.close(screen_, screen_.takeChanges());
}

}  // namespace console
