// SPDX-License-Identifier: MIT
#include "console/text_screen.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace console {

namespace {

// Text and blanks go into the cells eight at a time where the machine has
// SSE2: a cell is a 16-bit lane, its code the low byte and its attribute the
// high one. A run of eight or more ends with the eight cells that end it,
// overlapping the ones before, which are written again with the same values.
#if defined(__SSE2__)
void storeEight(Cell* out, __m128i cells) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), cells);
}
#endif

void putText(Cell* out, std::string_view text, Attribute attr) {
  const std::size_t n = text.size();
#if defined(__SSE2__)
  if (n >= 8) {
    const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr));
    auto eightFrom = [&](std::size_t i) {
      const __m128i chars = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text.data() + i));
      storeEight(out + i, _mm_unpacklo_epi8(chars, attrs));
    };
    for (std::size_t i = 0; i + 8 <= n; i += 8) eightFrom(i);
    eightFrom(n - 8);
    return;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) out[i] = Cell{static_cast<std::uint8_t>(text[i]), attr};
}

void fillCells(Cell* out, std::size_t n, Cell cell) {
#if defined(__SSE2__)
  if (n >= 8) {
    std::uint16_t lane;
    std::memcpy(&lane, &cell, sizeof lane);
    const __m128i eight = _mm_set1_epi16(static_cast<short>(lane));
    for (std::size_t i = 0; i + 8 <= n; i += 8) storeEight(out + i, eight);
    storeEight(out + n - 8, eight);
    return;
  }
#endif
  std::fill_n(out, n, cell);
}

}  // namespace

// The cells start blank in light grey on black, as attr_ starts.
TextScreen::TextScreen() { fillBlank(); }

// ----------------------------------------------------------------------------
// Colours

void TextScreen::setColor(std::optional<ColorNumber> foreground,
                          std::optional<ColorNumber> background,
                          std::optional<ColorNumber> border) {
  auto outOfRange = [](std::optional<ColorNumber> n, int highest) {
    return n && (*n < 0 || *n > highest);
  };
  if ((!foreground && !background && !border) || outOfRange(foreground, 31) ||
      outOfRange(background, 15) || outOfRange(border, 15)) {
    throw IllegalFunctionCall{};
  }
  if (foreground) foreground_ = *foreground;
  if (background) background_ = *background;
  if (border) border_ = *border;
  attr_ = makeAttribute(foreground_ % 16, background_ % 8, foreground_ >= 16);
}

// ----------------------------------------------------------------------------
// Clearing and the key-label line

// One blank row, copied into every row: a copy of a whole row's fixed size
// compiles to a few wide moves, several times fewer instructions than
// filling 2,000 cells one pattern at a time.
void TextScreen::fillBlank() {
  std::array<Cell, kColumns> blank;
  blank.fill(Cell{' ', attr_});
  for (int row = 1; row <= kRows; ++row) {
    std::memcpy(&cells()[index(row, 1)], blank.data(), sizeof blank);
  }
}

void TextScreen::clearScreen() {
  fillBlank();
  changes_.rows = 0;
  if (keyLabels_) drawKeyLabels();
  row_ = 1;
  column_ = 1;
  changes_.cleared = true;
  changes_.clearedWith = attr_;
  changes_.scrollCount = 0;
}

void TextScreen::blankRow(int row) {
  fillCells(&cells()[index(row, 1)], kColumns, Cell{' ', attr_});
  noteRows(row, row);
}

// For key k (1 to 10): the number k, then its text (none here) padded to six
// cells, five for key 10, then a space: eight cells from column 8(k-1)+1.
void TextScreen::drawKeyLabels() {
  blankRow(kRows);
  for (int k = 1; k <= 10; ++k) {
    int column = 8 * (k - 1) + 1;
    if (k == 10) {
      cells()[index(kRows, column)].code = '1';
      cells()[index(kRows, column + 1)].code = '0';
    } else {
      cells()[index(kRows, column)].code = static_cast<std::uint8_t>('0' + k);
    }
  }
}

void TextScreen::toggleKeyLabels() {
  keyLabels_ = !keyLabels_;
  if (keyLabels_) {
    drawKeyLabels();
  } else {
    blankRow(kRows);
  }
}

void TextScreen::keyLabelsOff() {
  if (keyLabels_) toggleKeyLabels();
}

// ----------------------------------------------------------------------------
// Writing, line ends and scrolling

void TextScreen::noteScroll(bool wholeScreen) {
  if (changes_.scrollCount < kTextRows) {
    changes_.scrolls[changes_.scrollCount] = Scroll{wholeScreen, attr_};
  }
  changes_.scrollCount = std::min(changes_.scrollCount + 1, kTextRows + 1);
}

void TextScreen::scrollUp(int lastRow) {
  std::copy(cells() + index(2, 1), cells() + index(lastRow + 1, 1), cells() + index(1, 1));
  blankRow(lastRow);
  noteRows(1, lastRow);
  noteScroll(lastRow == kRows);
  if (lastRow == kTextRows) ++textAreaScrolls_;
}

void TextScreen::writeChar(std::uint8_t code) {
  if (column_ > kColumns) lineEnd();
  cells()[index(row_, column_)] = Cell{code, attr_};
  noteRows(row_, row_);
  ++column_;
}

void TextScreen::lineEnd() {
  column_ = 1;
  if (row_ > kTextRows) row_ = kTextRows;
  if (row_ < kTextRows) {
    ++row_;
  } else {
    scrollUp(kTextRows);
  }
}

void TextScreen::terminalLineEnd() {
  column_ = 1;
  if (row_ < kRows) {
    ++row_;
  } else {
    scrollUp(kRows);
  }
}

// What writeChar does for each character, a row's worth at a time.
void TextScreen::writeText(std::string_view text) {
  while (!text.empty()) {
    if (column_ > kColumns) lineEnd();
    const std::size_t run = std::min(text.size(), static_cast<std::size_t>(kColumns + 1 - column_));
    putText(&cells()[index(row_, column_)], text.substr(0, run), attr_);
    noteRows(row_, row_);
    column_ += static_cast<int>(run);
    text.remove_prefix(run);
  }
}

void TextScreen::printText(std::string_view text) {
  // A text that does not fit in the rest of the row starts on the next
  // one, unless it starts a row already. Texts of 256 characters and more
  // need no rule of their own: no rest of a row holds one.
  if (text.size() > static_cast<std::size_t>(kColumns + 1 - column_) && column_ != 1) lineEnd();
  writeText(text);
}

void TextScreen::printLine(std::string_view text) {
  printText(text);
  lineEnd();
}

void TextScreen::tabTo(int column) {
  int n = std::max(column, 1);
  int target = (n - 1) % kColumns + 1;
  if (column_ > target) lineEnd();
  // The spaces all go on this row, up to the target: one run, not a
  // character at a time.
  if (column_ < target) {
    fillCells(&cells()[index(row_, column_)], static_cast<std::size_t>(target - column_),
              Cell{' ', attr_});
    noteRows(row_, row_);
    column_ = target;
  }
}

// ----------------------------------------------------------------------------
// Position, cursor and bell

void TextScreen::setPosition(int row, int column) {
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, kColumns + 1);
}

void TextScreen::showCursor(CursorShape shape) {
  cursorVisible_ = true;
  cursorShape_ = shape;
  cursorRow_ = row_;
  cursorColumn_ = std::min(column_, kColumns);
}

void TextScreen::hideCursor() { cursorVisible_ = false; }

void TextScreen::beep() { ++changes_.beeps; }

}  // namespace console
