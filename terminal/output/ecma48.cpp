#include "terminal/output/ecma48.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "terminal/output/ecma48_bytes.h"
#include "terminal/output/glyph.h"

namespace console {

namespace {

constexpr int kColumns = TextScreen::kColumns;
constexpr int kRows = TextScreen::kRows;
constexpr int kTextRows = TextScreen::kTextRows;
constexpr std::size_t kUpdateReserve = 4096;
// The most parameters of one SGR that every terminal takes.
constexpr int kMaxSgrParameters = 10;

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

// The first and the last column (1 to 80) where two rows that differ differ.
int firstDifference(const Cell* a, const Cell* b) {
  int i = 0;
  while (fourCells(a + i) == fourCells(b + i)) i += 4;
  while (a[i] == b[i]) ++i;
  return i + 1;
}

int lastDifference(const Cell* a, const Cell* b) {
  int end = kColumns;
  while (fourCells(a + end - 4) == fourCells(b + end - 4)) end -= 4;
  while (a[end - 1] == b[end - 1]) --end;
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

void Ecma48Renderer::setSize(int rows, int columns) {
  if (rows != rows_ || columns != columns_) invalidate();
  rows_ = rows;
  columns_ = columns;
}

void Ecma48Renderer::invalidate() {
  shownKnown_ = false;
  row_ = column_ = 0;
  attr_.reset();
  cursorShown_.reset();
  regionSet_ = false;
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

void Ecma48Renderer::moveTo(int row, int column, std::string& out) {
  if (row == row_ && column == column_) return;
  if (row == row_ && column_ != 0 && column == 1) {
    out += '\r';
  } else if (row == row_ && column_ != 0 && column < column_ && column_ - column <= 3) {
    out.append(static_cast<std::size_t>(column_ - column), '\b');
  } else if (row == row_ && column_ != 0 && column > column_ && column - column_ < 10) {
    out += "\x1b[";
    if (column - column_ > 1) appendNumber(column - column_, out);
    out += 'C';
  } else {
    out += "\x1b[";
    if (row != 1 || column != 1) appendNumber(row, out);
    if (column != 1) {
      out += ';';
      appendNumber(column, out);
    }
    out += 'H';
  }
  row_ = row;
  column_ = column;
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
  } else if (columns_ == kColumns) {
    out += "\x1b[K";
  } else {
    out += "\x1b[";
    appendNumber(kColumns + 1 - column, out);
    out += 'X';
  }
}

void Ecma48Renderer::clearTo(Attribute attr, std::string& out) {
  if (columns_ == kColumns && rows_ == kRows && eraseInBackground_) {
    setAttribute(attr, out);
    out += "\x1b[2J";
  } else {
    // On a larger terminal only the 80 by 25 screen takes the colours; the
    // rest is erased in the terminal's own.
    out += "\x1b[0m\x1b[2J";
    attr_.reset();
    for (int row = 1; row <= kRows; ++row) {
      moveTo(row, 1, out);
      setAttribute(attr, out);
      eraseRest(1, out);
    }
  }
  shown_.fill(Cell{' ', attr});
  shownKnown_ = true;
}

void Ecma48Renderer::replayScrolls(const TextScreen::Changes& changes, std::string& out) {
  if (columns_ != kColumns || changes.scrollCount == 0 || changes.scrollCount > kTextRows) return;
  for (int i = 0; i < changes.scrollCount; ++i) {
    const TextScreen::Scroll& scroll = changes.scrolls[i];
    int last = scroll.wholeScreen ? kRows : kTextRows;
    if (scroll.wholeScreen) {
      out += "\x1b[1;25r";
      regionSet_ = false;
      row_ = column_ = 0;
    } else if (!regionSet_) {
      out += "\x1b[1;24r";
      regionSet_ = true;
      row_ = column_ = 0;
    }
    moveTo(last, 1, out);
    setAttribute(scroll.blank, out);
    // Not every terminal gives the row that comes in the current colours
    // (kitty leaves it in its own), so it is erased in them as well. Scrolls
    // are replayed only 80 columns wide, where the erase ends with the row.
    out += "\033D";
    eraseRest(1, out);
    std::copy(shown_.begin() + kColumns, shown_.begin() + last * kColumns, shown_.begin());
    std::fill_n(shown_.begin() + (last - 1) * kColumns, kColumns, Cell{' ', scroll.blank});
  }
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
  if (!shownKnown_) {
    clearTo(changes.cleared ? changes.clearedWith : screen.cell(1, 1).attr, out);
  } else if (changes.cleared) {
    clearTo(changes.clearedWith, out);
  } else {
    replayScrolls(changes, out);
  }
  for (int row = 1; row <= kRows; ++row) {
    // Most rows of most updates are as shown: one comparison settles them.
    if (std::memcmp(&screen.cell(row, 1), &shown(row, 1), sizeof(Cell) * kColumns) != 0) {
      renderRow(screen, row, out);
    }
  }
  updateCursor(screen, out);
  if (changes.beeps > 0) out += '\a';
}

// ----------------------------------------------------------------------------
// Handing back

void Ecma48Renderer::handBackCursor(int row, int column, std::string& out) {
  row_ = column_ = 0;
  moveTo(row, column, out);
  out += "\x1b[?25h";
  invalidate();
  shape_.reset();
}

namespace {

// Shown alone on the first row while the terminal is below 80 by 25.
constexpr std::string_view kTooSmall[] = {
    "Please make the terminal at least 80 columns by 25 rows.",
    "Please make the terminal at least 80x25.",
    "Needs 80x25.",
};

}  // namespace

void Ecma48Renderer::tooSmall(int columns, std::string& out) {
  std::string_view message = kTooSmall[std::size(kTooSmall) - 1];
  for (std::string_view m : kTooSmall) {
    if (m.size() <= static_cast<std::size_t>(columns)) {
      message = m;
      break;
    }
  }
  out += "\x1b[r\x1b[0m\x1b[?25l\x1b[2J\x1b[H";
  out += message.substr(0, static_cast<std::size_t>(std::max(columns, 0)));
  invalidate();
}

}  // namespace console
