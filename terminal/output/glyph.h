// SPDX-License-Identifier: MIT
// The bytes that show a character code of the screen: ASCII as itself, any
// other code as its code page 437 glyph in the terminal's charset: in UTF-8;
// in an 8-bit charset where it has the glyph, "?" where it has not; as an
// ASCII stand-in in any other.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/cp437.h"

namespace terminal {

// The most bytes one glyph takes.
inline constexpr std::size_t kMaxGlyphBytes = 3;

// Writes the glyph at `put`, which has room for kMaxGlyphBytes; returns
// where it ends.
inline char* putGlyph(std::uint8_t code, Charset charset, char* put) {
  if (code >= 32 && code < 127) {
    *put++ = static_cast<char>(code);
  } else if (charset == Charset::Utf8) {
    const std::string_view glyph = cp437::utf8(code);
    put = std::copy(glyph.begin(), glyph.end(), put);
  } else if (charset == Charset::Ascii) {
    *put++ = cp437::standIn(code);
  } else {
    const std::optional<unsigned char> byte = toLatin(cp437::toUnicode(code), charset);
    *put++ = byte && *byte >= 0xA0 ? static_cast<char>(*byte) : '?';
  }
  return put;
}

inline void appendGlyph(std::uint8_t code, Charset charset, std::string& out) {
  char bytes[kMaxGlyphBytes];
  out.append(bytes, putGlyph(code, charset, bytes));
}

}  // namespace terminal
