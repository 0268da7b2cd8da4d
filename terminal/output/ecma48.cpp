// SPDX-License-Identifier: MIT
#include "terminal/output/ecma48.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace terminal {

namespace {

constexpr int kColumns = TextScreen::kColumns;
constexpr int kRows = TextScreen::kRows;
constexpr int kTextRows = TextScreen::kTextRows;
// The most parameters of one SGR that every terminal takes.
constexpr int kMaxSgrParameters = 10;
// The most bells one update rings.
constexpr std::size_t kMaxBells = 16;

// The most bytes of one SGR: CSI, "0", ";25", each colour after ";" or
// after a split ("m" CSI), and the final "m".
constexpr std::size_t kMaxSgrBytes = 2 + 1 + 3 + 2 * (3 + kMaxColorParameterBytes) + 1;
// The most bytes of one cursor move (CUP with two numbers).
constexpr std::size_t kMaxMoveBytes = 2 + kMaxNumberBytes + 1 + kMaxNumberBytes + 1;
// The most bytes of the erase of a row's rest: EL, ECH, or the blanks.
constexpr std::size_t kMaxEraseBytes = std::max<std::size_t>(2 + kMaxNumberBytes + 1, kColumns);
// A cell goes out as a colour change and its glyph; the glyph is copied
// with the count that follows its bytes.
constexpr std::size_t kMaxCellBytes = kMaxSgrBytes + sizeof(GlyphBytes);

// Rows are compared as bytes: a cell is its two bytes and nothing else.
static_assert(sizeof(Cell) == 2);

void putParameter(int n, bool& first, Bytes& out) {
  if (!first) out.put(';');
  first = false;
  out.putNumber(n);
}

// Rows are compared eight cells at a time, and plain text is put four or
// eight cells at a time: a row is ten groups of eight.
static_assert(TextScreen::kColumns % 8 == 0);

std::uint64_t fourCells(const Cell* cells) {
  std::uint64_t word;
  std::memcpy(&word, cells, sizeof word);
  return word;
}

// The columns of a row as bits, bit 0 for column 1. Eighty columns need
// more than one machine word; GCC and Clang have a 128-bit integer.
__extension__ using Columns = unsigned __int128;

constexpr Columns kAllColumns = (Columns{1} << kColumns) - 1;

// The columns from each column on, 1 to 81 (none from 81 on).
constexpr auto kColumnsFrom = [] {
  std::array<Columns, kColumns + 2> from{};
  for (int column = 1; column <= kColumns + 1; ++column) {
    from[column] = kAllColumns & ~((Columns{1} << (column - 1)) - 1);
  }
  return from;
}();

// Columns `from` to `to`, 1 to 80.
Columns columnsBetween(int from, int to) {
  return from > to ? 0 : kColumnsFrom[from] & ~kColumnsFrom[to + 1];
}

// The first and the last column in a set that is not empty.
int firstColumn(Columns set) {
  const auto low = static_cast<std::uint64_t>(set);
  return low != 0 ? std::countr_zero(low) + 1
                  : 64 + std::countr_zero(static_cast<std::uint64_t>(set >> 64)) + 1;
}

int lastColumn(Columns set) {
  const auto high = static_cast<std::uint64_t>(set >> 64);
  return high != 0 ? 128 - std::countl_zero(high)
                   : 64 - std::countl_zero(static_cast<std::uint64_t>(set));
}

// Where a row's cells are as the terminal shows them, and where they are
// `blank`.
struct RowColumns {
  Columns same;
  Columns blank;
};

RowColumns rowColumns(const Cell* want, const Cell* have, Cell blank) {
  RowColumns columns{0, 0};
#if defined(__SSE2__)
  // Eight cells, eight 16-bit lanes, at a time: a byte of each set for
  // every eight columns, in order (the set is little-endian).
  static_assert(std::endian::native == std::endian::little);
  std::uint8_t same[16] = {};
  std::uint8_t blanks[16] = {};
  std::uint16_t blankLane;
  std::memcpy(&blankLane, &blank, sizeof blankLane);
  const __m128i blankLanes = _mm_set1_epi16(static_cast<short>(blankLane));
  for (int i = 0; i < kColumns / 8; ++i) {
    const __m128i cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(want + 8 * i));
    const __m128i shown = _mm_loadu_si128(reinterpret_cast<const __m128i*>(have + 8 * i));
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_packs_epi16(_mm_cmpeq_epi16(cells, shown), _mm_cmpeq_epi16(cells, blankLanes))));
    same[i] = static_cast<std::uint8_t>(bits);
    blanks[i] = static_cast<std::uint8_t>(bits >> 8);
  }
  std::memcpy(&columns.same, same, sizeof columns.same);
  std::memcpy(&columns.blank, blanks, sizeof columns.blank);
