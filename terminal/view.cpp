// SPDX-License-Identifier: MIT
#include "terminal/view.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace terminal {

namespace {

constexpr int kRows = TextScreen::kRows;
constexpr int kColumns = TextScreen::kColumns;

// Codes whose glyph has no ink: the blank, NUL and code page 437's
// non-breaking space.
constexpr bool blank(std::uint8_t code) { return code == ' ' || code == 0 || code == 255; }

// Most blank rows are one cell over and over: compared with itself one cell
// along, such a row is settled by one memcmp. Any other row is scanned four
// cells at a time until its first ink.
static_assert(sizeof(Cell) == 2 && TextScreen::kColumns % 4 == 0);

bool rowBlank(const TextScreen& screen, int row) {
  const Cell* cells = &screen.cell(row, 1);
  if (std::memcmp(cells, cells + 1, sizeof(Cell) * (kColumns - 1)) == 0) return blank(cells->code);
  constexpr std::uint64_t kCodes = 0x00FF00FF00FF00FFull;
  constexpr std::uint64_t kSpaces = 0x0020002000200020ull;
  for (int column = 0; column < kColumns; column += 4) {
    std::uint64_t word;
    std::memcpy(&word, cells + column, sizeof word);
    if ((word & kCodes) == kSpaces) continue;
    for (int i = column; i < column + 4; ++i) {
      if (!blank(cells[i].code)) return false;
    }
  }
  return true;
}

}  // namespace

RowsInUse rowsInUse(const TextScreen& screen) {
  RowsInUse used;
  auto take = [&used](int row) {
    used.first = used.empty() ? row : std::min(used.first, row);
    used.last = std::max(used.last, row);
  };
  int first = 1;
  while (first <= kRows && rowBlank(screen, first)) ++first;
  if (first <= kRows) {
    int last = kRows;
    while (rowBlank(screen, last)) --last;
    take(first);
    take(last);
  }
  if (screen.cursorVisible()) take(screen.cursorRow());
  if (screen.keyLabels()) take(kRows);
  return used;
}

View viewFor(WindowSize window, RowsInUse used, std::optional<int> endingRow, int top) {
  View view;
  view.window = window;
  view.columnOffset = std::max(window.columns - kColumns, 0) / 2;
  if (window.rows >= kRows) {
    view.rowOffset = (window.rows - kRows) / 2;
  } else {
    view.rows = std::max(window.rows, 1);
    top = std::clamp(top, 1, kRows + 1 - view.rows);
    // A band not shown (the window too narrow) stays where it was shown.
    if (window.columns >= kColumns && used.count() <= view.rows) {
      if (!used.empty() && used.first < top) top = used.first;
      if (used.last > top + view.rows - 1) top = used.last - view.rows + 1;
    } else if (window.columns >= kColumns && endingRow) {
      // The program ends at the next key: the break's lines, and what fits
      // above them, are enough.
      used = {};
      top = std::max(*endingRow - view.rows + 1, 1);
    }
    view.top = top;
  }
  if (window.columns < kColumns || used.count() > view.rows) {
    view.fits = false;
    view.neededRows = std::max(used.count(), 1);
  }
  return view;
}

std::string tooSmallMessage(const View& view) {
  const std::string rows = std::to_string(view.neededRows);
  const std::string wordings[] = {
      "Please make the terminal at least 80 columns by " + rows +
          (view.neededRows == 1 ? " row." : " rows."),
      "Please make the terminal at least 80x" + rows + ".",
      "Needs 80x" + rows + ".",
  };
  const auto columns = static_cast<std::size_t>(std::max(view.window.columns, 0));
  for (const std::string& wording : wordings) {
    if (wording.size() <= columns) return wording;
  }
  return wordings[std::size(wordings) - 1].substr(0, columns);
}

Place handBackPlace(const View& view, int row, int column, bool leaving) {
  if (leaving && (view.rowOffset > 0 || view.columnOffset > 0)) return {1, 1};
  column = std::min(column, kColumns);
  Place place = view.fits ? view.place(row, column) : Place{row, column};
  place.row = std::clamp(place.row, 1, std::max(view.window.rows, 1));
  place.column = std::clamp(place.column, 1, std::max(view.window.columns, 1));
  return place;
}

}  // namespace terminal
