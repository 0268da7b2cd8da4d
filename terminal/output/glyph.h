// The bytes that show a character code of the screen: ASCII as itself, any
// other code as its code page 437 glyph in UTF-8, or as an ASCII stand-in
// where the locale is not UTF-8.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/cp437.h"

namespace console {

// The most bytes one glyph takes.
inline constexpr std::size_t kMaxGlyphBytes = 3;

// Writes the glyph at `put`, which has room for kMaxGlyphBytes; returns
// where it ends.
inline char* putGlyph(std::uint8_t code, bool utf8, char* put) {
  if (code >= 32 && code < 127) {
    *put++ = static_cast<char>(code);
  } else if (utf8) {
    const std::string_view glyph = cp437::utf8(code);
    put = std::copy(glyph.begin(), glyph.end(), put);
  } else {
    *put++ = cp437::standIn(code);
  }
  return put;
}

inline void appendGlyph(std::uint8_t code, bool utf8, std::string& out) {
  char bytes[kMaxGlyphBytes];
  out.append(bytes, putGlyph(code, utf8, bytes));
}

}  // namespace console
