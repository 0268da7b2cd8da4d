// SPDX-License-Identifier: MIT
#include "terminal/output/plain_text.h"

#include "terminal/output/glyph.h"

namespace terminal {

void appendPlainText(const TextScreen& screen, Charset charset, std::string& out) {
  auto rowEnd = [&](int row) {
    int end = TextScreen::kColumns;
    while (end > 0 && (screen.cell(row, end).code == ' ' || screen.cell(row, end).code == 0)) --end;
    return end;
  };
  int lastRow = TextScreen::kRows;
  while (lastRow > 0 && rowEnd(lastRow) == 0) --lastRow;
  if (lastRow == 0) return;
  for (int row = 1; row <= lastRow; ++row) {
    int end = rowEnd(row);
    for (int column = 1; column <= end; ++column)
      appendGlyph(screen.cell(row, column).code, charset, out);
    out += '\n';
  }
  out += '\n';
}

}  // namespace terminal