#else
  for (int i = 0; i < kColumns; ++i) {
    if (want[i] == have[i]) columns.same |= Columns{1} << i;
    if (want[i] == blank) columns.blank |= Columns{1} << i;
  }
#endif
  return columns;
}

// An attribute in the high byte of each of four 16-bit lanes: four cells'
// attributes as one word.
constexpr std::uint64_t fourAttributes(Attribute attr) {
  return (std::uint64_t{attr} << 8) * 0x0001000100010001;
}

// Plain text goes out as its codes alone: writes at `at` the codes of the
// cells from `cells` on, up to `count`, for as long as they are printable
// ASCII in the attribute that `attrs` holds in the high byte of each 16-bit
// lane, eight cells (with SSE2) or four at a time; returns how many went.
// A cell is a 16-bit lane of its own: its code the low byte (its first, in
// a little-endian word), its attribute the high one.
int putPlainText(const Cell* cells, int count, std::uint64_t attrs, char*& at) {
  int done = 0;
#if defined(__SSE2__)
  const __m128i codeBytes = _mm_set1_epi16(0x00FF);
  const __m128i attrs8 = _mm_set1_epi64x(static_cast<long long>(attrs));
  const __m128i space = _mm_set1_epi16(0x20);
  const __m128i del = _mm_set1_epi16(0x7F);
  for (; count - done >= 8; done += 8) {
    const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + done));
    const __m128i codes = _mm_and_si128(eight, codeBytes);
    const __m128i plain =
        _mm_and_si128(_mm_cmpeq_epi16(_mm_andnot_si128(codeBytes, eight), attrs8),
                      _mm_andnot_si128(_mm_cmplt_epi16(codes, space), _mm_cmplt_epi16(codes, del)));
    if (_mm_movemask_epi8(plain) != 0xFFFF) break;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_packus_epi16(codes, codes));
    at += 8;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kLanes = 0x0001000100010001;
    constexpr std::uint64_t kCarries = 0x0100 * kLanes;
    for (; count - done >= 4; done += 4) {
      const std::uint64_t four = fourCells(cells + done);
      const std::uint64_t codes = four & (0x00FF * kLanes);
      // code + 0xE0 carries into bit 8 from 0x20 up; code + 0x81 from 0x7F up.
      const std::uint64_t printable = (codes + 0xE0 * kLanes) & ~(codes + 0x81 * kLanes);
      if ((four & (0xFF00 * kLanes)) != attrs || (printable & kCarries) != kCarries) break;
      const std::uint64_t pairs = codes | (codes >> 8);  // bytes 0-1: codes 0, 1; 4-5: codes 2, 3
      const auto bytes =
          static_cast<std::uint32_t>((pairs & 0xFFFF) | ((pairs >> 16) & 0xFFFF0000));
      std::memcpy(at, &bytes, sizeof bytes);
      at += sizeof bytes;
    }
  }
  return done;
}

}  // namespace

void Ecma48Renderer::setView(const View& view) {
  View moved = view;
  moved.top = view_.top;
  if (moved != view_) invalidate();
  view_ = view;
}

void Ecma48Renderer::invalidate() {
  shownKnown_ = false;
  row_ = column_ = 0;
  attr_.reset();
  cursorShown_.reset();
  regionTop_ = regionBottom_ = 0;
  borderShown_ = false;
}

// ----------------------------------------------------------------------------
// Attributes and the cursor

