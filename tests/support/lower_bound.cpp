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

}  // namespace

std::string lowerBoundPaint(const TextScreen& screen, int cursorRow, int cursorColumn,
                            console::ColorMode mode) {
  const console::Attribute attr = screen.cell(1, 1).attr;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      if (screen.cell(row, column).attr != attr) {
        throw std::invalid_argument("the lower bound is for screens of one colour");
      }
    }
  }
  // One SGR, or two where one would pass the ten parameters that every
  // terminal takes (a reset, blink and two direct colours are twelve).
  std::string out = "\x1b[0;";
  if (console::blinkOf(attr)) out += "5;";
  console::appendColorParameters(mode, false, console::foregroundOf(attr), out);
  out += mode == console::ColorMode::Direct ? "m\x1b[" : ";";
  console::appendColorParameters(mode, true, console::backgroundOf(attr), out);
  out += 'm';
  out += "\x1b[2J";
  int atRow = 0;  // where the terminal's cursor stands after the text
  int atColumn = 0;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    int first = 1;
    while (first <= TextScreen::kColumns && screen.cell(row, first).code == ' ') ++first;
    if (first > TextScreen::kColumns) continue;
    int last = TextScreen::kColumns;
    while (screen.cell(row, last).code == ' ') --last;
    if (row == cursorRow && first < cursorColumn && last < cursorColumn - 1)
      last = cursorColumn - 1;
    appendCursorPosition(row, first, out);
    for (int column = first; column <= last; ++column)
      console::appendGlyph(screen.cell(row, column).code, console::Charset::Utf8, out);
    atRow = row;
    atColumn = last + 1;
  }
  if (atRow != cursorRow || atColumn != cursorColumn)
    appendCursorPosition(cursorRow, cursorColumn, out);
  return out;
}

std::string lowerBoundPaint(const TextScreen& screen, console::ColorMode mode) {
  if (screen.cursorVisible())
    return lowerBoundPaint(screen, screen.cursorRow(), screen.cursorColumn(), mode);
  return lowerBoundPaint(screen, screen.row(), screen.column(), mode);
}

}  // namespace test
