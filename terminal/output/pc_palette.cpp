// SPDX-License-Identifier: MIT
#include "terminal/output/pc_palette.h"

#include "terminal/output/ecma48_bytes.h"

namespace terminal {

namespace {

constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The six levels of each axis of the xterm colour cube.
constexpr std::uint8_t kCubeLevels[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};

constexpr Rgb colorOf256(int index) {
  if (index >= 232) {
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
  }
  const int n = index - 16;
  return {kCubeLevels[n / 36], kCubeLevels[n / 6 % 6], kCubeLevels[n % 6]};
}

constexpr int distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r;
  const int dg = a.g - b.g;
  const int db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

constexpr std::array<std::uint8_t, 16> kNearest256 = [] {
  std::array<std::uint8_t, 16> nearest{};
  for (int pc = 0; pc < 16; ++pc) {
    int best = 16;
    for (int index = 17; index < 256; ++index) {
      if (distance(colorOf256(index), kPcPalette[pc]) <
          distance(colorOf256(best), kPcPalette[pc])) {
        best = index;
      }
    }
    nearest[pc] = static_cast<std::uint8_t>(best);
  }
  return nearest;
}();

}  // namespace

int ansiColorNumber(int pcColor) { return kAnsiOfPc[pcColor & 7]; }

int nearest256(int pcColor) { return kNearest256[pcColor & 15]; }

void appendColorParameters(ColorMode mode, bool background, int pcColor, std::string& out) {
  pcColor &= 15;
  switch (mode) {
    case ColorMode::Ansi16:
      if (background) {
        out += '4';
      } else {
        out += pcColor < 8 ? '3' : '9';
      }
      out += static_cast<char>('0' + ansiColorNumber(pcColor));
      return;
    case ColorMode::Indexed256:
      out += background ? "48;5;" : "38;5;";
      appendNumber(nearest256(pcColor), out);
      return;
    case ColorMode::Direct: {
      const Rgb rgb = kPcPalette[pcColor];
      out += background ? "48;2;" : "38;2;";
      appendNumber(rgb.r, out);
      out += ';';
      appendNumber(rgb.g, out);
      out += ';';
      appendNumber(rgb.b, out);
      return;
    }
  }
}

}  // namespace terminal
