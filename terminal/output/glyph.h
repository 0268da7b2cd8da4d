// SPDX-License-Identifier: MIT
// The bytes that show a character code of the screen (see glyphBytes in
// cp437.h): ASCII as itself, any other code as its code page 437 glyph in
// the terminal's charset.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/cp437.h"

namespace terminal {

inline void appendGlyph(std::uint8_t code, Charset charset, std::string& out) {
  const GlyphBytes& glyph = glyphBytes(charset)[code];
  out.append(glyph.bytes, glyph.size);
}

}  // namespace terminal
