// SPDX-License-Identifier: MIT
// The 16 colours of the PC's colour text modes and the ways a terminal can
// be asked for them:
//
//   16 colours    SGR 30-37 / 90-97 foreground, 40-47 background: the
//                 terminal's own eight (or sixteen) colours, whatever its
//                 theme makes of them
//   256 colours   SGR 38;5;n / 48;5;n with n from 16 to 255, the xterm
//                 colour cube and grey ramp, which themes leave alone
//                 (0 to 15 are the themed ones and are never used)
//   direct        SGR 38;2;r;g;b / 48;2;r;g;b: the PC's colours exactly
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace terminal {

struct Rgb {
  std::uint8_t r, g, b;
  friend constexpr bool operator==(Rgb, Rgb) = default;
};

// The PC palette, by colour number 0 to 15.
inline constexpr std::array<Rgb, 16> kPcPalette = {{
    {0x00, 0x00, 0x00},  //  0 black
    {0x00, 0x00, 0xAA},  //  1 blue
    {0x00, 0xAA, 0x00},  //  2 green
    {0x00, 0xAA, 0xAA},  //  3 cyan
    {0xAA, 0x00, 0x00},  //  4 red
    {0xAA, 0x00, 0xAA},  //  5 magenta
    {0xAA, 0x55, 0x00},  //  6 brown
    {0xAA, 0xAA, 0xAA},  //  7 light grey
    {0x55, 0x55, 0x55},  //  8 dark grey
    {0x55, 0x55, 0xFF},  //  9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
}};

enum class ColorMode : std::uint8_t {
  Ansi16,      // the terminal's sixteen colours, by number
  Indexed256,  // the nearest entries of the xterm 256-colour cube and grey ramp
  Direct,      // the exact colours
};

// The ECMA-48 colour number (0 to 7) of PC colour 0 to 7: PC 1 is blue
// where the terminal's 1 is red, PC 3 cyan where its 3 is yellow, and so on.
int ansiColorNumber(int pcColor);

// The entry 16 to 255 nearest to PC colour 0 to 15 (least squared distance
// in RGB; the lower index where two are as near).
int nearest256(int pcColor);

// The SGR parameters that select PC colour 0 to 15 as the foreground or the
// background ("34", "38;5;19", "48;2;0;0;170"), from a table built at
// compile time. A background in the 16-colour mode must be 0 to 7.
std::string_view colorParameters(ColorMode mode, bool background, int pcColor);

// The most bytes colorParameters gives ("38;2;170;170;170").
inline constexpr std::size_t kMaxColorParameterBytes = 16;

}  // namespace terminal
