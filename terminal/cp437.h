// Code page 437: the glyph of every character code of the PC text screen, as
// Unicode and as UTF-8, the way back from a typed Unicode character to its
// code, and plain ASCII stand-ins for terminals whose locale is not UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace console::cp437 {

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

}  // namespace console::cp437