// Some terminals (mlterm) ignore an SGR of more than ten parameters: a
// reset, blink and two direct colours (1 + 1 + 5 + 5) go out as two.
void Ecma48Renderer::changeAttribute(Attribute attr, Bytes& out) {
  out.room(kMaxSgrBytes);
  out.put("\x1b[");
  bool first = true;
  int parameters = 0;
  const bool known = attr_.has_value();
  const Attribute old = attr_.value_or(0);
  if (!known) {
    putParameter(0, first, out);
    ++parameters;
  }
  if (!known ? blinkOf(attr) : blinkOf(old) != blinkOf(attr)) {
    putParameter(blinkOf(attr) ? 5 : 25, first, out);
    ++parameters;
  }
  const int perColor = colors_ == ColorMode::Direct ? 5 : colors_ == ColorMode::Indexed256 ? 3 : 1;
  auto color = [&](bool background, int pc) {
    if (parameters + perColor > kMaxSgrParameters) {
      out.put("m\x1b[");
      parameters = 0;
    } else if (!first) {
      out.put(';');
    }
    first = false;
    parameters += perColor;
    out.put(colorParameters(colors_, background, pc));
  };
  if (!known || foregroundOf(old) != foregroundOf(attr)) color(false, foregroundOf(attr));
  if (!known || backgroundOf(old) != backgroundOf(attr)) color(true, backgroundOf(attr));
  out.put('m');
  attr_ = attr;
}

// A place on the screen, reached by the shortest move the terminal takes.
void Ecma48Renderer::moveTo(int row, int column, Bytes& out) {
  if (row == row_ && column == column_) return;
  out.room(kMaxMoveBytes);
  if (row == row_ && column_ != 0 && column == 1 && view_.columnOffset == 0) {
    out.put('\r');
  } else if (row == row_ && column_ != 0 && column < column_ && column_ - column <= 3) {
    out.put('\b', static_cast<std::size_t>(column_ - column));
  } else if (row == row_ && column_ != 0 && column > column_ && column - column_ < 10) {
    out.put("\x1b[");
    if (column - column_ > 1) out.put(static_cast<char>('0' + column - column_));
    out.put('C');
  } else {
    windowMoveTo(Place{row - shownTop_ + 1 + view_.rowOffset, column + view_.columnOffset}, out);
  }
  row_ = row;
  column_ = column;
}

// CUP is the most common control of all: written through a pointer of its
// own.
void Ecma48Renderer::windowMoveTo(Place place, Bytes& out) {
  out.room(kMaxMoveBytes);
  char* at = out.at();
  *at++ = '\x1b';
  *at++ = '[';
  if (place.row != 1 || place.column != 1) at = putDecimal(at, place.row);
  if (place.column != 1) {
    *at++ = ';';
    at = putDecimal(at, place.column);
  }
  *at++ = 'H';
  out.setAt(at);
}

void Ecma48Renderer::putCell(const Cell& cell, Bytes& out) {
  setAttribute(cell.attr, out);
  const GlyphBytes& glyph = (*glyphs_)[cell.code];
  out.room(glyph.size);
  out.put(std::string_view(glyph.bytes, glyph.size));
  shown(row_, column_) = cell;
  // After column 80 the terminal waits to wrap; where it then stands is
  // better not assumed.
  column_ = column_ < kColumns ? column_ + 1 : 0;
}

void Ecma48Renderer::updateCursor(const TextScreen& screen, Bytes& out) {
  out.room(6);
  if (!screen.cursorVisible()) {
    if (cursorShown_ != false) out.put("\x1b[?25l");
    cursorShown_ = false;
    return;
  }
  int row = screen.cursorRow();
  int column = screen.cursorColumn();
  // A few cells already shown in the current colours are cheaper to write
  // again than to step over (the blank after a prompt, say).
  while (row == row_ && column_ != 0 && column > column_ && column - column_ <= 3 &&
         shown(row_, column_).attr == attr_ && shown(row_, column_).code >= 32 &&
         shown(row_, column_).code < 127) {
    putCell(shown(row_, column_), out);
  }
  moveTo(row, column, out);
  out.room(5 + 6);
  const CursorShape shape = screen.cursorShape();
  if (shape_ != shape) {
    bool underline = shape == CursorShape::Underline;
    if (cursorShapes_ == CursorShapes::LinuxConsole) {
      out.put(underline ? "\x1b[?2c" : "\x1b[?4c");
    } else {
      out.put(underline ? "\x1b[3 q" : "\x1b[1 q");
    }
    shape_ = shape;
  }
  if (cursorShown_ != true) out.put("\x1b[?25h");
  cursorShown_ = true;
}

