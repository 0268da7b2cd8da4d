// SPDX-License-Identifier: MIT
// Code page 437: the glyph of every character code of the PC text screen, as
// Unicode and as UTF-8, the way back from a typed Unicode character to its
// code, and plain ASCII stand-ins for terminals whose locale is not UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace terminal {

// The character set of the terminal's locale: how glyphs go out and typed
// characters come in.
enum class Charset : std::uint8_t {
  Ascii,   // anything else: ASCII, the glyphs by stand-ins
  Utf8,    // UTF-8
  Latin1,  // ISO-8859-1
  Latin9,  // ISO-8859-15
};

// The charset a locale name (LC_ALL and the like) names.
Charset charsetOfLocale(std::string_view name);

// The Unicode character of a byte from 128 up in an 8-bit charset.
char32_t fromLatin(unsigned char byte, Charset charset);
// The byte of a Unicode character in an 8-bit charset, if it has one.
std::optional<unsigned char> toLatin(char32_t c, Charset charset);

// The bytes that show a character code of the screen on a terminal.
struct GlyphBytes {
  char bytes[3];      // the first `size` are the glyph's
  std::uint8_t size;  // 1 to 3
};

// How every code 0 to 255 shows in `charset`, built at compile time: ASCII
// as itself; any other code as its code page 437 glyph, in UTF-8; in an
// 8-bit charset as the byte of that glyph where the charset has it, "?"
// where it has not; as an ASCII stand-in in any other charset.
const std::array<GlyphBytes, 256>& glyphBytes(Charset charset);

}  // namespace terminal

namespace terminal::cp437 {

// The Unicode character whose glyph code `code` shows. Code 0 shows as a space.
char32_t toUnicode(std::uint8_t code);

// The UTF-8 bytes of that glyph (1 to 3 bytes; a view of static storage).
std::string_view utf8(std::uint8_t code);

// An ASCII character that stands in for the glyph where UTF-8 is not
// available: codes 32 to 126 are themselves, accented letters their base
// letter, box drawing '+', '-' or '|', and so on; '?' when nothing fits.
char standIn(std::uint8_t code);

// The code whose glyph is `c`, if code page 437 has one. Codes 1 to 31 and
// 127 come back from their glyphs (U+263A is 1); U+0020 to U+007E are ASCII;
// control code points have no glyph and give nothing.
std::optional<std::uint8_t> fromUnicode(char32_t c);

}  // namespace terminal::cp437
