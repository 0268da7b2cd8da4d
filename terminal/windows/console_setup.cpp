// SPDX-License-Identifier: MIT
#include "terminal/windows/console_setup.h"

namespace terminal {

namespace {

using namespace win;

// With VT processing on: whether the console carries a cursor move out,
// rather than printing it. The cursor goes to the window's top left and is
// asked for row 2, column 3; printed, the sequence stays on the first row,
// where the first screen goes over it.
bool carriesOutVt(ConsoleCalls& console, const ConsoleRect& window) {
  if (!console.setCursor(window.left, window.top)) return false;
  if (!console.write("\x1b[2;3H")) return false;
  return console.cursor() == windowCell(window, 2, 3);
}

// Wine's console (8.0) in a Unix terminal passes ECMA-48 on to the terminal
// without carrying it out in its own buffer, so the cursor move is not
// asked there; its console window (wineconsole) is a window that shows, and
// prints the sequences.
bool wineTerminal(ConsoleCalls& console) { return console.underWine() && !console.windowVisible(); }

ConsoleDrawing takeOutput(ConsoleCalls& console, FoundConsole& found) {
  const std::uint32_t mode = found.outputMode;
  const std::optional<ConsoleRect> window = console.window();
  // Windows 10 from 1607 on; the delayed wrap at the last column is xterm's.
  const std::uint32_t vtMode = mode | kEnableProcessedOutput | kEnableVirtualTerminalProcessing;
  const bool vt =
      console.setOutputMode(vtMode | kDisableNewlineAutoReturn) || console.setOutputMode(vtMode);
  found.outputModeSet = vt;
  if (!window) return vt ? ConsoleDrawing::Vt : ConsoleDrawing::None;
  if (vt && wineTerminal(console)) {
    found.wineTerminal = true;
    return ConsoleDrawing::Vt;
  }
  if (vt && carriesOutVt(console, *window)) return ConsoleDrawing::Vt;
  // Processed output for the bell; no VT processing. Refused, the mode
  // stays as it was: the console API's drawing does not depend on it.
  const std::uint32_t apiMode = (mode | kEnableProcessedOutput) &
                                ~(kEnableVirtualTerminalProcessing | kDisableNewlineAutoReturn);
  found.outputModeSet = console.setOutputMode(apiMode) ? apiMode != mode : vt;
  return ConsoleDrawing::ConsoleApi;
}

}  // namespace

FoundConsole takeConsole(ConsoleCalls& console) {
  FoundConsole found;
  const std::optional<std::uint32_t> inputMode = console.inputMode();
  const std::optional<std::uint32_t> outputMode = console.outputMode();
  found.inputIsConsole = inputMode.has_value();
  found.inputIsPipe = !found.inputIsConsole && console.inputIsPipe();
  if (outputMode) {
    found.outputIsConsole = true;
    found.outputMode = *outputMode;
    found.outputCodePage = console.outputCodePage();
    found.drawing = takeOutput(console, found);
  }
  found.keyEvents =
      found.inputIsConsole && (!found.outputIsConsole || found.drawing != ConsoleDrawing::None);
  // The glyphs go out as UTF-8; where the code page cannot be set to it,
  // and is not already, as ASCII stand-ins.
  if (found.drawing == ConsoleDrawing::Vt) {
    found.utf8 = console.setOutputCodePage(kCodePageUtf8) || found.outputCodePage == kCodePageUtf8;
  }
  if (found.keyEvents) {
    found.inputMode = *inputMode;
    // Refused, the keys still come as key events, and Ctrl-C as the
    // control handler's event.
    found.inputModeSet =
        console.setInputMode((*inputMode | kEnableWindowInput) &
                             ~(kEnableProcessedInput | kEnableLineInput | kEnableEchoInput |
                               kEnableMouseInput | kEnableVirtualTerminalInput));
  }
  return found;
}

ReadEnd readEnd(bool succeeded, std::uint32_t got, std::uint32_t error) {
  if (succeeded) return got > 0 ? ReadEnd::Bytes : ReadEnd::Ended;
  return error == kErrorOperationAborted ? ReadEnd::Woken : ReadEnd::Ended;
}

std::pair<int, int> windowCell(const ConsoleRect& window, int row, int column) {
  return {window.left + column - 1, window.top + row - 1};
}

}  // namespace terminal
