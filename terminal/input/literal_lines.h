// SPDX-License-Identifier: MIT
// Input that is not a keyboard (a pipe, a file) is not decoded: every byte of
// a line is a literal character, a newline is Enter, CR and NUL are dropped.
#pragma once

#include <string_view>

#include "terminal/port.h"

namespace terminal {

// partialLine tells whether bytes have come since the last newline.
template <typename Push>
void literalLineKeys(std::string_view bytes, bool& partialLine, Push push) {
  for (unsigned char c : bytes) {
    if (c == '\n') {
      push(key::kEnter);
      partialLine = false;
    } else if (c != '\r' && c != 0) {
      push(key::kLiteral | c);
      partialLine = true;
    }
  }
}

}  // namespace terminal
