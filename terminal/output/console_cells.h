// SPDX-License-Identifier: MIT
// The screen as the Windows console API takes it, for the consoles that do
// not carry out ECMA-48 (the legacy console, Windows 7 and 8.1, Wine's
// console window): each cell as WriteConsoleOutputW's CHAR_INFO (the
// glyph's UTF-16 unit and an attribute word), the PC palette as the screen
// buffer's colour table, and what changed since the last write as one
// rectangle, so that an update is one call. Pure: the Windows terminal
// layer makes the calls.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "terminal/output/pc_palette.h"
#include "terminal/port.h"
#include "terminal/view.h"

namespace terminal {

// One cell as the console takes it, in CHAR_INFO's layout: the UTF-16 unit,
// then the attribute word.
struct ConsoleCell {
  char16_t glyph = u' ';
  std::uint16_t attributes = 0x07;

  friend bool operator==(const ConsoleCell&, const ConsoleCell&) = default;
};

// The glyph of code page 437 code `code` as the console's one UTF-16 unit
// (every one of the 256 lies in the BMP); code 0 shows as a space.
char16_t consoleGlyph(std::uint8_t code);

// The console's attribute word for a PC attribute byte. The console's bits
// are the PC's (FOREGROUND_BLUE 1, GREEN 2, RED 4, INTENSITY 8, and
// BACKGROUND_BLUE, GREEN, RED 0x10 to 0x40), except bit 7: the PC's blink is
// the console's BACKGROUND_INTENSITY, a bright background. The console
// cannot blink, so the bit is dropped and a blinking cell shows its colours,
// steady.
constexpr std::uint16_t consoleAttributes(Attribute attr) {
  return static_cast<std::uint16_t>(attr & 0x7F);
}

inline ConsoleCell consoleCell(const Cell& cell) {
  return {consoleGlyph(cell.code), consoleAttributes(cell.attr)};
}

// A colour as a COLORREF, 0x00BBGGRR.
constexpr std::uint32_t colorRef(Rgb c) {
  return static_cast<std::uint32_t>(c.r) | static_cast<std::uint32_t>(c.g) << 8 |
         static_cast<std::uint32_t>(c.b) << 16;
}

// The colour table that shows the PC palette: entry n is PC colour n, the
// attribute bits being the same.
std::array<std::uint32_t, 16> pcColorTable();

// A rectangle of cells, rows and columns counted from 0, both ends included
// (a SMALL_RECT).
struct CellRect {
  int top = 0;
  int left = 0;
  int bottom = -1;
  int right = -1;

  int rows() const { return bottom - top + 1; }
  int columns() const { return right - left + 1; }
  friend bool operator==(const CellRect&, const CellRect&) = default;
};

// The cells of `rect`, a rectangle of the window, row by row, as the console
// takes them: the screen's where the view shows them, the black of the
// border around them.
void consoleCellsOf(const TextScreen& screen, const View& view, const CellRect& rect,
                    std::vector<ConsoleCell>& cells);

// Where the cells `onScreen` (a rectangle of the screen, rows 0 to 24 and
// columns 0 to 79) stand in the window, cut to the rows the view shows;
// nothing when it shows none of them.
std::optional<CellRect> inWindow(const View& view, const CellRect& onScreen);

// The whole window, `rows` by `columns`, while the screen cannot be shown:
// blank in `attributes`, with `message` on its first row.
void tooSmallCells(int rows, int columns, std::uint16_t attributes, std::string_view message,
                   std::vector<ConsoleCell>& cells);

// What the console was last given, to give it only what changed.
class ConsoleCellDiff {
 public:
  // The smallest rectangle that holds every cell of the screen differing
  // from what the console was last given; the whole screen when that is not
  // known; nothing when every cell is as given.
  std::optional<CellRect> changed(const TextScreen& screen) const;
  // The console was given the screen as it stands.
  void given(const TextScreen& screen);
  // What the console shows is no longer known.
  void invalidate() { known_ = false; }
  bool known() const { return known_; }

 private:
  std::array<Cell, TextScreen::kRows * TextScreen::kColumns> shown_{};
  bool known_ = false;
};

}  // namespace terminal
