// SPDX-License-Identifier: MIT
#include "support/lower_bound.h"

#include <stdexcept>

#include "terminal/output/glyph.h"

namespace test {

using console::TextScreen;

namespace {

void appendCursorPosition(int row, int column, std::string& out) {
  out += "\x1b[";
  if (row != 1 || column != 1) out += std::to_string(row);
  if (column != 1) out += ';' + std::to_string(column);
  out += 'H';
}

// The text of a row from its first non-blank cell to its last, on the
// cursor's row up to the cursor; first is 0 for a blank row.
struct RowText {
  int first = 0;
  int last = 0;
};

RowText rowText(const TextScreen& screen, int row, int cursorRow, int cursorColumn) {
  RowText text;
  int first = 1;
  while (first <= TextScreen::kColumns && screen.cell(row, first).code == ' ') ++first;
  if (first > TextScreen::kColumns) return text;
  int last = TextScreen::kColumns;
  while (screen.cell(row, last).code == ' ') --last;
  if (row == cursorRow && first < cursorColumn && last < cursorColumn - 1) last = cursorColumn - 1;
  return {first, last};
}

std::string paint(const TextScreen& screen, const terminal::View& view, int cursorRow,
                  int cursorColumn, terminal::ColorMode mode) {
  const console::Attribute attr = screen.cell(1, 1).attr;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      if (screen.cell(row, column).attr != attr) {
        throw std::invalid_argument("the lower bound is for screens of one colour");
      }
    }
  }
  const bool border = !view.fillsWindow();
  std::string out = "\x1b[0;";
  if (border) {
    // The whole window black first; the screen's colours after it need no
    // reset.
    out += terminal::colorParameters(mode, true, 0);
    out += "m\x1b[2J\x1b[";
  }
  // One SGR, or two where one would pass the ten parameters that every
  // terminal takes (a reset, blink and two direct colours are twelve).
  if (console::blinkOf(attr)) out += "5;";
  out += terminal::colorParameters(mode, false, console::foregroundOf(attr));
  out += mode == terminal::ColorMode::Direct ? "m\x1b[" : ";";
  out += terminal::colorParameters(mode, true, console::backgroundOf(attr));
  out += 'm';
  if (!border) out += "\x1b[2J";
  int atRow = 0;  // where the terminal's cursor stands after the text
  int atColumn = 0;
  for (int row = view.top; row <= view.bottom(); ++row) {
    const RowText text = rowText(screen, row, cursorRow, cursorColumn);
    if (border) {
      const terminal::Place start = view.place(row, 1);
      appendCursorPosition(start.row, start.column, out);
      out += "\x1b[" + std::to_string(TextScreen::kColumns) + 'X';
      if (text.first > 2) out += "\x1b[" + std::to_string(text.first - 1) + 'C';
      if (text.first == 2) out += "\x1b[C";
    } else if (text.first != 0) {
      const terminal::Place start = view.place(row, text.first);
      appendCursorPosition(start.row, start.column, out);
    }
    if (text.first == 0) continue;
    for (int column = text.first; column <= text.last; ++column)
      terminal::appendGlyph(screen.cell(row, column).code, terminal::Charset::Utf8, out);
    atRow = row;
    atColumn = text.last + 1;
  }
  if (atRow != cursorRow || atColumn != cursorColumn) {
    const terminal::Place cursor = view.place(cursorRow, cursorColumn);
    appendCursorPosition(cursor.row, cursor.column, out);
  }
  return out;
}

}  // namespace

std::string lowerBoundPaint(const TextScreen& screen, int cursorRow, int cursorColumn,
                            terminal::ColorMode mode) {
  return paint(screen, terminal::View{}, cursorRow, cursorColumn, mode);
}

std::string lowerBoundPaint(const TextScreen& screen, terminal::ColorMode mode) {
  return lowerBoundPaint(screen, terminal::View{}, mode);
}

std::string lowerBoundPaint(const TextScreen& screen, const terminal::View& view,
                            terminal::ColorMode mode) {
  if (screen.cursorVisible())
    return paint(screen, view, screen.cursorRow(), screen.cursorColumn(), mode);
  return paint(screen, view, screen.row(), screen.column(), mode);
}

}  // namespace test