// ----------------------------------------------------------------------------
// Clearing and scrolling

// From the cursor, the rest of the row's 80 cells blank in the current
// colours. Where the terminal would erase in its own colours the blanks
// are written, and the cursor is then past column 80.
void Ecma48Renderer::eraseRest(int column, Bytes& out) {
  out.room(kMaxEraseBytes);
  if (!eraseInBackground_) {
    out.put(' ', static_cast<std::size_t>(kColumns + 1 - column));
    column_ = 0;  // after column 80, where it waits to wrap
  } else if (view_.window.columns == kColumns) {
    out.put("\x1b[K");
  } else {
    out.put("\x1b[");
    out.putNumber(kColumns + 1 - column);
    out.put('X');
  }
}

void Ecma48Renderer::clearTo(Attribute attr, Bytes& out) {
  if (shownTop_ != view_.top) row_ = column_ = 0;  // the cursor's screen row moved under it
  shownTop_ = view_.top;
  if (view_.fillsWindow() && eraseInBackground_) {
    setAttribute(attr, out);
    out.room(4);
    out.put("\x1b[2J");
  } else {
    if (view_.fillsWindow()) {
      out.room(8);
      out.put("\x1b[0m\x1b[2J");
      attr_.reset();
    } else if (!borderShown_) {
      paintBorder(out);
    }
    for (int row = view_.top; row <= view_.bottom(); ++row) {
      moveTo(row, 1, out);
      setAttribute(attr, out);
      eraseRest(1, out);
    }
  }
  // One blank row, copied into the others.
  std::fill_n(&shown(1, 1), kColumns, Cell{' ', attr});
  for (int row = 2; row <= kRows; ++row)
    std::memcpy(&shown(row, 1), &shown(1, 1), sizeof(Cell) * kColumns);
  shownKnown_ = true;
}

// The whole window black, the screen's cells to be painted over it. Where
// the terminal erases in its own colours, every blank around the screen is
// written. Once shown, the border stays: nothing else writes outside the
// screen's cells.
void Ecma48Renderer::paintBorder(Bytes& out) {
  setAttribute(kBorder, out);
  out.room(4);
  out.put("\x1b[2J");
  row_ = column_ = 0;
  borderShown_ = true;
  if (eraseInBackground_) return;
  const int columns = view_.window.columns;
  const int left = view_.columnOffset;
  const int right = columns - left - kColumns;
  for (int row = 1; row <= view_.window.rows; ++row) {
    const bool band = row > view_.rowOffset && row <= view_.rowOffset + view_.rows;
    if (band && left == 0 && right == 0) continue;
    windowMoveTo(Place{row, 1}, out);
    if (!band) {
      out.room(static_cast<std::size_t>(columns));
      out.put(' ', static_cast<std::size_t>(columns));
      continue;
    }
    out.room(static_cast<std::size_t>(left));
    out.put(' ', static_cast<std::size_t>(left));
    if (right > 0) {
      windowMoveTo(Place{row, left + kColumns + 1}, out);
      out.room(static_cast<std::size_t>(right));
      out.put(' ', static_cast<std::size_t>(right));
    }
  }
}

void Ecma48Renderer::setRegion(int top, int bottom, Bytes& out) {
  if (top == regionTop_ && bottom == regionBottom_) return;
  out.room(kMaxMoveBytes);
  out.put("\x1b[");
  out.putNumber(top);
  out.put(';');
  out.putNumber(bottom);
  out.put('r');
  regionTop_ = top;
  regionBottom_ = bottom;
  row_ = column_ = 0;  // the cursor goes home
}

