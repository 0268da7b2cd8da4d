// SPDX-License-Identifier: MIT
// Pieces that every writer of ECMA-48 parameters shares.
#pragma once

#include <charconv>
#include <string>

namespace terminal {

// Appends n in decimal: a parameter of a control sequence. Rows, columns
// and colour components have one to three digits nearly always.
inline void appendNumber(int n, std::string& out) {
  if (n >= 0 && n < 1000) {
    if (n >= 100) out += static_cast<char>('0' + n / 100);
    if (n >= 10) out += static_cast<char>('0' + n / 10 % 10);
    out += static_cast<char>('0' + n % 10);
    return;
  }
  char digits[12];
  auto result = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, result.ptr);
}

}  // namespace terminal
