// SPDX-License-Identifier: MIT
#include "terminal/output/ecma48.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "terminal/output/ecma48_bytes.h"
#include "terminal/output/glyph.h"

namespace terminal {

namespace {

constexpr int kColumns = TextScreen::kColumns;
constexpr int kRows = TextScreen::kRows;
constexpr int kTextRows = TextScreen::kTextRows;
constexpr std::size_t kUpdateReserve = 4096;
// The most parameters of one SGR that every terminal takes.
constexpr int kMaxSgrParameters = 10;
// The most bells one update rings.
constexpr std::size_t kMaxBells = 16;

// Rows are compared as bytes: a cell is its two bytes and nothing else.
static_assert(sizeof(Cell) == 2);

void appendParameter(int n, bool& first, std::string& out) {
  if (!first) out += ';';
  first = false;
  appendNumber(n, out);
}

// Rows are scanned four cells (eight bytes) at a time; a row is twenty such
// words.
static_assert(TextScreen::kColumns % 4 == 0);

std::uint64_t fourCells(const Cell* cells) {
  std::uint64_t word;
  std::memcpy(&word, cells, sizeof word);
  return word;
}

// The first and the last column (1 to 80) where two rows differ; for rows
// that are the same, 81 and 0.
int firstDifference(const Cell* a, const Cell* b) {
  int i = 0;
  while (i < kColumns && fourCells(a + i) == fourCells(b + i)) i += 4;
  while (i < kColumns && a[i] == b[i]) ++i;
  return i + 1;
}

int lastDifference(const Cell* a, const Cell* b) {
  int end = kColumns;
  while (end > 0 && fourCells(a + end - 4) == fourCells(b + end - 4)) end -= 4;
  while (end > 0 && a[end - 1] == b[end - 1]) --end;
  return end;
}

// The first column of the run of blank cells that ends the row, no further
// left than column `from`; 81 when the last cell is not blank.
int blankRunStart(const Cell* cells, Cell blank, int from) {
  Cell four[4] = {blank, blank, blank, blank};
  const std::uint64_t blanks = fourCells(four);
  int start = kColumns;  // cells from this index (0-based) on are blank
  while (start - 4 >= from - 1 && fourCells(cells + start - 4) == blanks) start -= 4;
  while (start > from - 1 && cells[start - 1] == blank) --start;
  return start + 1;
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
void Ecma48Renderer::setAttribute(Attribute attr, std::string& out) {
  if (attr_ == attr) return;
  out += "\x1b[";
  bool first = true;
  int parameters = 0;
  const bool known = attr_.has_value();
  const Attribute old = attr_.value_or(0);
  if (!known) {
    appendParameter(0, first, out);
    ++parameters;
  }
  if (!known ? blinkOf(attr) : blinkOf(old) != blinkOf(attr)) {
    appendParameter(blinkOf(attr) ? 5 : 25, first, out);
    ++parameters;
  }
  const int perColor = colors_ == ColorMode::Direct ? 5 : colors_ == ColorMode::Indexed256 ? 3 : 1;
  auto color = [&](bool background, int pc) {
    if (parameters + perColor > kMaxSgrParameters) {
      out += "m\x1b[";
      parameters = 0;
    } else if (!first) {
      out += ';';
    }
    first = false;
    parameters += perColor;
    appendColorParameters(colors_, background, pc, out);
  };
  if (!known || foregroundOf(old) != foregroundOf(attr)) color(false, foregroundOf(attr));
  if (!known || backgroundOf(old) != backgroundOf(attr)) color(true, backgroundOf(attr));
  out += 'm';
  attr_ = attr;
}

// A place on the screen, reached by the shortest move the terminal takes.
void Ecma48Renderer::moveTo(int row, int column, std::string& out) {
  if (row == row_ && column == column_) return;
  if (row == row_ && column_ != 0 && column == 1 && view_.columnOffset == 0) {
    out += '\r';
  } else if (row == row_ && column_ != 0 && column < column_ && column_ - column <= 3) {
    out.append(static_cast<std::size_t>(column_ - column), '\b');
  } else if (row == row_ && column_ != 0 && column > column_ && column - column_ < 10) {
    out += "\x1b[";
    if (column - column_ > 1) appendNumber(column - column_, out);
    out += 'C';
  } else {
    windowMoveTo(Place{row - shownTop_ + 1 + view_.rowOffset, column + view_.columnOffset}, out);
  }
  row_ = row;
  column_ = column;
}

void Ecma48Renderer::windowMoveTo(Place place, std::string& out) {
  out += "\x1b[";
  if (place.row != 1 || place.column != 1) appendNumber(place.row, out);
  if (place.column != 1) {
    out += ';';
    appendNumber(place.column, out);
  }
  out += 'H';
}

void Ecma48Renderer::putCell(const Cell& cell, std::string& out) {
  setAttribute(cell.attr, out);
  appendGlyph(cell.code, charset_, out);
  shown(row_, column_) = cell;
  // After column 80 the terminal waits to wrap; where it then stands is
  // better not assumed.
  column_ = column_ < kColumns ? column_ + 1 : 0;
}

void Ecma48Renderer::updateCursor(const TextScreen& screen, std::string& out) {
  if (!screen.cursorVisible()) {
    if (cursorShown_ != false) out += "\x1b[?25l";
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
  const CursorShape shape = screen.cursorShape();
  if (shape_ != shape) {
    bool underline = shape == CursorShape::Underline;
    if (cursorShapes_ == CursorShapes::LinuxConsole) {
      out += underline ? "\x1b[?2c" : "\x1b[?4c";
    } else {
      out += underline ? "\x1b[3 q" : "\x1b[1 q";
    }
    shape_ = shape;
  }
  if (cursorShown_ != true) out += "\x1b[?25h";
  cursorShown_ = true;
}

// ----------------------------------------------------------------------------
// Clearing and scrolling

// From the cursor, the rest of the row's 80 cells blank in the current
// colours. Where the terminal would erase in its own colours the blanks
// are written, and the cursor is then past column 80.
void Ecma48Renderer::eraseRest(int column, std::string& out) {
  if (!eraseInBackground_) {
    out.append(static_cast<std::size_t>(kColumns + 1 - column), ' ');
    column_ = 0;  // after column 80, where it waits to wrap
  } else if (view_.window.columns == kColumns) {
    out += "\x1b[K";
  } else {
    out += "\x1b[";
    appendNumber(kColumns + 1 - column, out);
    out += 'X';
  }
}

void Ecma48Renderer::clearTo(Attribute attr, std::string& out) {
  if (shownTop_ != view_.top) row_ = column_ = 0;  // the cursor's screen row moved under it
  shownTop_ = view_.top;
  if (view_.fillsWindow() && eraseInBackground_) {
    setAttribute(attr, out);
    out += "\x1b[2J";
  } else {
    if (view_.fillsWindow()) {
      out += "\x1b[0m\x1b[2J";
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
  shown_.fill(Cell{' ', attr});
  shownKnown_ = true;
}

// The whole window black, the screen's cells to be painted over it. Where
// the terminal erases in its own colours, every blank around the screen is
// written. Once shown, the border stays: nothing else writes outside the
// screen's cells.
void Ecma48Renderer::paintBorder(std::string& out) {
  setAttribute(kBorder, out);
  out += "\x1b[2J";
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
      out.append(static_cast<std::size_t>(columns), ' ');
      continue;
    }
    out.append(static_cast<std::size_t>(left), ' ');
    if (right > 0) {
      windowMoveTo(Place{row, left + kColumns + 1}, out);
      out.append(static_cast<std::size_t>(right), ' ');
    }
  }
}

void Ecma48Renderer::setRegion(int top, int bottom, std::string& out) {
  if (top == regionTop_ && bottom == regionBottom_) return;
  out += "\x1b[";
  appendNumber(top, out);
  out += ';';
  appendNumber(bottom, out);
  out += 'r';
  regionTop_ = top;
  regionBottom_ = bottom;
  row_ = column_ = 0;  // the cursor goes home
}

// Scrolls of the text area (or, for the break, of the whole screen) are
// replayed in the rows of them the band shows: the row that comes in at
// the band's bottom is blank, or a row the terminal has not shown, which
// the row diff then draws.
void Ecma48Renderer::replayScrolls(const TextScreen::Changes& changes, std::string& out) {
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
    out += "\033D";
    eraseRest(1, out);
    std::copy(shown_.begin() + top * kColumns, shown_.begin() + last * kColumns,
              shown_.begin() + (top - 1) * kColumns);
    std::fill_n(shown_.begin() + (last - 1) * kColumns, kColumns, Cell{' ', scroll.blank});
  }
}

// A band that moved by less than its height is scrolled: the rows it keeps
// are not written again, and each row that comes in is erased in the
// colours of its last cell for the row diff to fill. Elsewhere (a band wider
// than the screen, whose border a scroll would colour, or a terminal that
// erases in its own colours) the band is painted afresh.
void Ecma48Renderer::moveBand(const TextScreen& screen, std::string& out) {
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
    out += by > 0 ? "\033D" : "\033M";
    out += "\x1b[K";
    std::fill_n(shown_.begin() + (row - 1) * kColumns, kColumns, Cell{' ', blank});
  }
  shownTop_ = view_.top;
  row_ = column_ = 0;
}

// ----------------------------------------------------------------------------
// Rows

// Writes the cells from..to of a row, the cursor standing at `from`: the
// characters in one piece, with a colour change wherever the attribute
// changes.
void Ecma48Renderer::putCells(const Cell* cells, int from, int to, std::string& out) {
  const Cell* cell = cells + from - 1;
  const Cell* const end = cells + to;
  setAttribute(cell->attr, out);
  std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(end - cell) * kMaxGlyphBytes);
  char* put = out.data() + at;
  for (; cell != end; ++cell) {
    if (cell->attr != attr_) {
      // The colours go in where the text has got to; then room again.
      out.resize(static_cast<std::size_t>(put - out.data()));
      setAttribute(cell->attr, out);
      at = out.size();
      out.resize(at + static_cast<std::size_t>(end - cell) * kMaxGlyphBytes);
      put = out.data() + at;
    }
    put = putGlyph(cell->code, charset_, put);
  }
  out.resize(static_cast<std::size_t>(put - out.data()));
  std::copy(cells + from - 1, end, &shown(row_, from));
  // After column 80 the terminal waits to wrap; where it then stands is
  // better not assumed.
  column_ = to < kColumns ? to + 1 : 0;
}

void Ecma48Renderer::renderRow(const TextScreen& screen, int row, std::string& out) {
  const Cell* want = &screen.cell(row, 1);
  const Cell* have = &shown(row, 1);
  auto same = [&](int column) { return want[column - 1] == have[column - 1]; };
  int first = firstDifference(want, have);
  int last = lastDifference(want, have);

  // A blank run to the end of the row goes out as one erase.
  Attribute blankAttr = want[kColumns - 1].attr;
  int blankFrom = blankRunStart(want, Cell{' ', blankAttr}, first);
  bool erase = last - blankFrom + 1 > 4;
  int end = erase ? blankFrom - 1 : last;

  // The cells that differ, in pieces: a stretch of more than four cells that
  // the terminal already shows is stepped over, a shorter one written again.
  auto sameRun = [&](int column) {
    int past = column;
    while (past <= end && same(past)) ++past;
    return past - column;
  };
  for (int column = first; column <= end;) {  // column differs
    int to = column;
    int skip = 0;  // the long stretch after `to` that is stepped over
    while (to < end) {
      if (!same(to + 1)) {
        ++to;
        continue;
      }
      int run = sameRun(to + 1);
      if (run > 4) {
        skip = run;
        break;
      }
      to += run;
    }
    moveTo(row, column, out);
    putCells(want, column, to, out);
    column = to + 1 + skip;
  }
  if (erase) {
    moveTo(row, blankFrom, out);
    setAttribute(blankAttr, out);
    eraseRest(blankFrom, out);
    std::fill(&shown(row, blankFrom), &shown(row, kColumns) + 1, Cell{' ', blankAttr});
  }
}

void Ecma48Renderer::render(const TextScreen& screen, const TextScreen::Changes& changes,
                            std::string& out) {
  // Room for a screen of text and its controls, so that a full repaint is
  // not built by repeated growing.
  out.reserve(out.size() + kUpdateReserve);
  if (shownKnown_ && !changes.cleared) {
    replayScrolls(changes, out);
    moveBand(screen, out);
  }
  if (!shownKnown_) {
    clearTo(changes.cleared ? changes.clearedWith : screen.cell(view_.top, 1).attr, out);
  } else if (changes.cleared) {
    clearTo(changes.clearedWith, out);
  }
  for (int row = view_.top; row <= view_.bottom(); ++row) {
    // Most rows of most updates are as shown: one comparison settles them.
    if (std::memcmp(&screen.cell(row, 1), &shown(row, 1), sizeof(Cell) * kColumns) != 0) {
      renderRow(screen, row, out);
    }
  }
  updateCursor(screen, out);
  // One bell for each refusal, and no more than a terminal can ring apart.
  out.append(std::min<std::size_t>(changes.beeps, kMaxBells), '\a');
}

// ----------------------------------------------------------------------------
// Handing back

void Ecma48Renderer::handBackCursor(Place place, std::string& out) {
  windowMoveTo(place, out);
  out += "\x1b[?25h";
  invalidate();
  shape_.reset();
}

void Ecma48Renderer::tooSmall(std::string_view message, std::string& out) {
  out += "\x1b[r\x1b[0m\x1b[?25l\x1b[2J\x1b[H";
  out += message;
  invalidate();
}

}  // namespace terminal
