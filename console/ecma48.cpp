#include "console/ecma48.h"

#include <algorithm>
#include <charconv>

#include "console/cp437.h"

namespace console {

namespace {

constexpr int kColumns = TextScreen::kColumns;
constexpr int kRows = TextScreen::kRows;
constexpr int kTextRows = TextScreen::kTextRows;

// PC colour numbers are not the terminal's: PC 1 is blue where ECMA-48's 1
// is red, PC 3 cyan where 3 is yellow, and so on.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void appendNumber(int n, std::string& out) {
  char digits[12];
  auto result = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, result.ptr);
}

void appendParameter(int n, bool& first, std::string& out) {
  if (!first) out += ';';
  first = false;
  appendNumber(n, out);
}

int foregroundCode(int colour) {
  return colour < 8 ? 30 + kAnsiColour[colour] : 90 + kAnsiColour[colour - 8];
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
  attr_ = -1;
  cursorShown_ = -1;
  regionSet_ = false;
}

// ----------------------------------------------------------------------------
// Attributes and the cursor

void Ecma48Renderer::setAttribute(Attribute attr, std::string& out) {
  if (attr_ == attr) return;
  out += "\x1b[";
  bool first = true;
  bool known = attr_ >= 0;
  Attribute old = known ? static_cast<Attribute>(attr_) : 0;
  if (!known) appendParameter(0, first, out);
  if (!known ? blinkOf(attr) : blinkOf(old) != blinkOf(attr)) {
    appendParameter(blinkOf(attr) ? 5 : 25, first, out);
  }
  if (!known || foregroundOf(old) != foregroundOf(attr)) {
    appendParameter(foregroundCode(foregroundOf(attr)), first, out);
  }
  if (!known || backgroundOf(old) != backgroundOf(attr)) {
    appendParameter(40 + kAnsiColour[backgroundOf(attr)], first, out);
  }
  out += 'm';
  attr_ = attr;
}

void Ecma48Renderer::moveTo(int row, int column, std::string& out) {
  if (row == row_ && column == column_) return;
  if (row == row_ && column_ != 0 && column == 1) {
    out += '\r';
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
  if (cell.code >= 32 && cell.code < 127) {
    out += static_cast<char>(cell.code);
  } else if (options_.utf8) {
    out += cp437::utf8(cell.code);
  } else {
    out += cp437::standIn(cell.code);
  }
  shown(row_, column_) = cell;
  // After column 80 the terminal waits to wrap; where it then stands is
  // better not assumed.
  column_ = column_ < kColumns ? column_ + 1 : 0;
}

void Ecma48Renderer::updateCursor(const TextScreen& screen, std::string& out) {
  if (!screen.cursorVisible()) {
    if (cursorShown_ != 0) out += "\x1b[?25l";
    cursorShown_ = 0;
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
  int shape = static_cast<int>(screen.cursorShape());
  if (shape_ != shape) {
    bool underline = screen.cursorShape() == CursorShape::Underline;
    if (options_.linuxConsole) {
      out += underline ? "\x1b[?2c" : "\x1b[?4c";
    } else {
      out += underline ? "\x1b[3 q" : "\x1b[1 q";
    }
    shape_ = shape;
  }
  if (cursorShown_ != 1) out += "\x1b[?25h";
  cursorShown_ = 1;
}

// ----------------------------------------------------------------------------
// Clearing and scrolling

void Ecma48Renderer::clearTo(Attribute attr, std::string& out) {
  if (columns_ == kColumns && rows_ == kRows) {
    setAttribute(attr, out);
    out += "\x1b[2J";
  } else {
    // On a larger terminal only the 80 by 25 screen takes the colours; the
    // rest is erased in the terminal's own.
    out += "\x1b[0m\x1b[2J";
    attr_ = -1;
    for (int row = 1; row <= kRows; ++row) {
      moveTo(row, 1, out);
      setAttribute(attr, out);
      out += "\x1b[80X";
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
    out += "\x1b" "D";
    std::copy(shown_.begin() + kColumns, shown_.begin() + last * kColumns, shown_.begin());
    std::fill_n(shown_.begin() + (last - 1) * kColumns, kColumns, Cell{' ', scroll.blank});
  }
}

// ----------------------------------------------------------------------------
// Rows

void Ecma48Renderer::renderRow(const TextScreen& screen, int row, std::string& out) {
  int first = 1;
  while (first <= kColumns && shown(row, first) == screen.cell(row, first)) ++first;
  if (first > kColumns) return;
  int last = kColumns;
  while (shown(row, last) == screen.cell(row, last)) --last;

  // A blank run to the end of the row goes out as one erase.
  int blankFrom = kColumns + 1;
  Attribute blankAttr = screen.cell(row, kColumns).attr;
  while (blankFrom > first && screen.cell(row, blankFrom - 1) == Cell{' ', blankAttr}) --blankFrom;
  bool erase = last - blankFrom + 1 > 4;
  int end = erase ? blankFrom - 1 : last;

  for (int column = first; column <= end;) {
    if (shown(row, column) == screen.cell(row, column)) {
      int gap = column;
      while (gap <= end && shown(row, gap) == screen.cell(row, gap)) ++gap;
      if (gap - column > 4) {
        column = gap;
        continue;
      }
    }
    moveTo(row, column, out);
    putCell(screen.cell(row, column), out);
    ++column;
  }
  if (erase) {
    moveTo(row, blankFrom, out);
    setAttribute(blankAttr, out);
    if (columns_ == kColumns) {
      out += "\x1b[K";
    } else {
      out += "\x1b[";
      appendNumber(kColumns + 1 - blankFrom, out);
      out += 'X';
    }
    std::fill(&shown(row, blankFrom), &shown(row, kColumns) + 1, Cell{' ', blankAttr});
  }
}

void Ecma48Renderer::render(TextScreen& screen, std::string& out) {
  const TextScreen::Changes& changes = screen.changes();
  if (!shownKnown_) {
    clearTo(changes.cleared ? changes.clearedWith : screen.cell(1, 1).attr, out);
  } else if (changes.cleared) {
    clearTo(changes.clearedWith, out);
  } else {
    replayScrolls(changes, out);
  }
  for (int row = 1; row <= kRows; ++row) renderRow(screen, row, out);
  updateCursor(screen, out);
  if (changes.beeps > 0) out += '\a';
  screen.forgetChanges();
}

void Ecma48Renderer::leave(int row, int column, std::string& out) {
  out += "\x1b[r\x1b[0m";
  if (shape_ >= 0) out += options_.linuxConsole ? "\x1b[?0c" : "\x1b[0 q";
  row_ = column_ = 0;
  moveTo(row, column, out);
  out += "\x1b[?25h";
  invalidate();
  shape_ = -1;
}

}  // namespace console
