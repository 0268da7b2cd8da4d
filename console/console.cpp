#include "console/console.h"

#include "console/line_editor.h"

namespace console {

std::string Console::inputString(std::string_view prompt) {
  for (;;) {
    // The prompt goes out character by character: it never starts a new row
    // of its own.
    for (unsigned char c : prompt) writeChar(c);
    if (column() > kColumns) lineEnd();
    terminal_.lineStarting(*this);

    LineEditor editor(*this);
    std::string line = editor.edit();
    ParsedItem parsed = parseItem(line);
    if (parsed.alone) return std::move(parsed.item);

    lineEnd();
    printText("Redo from start");
    lineEnd();
  }
}

Key Console::waitKey(CursorShape shape) {
  if (!terminal_.keyQueued()) {
    showCursor(shape);
    terminal_.present(*this);
  }
  Key k = terminal_.next();
  hideCursor();
  return k;
}

void Console::runBreak() {
  for (unsigned char c : std::string_view("*Break*")) writeChar(c);
  terminalLineEnd();
  for (unsigned char c : std::string_view("Hit any key to return to system")) writeChar(c);
  if (terminal_.interactive()) {
    terminal_.pause(kBreakPauseMs);
    terminal_.discardKeys();
    terminal_.present(*this);
    Key k = terminal_.next();
    if (k == key::kTerminate) endFor(k);
  }
  terminalLineEnd();
  close();
  throw ProgramExit{0, 0};
}

void Console::endFor(Key k) {
  if (k == key::kTerminate) {
    close();
    int signal = terminal_.terminatingSignal();
    throw ProgramExit{128 + signal, signal};
  }
  throw InputEnded{};
}

void Console::close() {
  if (closed_) return;
  closed_ = true;
  keyLabelsOff();
  hideCursor();
  terminal_.close(*this);
}

}  // namespace console
