#include "console/plain_text.h"

#include "console/cp437.h"

namespace console {

void appendPlainText(const TextScreen& screen, bool utf8, std::string& out) {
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
    for (int column = 1; column <= end; ++column) {
      std::uint8_t code = screen.cell(row, column).code;
      if (code >= 32 && code < 127) {
        out += static_cast<char>(code);
      } else if (utf8) {
        out += cp437::utf8(code);
      } else {
        out += cp437::standIn(code);
      }
    }
    out += '\n';
  }
  out += '\n';
}

}  // namespace console
