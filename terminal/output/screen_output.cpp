#include "terminal/output/screen_output.h"

#include <algorithm>

#include "terminal/output/plain_text.h"

namespace console {

// ----------------------------------------------------------------------------
// An ECMA-48 terminal

void TerminalOutput::present(const TextScreen& screen, const TextScreen::Changes& changes,
                             std::string& out) {
  if (tooSmall_) return;
  if (!entered_) modes_.enter(out);
  entered_ = true;
  renderer_.render(screen, changes, out);
  if (screen.cursorVisible()) {
    cursorRow_ = screen.cursorRow();
    cursorColumn_ = screen.cursorColumn();
  }
}

bool TerminalOutput::resize(int rows, int columns, std::string& out) {
  renderer_.setSize(rows, columns);
  tooSmall_ = rows < TextScreen::kRows || columns < TextScreen::kColumns;
  if (tooSmall_) renderer_.tooSmall(columns, out);
  return !tooSmall_;
}

void TerminalOutput::close(const TextScreen& screen, const TextScreen::Changes& changes,
                           std::string& out) {
  if (!tooSmall_) renderer_.render(screen, changes, out);
  handBack(screen.row(), std::min(screen.column(), TextScreen::kColumns), out);
}

void TerminalOutput::suspend(std::string& out) { handBack(cursorRow_, cursorColumn_, out); }

void TerminalOutput::handBack(int row, int column, std::string& out) {
  modes_.handBack(renderer_.shapeChanged(), out);
  renderer_.handBackCursor(row, column, out);
  entered_ = false;
}

// ----------------------------------------------------------------------------
// Plain text

void PlainTextOutput::lineStarting(const TextScreen& screen, std::string& out) {
  lastText_.clear();
  appendPlainText(screen, charset_, lastText_);
  out += lastText_;
}

void PlainTextOutput::close(const TextScreen& screen, const TextScreen::Changes&,
                            std::string& out) {
  std::string last;
  appendPlainText(screen, charset_, last);
  if (last != lastText_) out += last;
}

}  // namespace console
