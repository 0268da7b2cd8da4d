// SPDX-License-Identifier: MIT
#include "terminal/output/pc_palette.h"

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

namespace {

struct Parameters {
  char text[kMaxColorParameterBytes];
  std::uint8_t size = 0;

  constexpr void add(char c) { text[size++] = c; }
  constexpr void add(std::string_view s) {
    for (char c : s) add(c);
  }
  constexpr void addNumber(int n) {
    if (n >= 100) add(static_cast<char>('0' + n / 100));
    if (n >= 10) add(static_cast<char>('0' + n / 10 % 10));
    add(static_cast<char>('0' + n % 10));
  }
};

constexpr Parameters parametersOf(ColorMode mode, bool background, int pcColor) {
  Parameters p{};
  switch (mode) {
    case ColorMode::Ansi16:
      p.add(background ? '4' : pcColor < 8 ? '3' : '9');
      p.add(static_cast<char>('0' + kAnsiOfPc[pcColor & 7]));
      break;
    case ColorMode::Indexed256:
      p.add(background ? "48;5;" : "38;5;");
      p.addNumber(kNearest256[pcColor]);
      break;
    case ColorMode::Direct: {
      const Rgb rgb = kPcPalette[pcColor];
      p.add(background ? "48;2;" : "38;2;");
      p.addNumber(rgb.r);
      p.add(';');
      p.addNumber(rgb.g);
      p.add(';');
      p.addNumber(rgb.b);
      break;
    }
  }
  return p;
}

// By mode, then foreground (0) or background (1), then colour.
constexpr auto kParameters = [] {
  std::array<std::array<std::array<Parameters, 16>, 2>, 3> table{};
  for (int mode = 0; mode < 3; ++mode) {
    for (int background = 0; background < 2; ++background) {
      for (int pc = 0; pc < 16; ++pc) {
        table[mode][background][pc] =
            parametersOf(static_cast<ColorMode>(mode), background != 0, pc);
      }
    }
  }
  return table;
}();

}  // namespace

std::string_view colorParameters(ColorMode mode, bool background, int pcColor) {
  const Parameters& p = kParameters[static_cast<int>(mode)][background][pcColor & 15];
  return {p.text, p.size};
}

}  // namespace terminal
