// SPDX-License-Identifier: MIT
// varnoka-help: the help viewer of Varnoka, on the PC text screen.
#include <memory>
#include <string>

#include "console/console.h"
#include "terminal/system_terminal.h"
#include "viewer/menu.h"

int main() {
  std::unique_ptr<terminal::Session> session = terminal::openSystemTerminal();
  console::Console console(*session);
  console::ExitStatus exit;
  try {
    exit = viewer::runHelpViewer(console);
  } catch (const console::IllegalFunctionCall&) {
    // A programming error: the terminal is handed back first.
    console.close();
    terminal::reportError("Illegal function call\n");
    exit = {console::kInternalError, 0};
  } catch (...) {
    console.close();
    terminal::reportError("varnoka-help: internal error\n");
    exit = {console::kInternalError, 0};
  }
  if (std::string error = session->outputError(); !error.empty() && exit.signal == 0) {
    terminal::reportError("varnoka-help: cannot write the screen: " + error + "\n");
    exit.status = console::kIoError;
  }
  session.reset();  // hands the terminal back; the signals act as the program found them
  terminal::endProcess(exit);
}
