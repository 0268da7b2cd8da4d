// SPDX-License-Identifier: MIT
// The terminal of the system the program runs on (POSIX termios, or the
// Windows console), and the ways the process ends. main() uses only this;
// each platform's layer implements it.
#pragma once

#include <memory>
#include <string_view>

#include "terminal/port.h"
#include "terminal/session.h"

namespace terminal {

// Takes over the standard input and output: the keyboard and the screen,
// or a pipe or file in their place.
std::unique_ptr<Session> openSystemTerminal();

// Writes a message to standard error.
void reportError(std::string_view message);

// Ends the process with the status, or by the signal when there is one.
// Call it once the terminal is handed back.
[[noreturn]] void endProcess(ExitStatus exit);

}  // namespace terminal
