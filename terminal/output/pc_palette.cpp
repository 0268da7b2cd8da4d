#include "terminal/output/pc_palette.h"

namespace console {

namespace {

constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The six levels of each axis of the xterm colour cube.
constexpr std::uint8_t kCubeLevels[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};

constexpr Rgb colourOf256(int index) {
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
      if (distance(colourOf256(index), kPcPalette[pc]) <
          distance(colourOf256(best), kPcPalette[pc])) {
        best = index;
      }
    }
    nearest[pc] = static_cast<std::uint8_t>(best);
  }
  return nearest;
}();

void appendNumber(int n, std::string& out) {
  if (n >= 100) out += static_cast<char>('0' + n / 100);
  if (n >= 10) out += static_cast<char>('0' + n / 10 % 10);
  out += static_cast<char>('0' + n % 10);
}

}  // namespace

int ansiColourNumber(int pcColour) { return kAnsiOfPc[pcColour & 7]; }

int pcColourOfAnsi(int ansiColour) {
  // The mapping swaps red and blue: it is its own inverse.
  return kAnsiOfPc[ansiColour & 7];
}

Rgb xterm256Colour(int index) { return colourOf256(index); }

int nearest256(int pcColour) { return kNearest256[pcColour & 15]; }

std::optional<int> pcColourOf(Rgb rgb) {
  for (int pc = 0; pc < 16; ++pc) {
    if (kPcPalette[pc] == rgb) return pc;
  }
  return std::nullopt;
}

void appendColourParameters(ColourMode mode, bool background, int pcColour, std::string& out) {
  pcColour &= 15;
  switch (mode) {
    case ColourMode::Ansi16:
      if (background) {
        out += '4';
      } else {
        out += pcColour < 8 ? '3' : '9';
      }
      out += static_cast<char>('0' + ansiColourNumber(pcColour));
      return;
    case ColourMode::Indexed256:
      out += background ? "48;5;" : "38;5;";
      appendNumber(nearest256(pcColour), out);
      return;
    case ColourMode::Direct: {
      const Rgb rgb = kPcPalette[pcColour];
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

}  // namespace console
