// The terminal of the system the program runs on (POSIX termios, or the
// Windows console), and the ways the process ends. main() uses only this;
// each platform's terminal layer implements it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "console/exit_status.h"
#include "console/terminal.h"

namespace console {

class SystemTerminal : public Terminal {
 public:
  // The text of a write error that was not the reader going away (a full
  // disk, a file too large), or empty. The program then ends with kIoError.
  virtual std::string outputError() const = 0;
};

// Takes over the standard input and output: the keyboard and the screen,
// or a pipe or file in their place.
std::unique_ptr<SystemTerminal> openSystemTerminal();

// Writes a message to standard error.
void reportError(std::string_view message);

// Ends the process with the status, or by the signal when there is one (a
// shell sees 128 + signal). Call it once the terminal is handed back.
[[noreturn]] void endProcess(ExitStatus exit);

}  // namespace console
