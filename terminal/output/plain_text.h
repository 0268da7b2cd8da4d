// SPDX-License-Identifier: MIT
// The screen as plain text, for output that is not a terminal: its rows
// with trailing spaces trimmed, no control sequences at all.
#pragma once

#include <string>

#include "terminal/cp437.h"
#include "terminal/port.h"

namespace terminal {

// Appends the screen's rows up to the last one holding text, each ended by a
// newline, then one empty line that separates it from the next screen.
// Nothing at all for a blank screen.
void appendPlainText(const TextScreen& screen, Charset charset, std::string& out);

}  // namespace terminal
