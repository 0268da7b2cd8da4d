// SPDX-License-Identifier: MIT
#include "terminal/output/console_cells.h"

#include <algorithm>
#include <cstring>

#include "terminal/cp437.h"

namespace terminal {

namespace {

constexpr int kRows = TextScreen::kRows;
constexpr int kColumns = TextScreen::kColumns;

bool sameRow(const Cell* a, const Cell* b) {
  return std::memcmp(a, b, sizeof(Cell) * kColumns) == 0;
}

}  // namespace

char16_t consoleGlyph(std::uint8_t code) {
  // Code page 437 has no glyph outside the BMP: one UTF-16 unit each.
  return static_cast<char16_t>(cp437::toUnicode(code));
}

std::array<std::uint32_t, 16> pcColorTable() {
  std::array<std::uint32_t, 16> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = colorRef(kPcPalette[i]);
  return table;
}

void consoleCellsOf(const TextScreen& screen, const View& view, const CellRect& rect,
                    std::vector<ConsoleCell>& cells) {
  cells.clear();
  if (rect.rows() <= 0 || rect.columns() <= 0) return;
  cells.reserve(static_cast<std::size_t>(rect.rows()) * static_cast<std::size_t>(rect.columns()));
  const ConsoleCell border{u' ', consoleAttributes(makeAttribute(7, 0, false))};
  for (int row = rect.top; row <= rect.bottom; ++row) {
    const int screenRow = row - view.rowOffset + view.top;  // from 1
    for (int column = rect.left; column <= rect.right; ++column) {
      const int screenColumn = column - view.columnOffset + 1;
      const bool onScreen = view.shows(screenRow) && screenColumn >= 1 && screenColumn <= kColumns;
      cells.push_back(onScreen ? consoleCell(screen.cell(screenRow, screenColumn)) : border);
    }
  }
}

std::optional<CellRect> inWindow(const View& view, const CellRect& onScreen) {
  const int top = std::max(onScreen.top, view.top - 1);
  const int bottom = std::min(onScreen.bottom, view.bottom() - 1);
  if (top > bottom) return std::nullopt;
  const int down = view.rowOffset - (view.top - 1);
  return CellRect{top + down, onScreen.left + view.columnOffset, bottom + down,
                  onScreen.right + view.columnOffset};
}

void tooSmallCells(int rows, int columns, std::uint16_t attributes, std::string_view message,
                   std::vector<ConsoleCell>& cells) {
  cells.assign(
      static_cast<std::size_t>(std::max(rows, 0)) * static_cast<std::size_t>(std::max(columns, 0)),
      ConsoleCell{u' ', attributes});
  message = message.substr(0, std::min(message.size(), cells.size()));
  for (std::size_t i = 0; i < message.size(); ++i)
    cells[i].glyph = static_cast<char16_t>(message[i]);
}

std::optional<CellRect> ConsoleCellDiff::changed(const TextScreen& screen) const {
  if (!known_) return CellRect{0, 0, kRows - 1, kColumns - 1};
  std::optional<CellRect> rect;
  for (int row = 0; row < kRows; ++row) {
    const Cell* want = &screen.cell(row + 1, 1);
    const Cell* have = &shown_[static_cast<std::size_t>(row) * kColumns];
    // Most rows of most updates are as given: one comparison settles them.
    if (sameRow(want, have)) continue;
    int first = 0;
    while (want[first] == have[first]) ++first;
    int last = kColumns - 1;
    while (want[last] == have[last]) --last;
    if (!rect) {
      rect = CellRect{row, first, row, last};
    } else {
      rect->bottom = row;
      rect->left = std::min(rect->left, first);
      rect->right = std::max(rect->right, last);
    }
  }
  return rect;
}

void ConsoleCellDiff::given(const TextScreen& screen) {
  std::copy(&screen.cell(1, 1), &screen.cell(kRows, kColumns) + 1, shown_.begin());
  known_ = true;
}

}  // namespace terminal