// Scrolls of the text area (or, for the break, of the whole screen) are
// replayed in the rows of them the band shows: the row that comes in at
// the band's bottom is blank, or a row the terminal has not shown, which
// the row diff then draws.
void Ecma48Renderer::replayScrolls(const TextScreen::Changes& changes, Bytes& out) {
  if (view_.window.columns != kColumns || changes.scrollCount == 0 ||
      changes.scrollCount > kTextRows) {
    return;
  }
  const int top = shownTop_;
  for (int i = 0; i < changes.scrollCount; ++i) {
    const TextScreen::Scroll& scroll = changes.scrolls[i];
    const int last = std::min(scroll.wholeScreen ? kRows : kTextRows, top + view_.rows - 1);
    if (last < top) continue;
    setRegion(view_.rowOffset + 1, view_.rowOffset + last - top + 1, out);
    moveTo(last, 1, out);
    setAttribute(scroll.blank, out);
    // Not every terminal gives the row that comes in the current colours
    // (kitty leaves it in its own), so it is erased in them as well. Scrolls
    // are replayed only 80 columns wide, where the erase ends with the row.
    out.room(2);
    out.put("\033D");
    eraseRest(1, out);
    std::copy(&shown(top + 1, 1), &shown(last + 1, 1), &shown(top, 1));
    std::fill_n(&shown(last, 1), kColumns, Cell{' ', scroll.blank});
  }
}

// A band that moved by less than its height is scrolled: the rows it keeps
// are not written again, and each row that comes in is erased in the
// colours of its last cell for the row diff to fill. Elsewhere (a band wider
// than the screen, whose border a scroll would colour, or a terminal that
// erases in its own colours) the band is painted afresh.
void Ecma48Renderer::moveBand(const TextScreen& screen, Bytes& out) {
  const int by = view_.top - shownTop_;
  if (by == 0) return;
  if (std::abs(by) >= view_.rows || view_.window.columns != kColumns || !eraseInBackground_) {
    shownKnown_ = false;
    return;
  }
  setRegion(view_.rowOffset + 1, view_.rowOffset + view_.rows, out);
  windowMoveTo(Place{by > 0 ? view_.rowOffset + view_.rows : view_.rowOffset + 1, 1}, out);
  for (int i = 0; i < std::abs(by); ++i) {
    const int row = by > 0 ? shownTop_ + view_.rows + i : shownTop_ - 1 - i;
    const Attribute blank = screen.cell(row, kColumns).attr;
    setAttribute(blank, out);
    out.room(5);
    out.put(by > 0 ? "\033D" : "\033M");
    out.put("\x1b[K");
    std::fill_n(&shown(row, 1), kColumns, Cell{' ', blank});
    stale_ |= std::uint32_t{1} << (row - 1);
  }
  shownTop_ = view_.top;
  row_ = column_ = 0;
}

// ----------------------------------------------------------------------------
// Rows

// Writes the cells from..to of a row (indexed by column, 1 to 80), the
// cursor standing at `from`: the characters in one piece, with a colour
// change wherever the attribute changes.
void Ecma48Renderer::putCells(const Cell* cells, int row, int from, int to, Bytes& out) {
  out.room(static_cast<std::size_t>(to - from + 1) * kMaxCellBytes);
  setAttribute(cells[from].attr, out);
  Attribute attr = cells[from].attr;
  std::uint64_t attrs = fourAttributes(attr);
  const GlyphBytes* const glyphs = glyphs_->data();
  char* at = out.at();
  int c = from;
  while (c <= to) {
    if (const int plain = putPlainText(cells + c, to - c + 1, attrs, at); plain > 0) {
      c += plain;
      continue;
    }
    const Cell& cell = cells[c++];
    if (cell.attr != attr) {
      out.setAt(at);
      setAttribute(cell.attr, out);
      at = out.at();
      attr = cell.attr;
      attrs = fourAttributes(attr);
    }
    // The glyph's three bytes are copied with its count, as one word; the
    // count and any byte past the glyph are written over by what follows.
    const GlyphBytes& glyph = glyphs[cell.code];
    std::memcpy(at, &glyph, sizeof glyph);
    at += glyph.size;
  }
  out.setAt(at);
  // After column 80 the terminal waits to wrap; where it then stands is
  // better not assumed.
  row_ = row;
  column_ = to < kColumns ? to + 1 : 0;
}

void Ecma48Renderer::renderRow(const TextScreen& screen, int row, Bytes& out) {
  const Cell* want = &screen.cell(row, 1);
  const Attribute blankAttr = want[kColumns - 1].attr;
  const auto [same, blank] = rowColumns(want, &shown(row, 1), Cell{' ', blankAttr});
  const Columns differ = ~same & kAllColumns;
  if (differ == 0) return;
  const int first = firstColumn(differ);
  const int last = lastColumn(differ);

  // A blank run to the end of the row goes out as one erase.
  const Columns ink = ~blank & kAllColumns;
  const int blankFrom = std::max(first, ink != 0 ? lastColumn(ink) + 1 : 1);
  const bool erase = last - blankFrom + 1 > 4;
  const int end = erase ? blankFrom - 1 : last;

  // The cells that differ, in pieces: a stretch of more than four cells that
  // the terminal already shows is stepped over, a shorter one written again.
  // Stretches are counted no further than the piece's end.
  const Columns shownAlready = same & columnsBetween(first, end);
  const Columns stretches = shownAlready & (shownAlready >> 1) & (shownAlready >> 2) &
                            (shownAlready >> 3) & (shownAlready >> 4);  // the columns five start at
  for (int column = first; column <= end;) {                            // column differs
    const Columns after = stretches & ~columnsBetween(1, column);
    const int to = after != 0 ? firstColumn(after) - 1 : end;
    moveTo(row, column, out);
    if (to == column) {
      putCell(want[column - 1], out);  // a box's side, say
    } else {
      putCells(want - 1, row, column, to, out);
    }
    const Columns rest = differ & columnsBetween(to + 1, end);
    column = rest != 0 ? firstColumn(rest) : end + 1;
  }
  if (erase) {
    moveTo(row, blankFrom, out);
    setAttribute(blankAttr, out);
    eraseRest(blankFrom, out);
  }
  // Every cell that differed is written or erased: the row is as wanted.
  std::memcpy(&shown(row, 1), want, sizeof(Cell) * kColumns);
}

void Ecma48Renderer::render(const TextScreen& screen, const TextScreen::Changes& changes,
                            std::string& appendTo) {
  Bytes& out = bytes_;
  if (shownKnown_ && !changes.cleared) {
    replayScrolls(changes, out);
    moveBand(screen, out);
  }
  if (changes.cleared) {
    // The rows not written since the clear are blank as the terminal's now.
    clearTo(changes.clearedWith, out);
    stale_ = changes.rows;
  } else if (!shownKnown_) {
    clearTo(screen.cell(view_.top, 1).attr, out);
    stale_ = kAllRows;
  } else {
    stale_ |= changes.rows;
  }
  for (int row = view_.top; row <= view_.bottom(); ++row) {
    // Most rows of most updates were not written: they are as shown. One
    // comparison settles most of the others.
    const std::uint32_t bit = std::uint32_t{1} << (row - 1);
    if ((stale_ & bit) == 0) continue;
    stale_ &= ~bit;
    if (std::memcmp(&screen.cell(row, 1), &shown(row, 1), sizeof(Cell) * kColumns) != 0) {
      renderRow(screen, row, out);
    }
  }
  updateCursor(screen, out);
  // One bell for each refusal, and no more than a terminal can ring apart.
  out.room(kMaxBells);
  out.put('\a', std::min<std::size_t>(changes.beeps, kMaxBells));
  out.moveTo(appendTo);
}

// ----------------------------------------------------------------------------
// Handing back

void Ecma48Renderer::handBackCursor(Place place, std::string& appendTo) {
  Bytes& out = bytes_;
  windowMoveTo(place, out);
  out.room(6);
  out.put("\x1b[?25h");
  out.moveTo(appendTo);
  invalidate();
  shape_.reset();
}

void Ecma48Renderer::tooSmall(std::string_view message, std::string& out) {
  out += "\x1b[r\x1b[0m\x1b[?25l\x1b[2J\x1b[H";
  out += message;
  invalidate();
}

}  // namespace terminal
