#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "terminal/windows/console_output.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace console {

// The cells are copied into CHAR_INFO as they are: the same layout.
static_assert(sizeof(ConsoleCell) == sizeof(CHAR_INFO));
static_assert(offsetof(ConsoleCell, glyph) == offsetof(CHAR_INFO, Char));
static_assert(offsetof(ConsoleCell, attributes) == offsetof(CHAR_INFO, Attributes));

namespace {

constexpr int kRows = TextScreen::kRows;
constexpr int kColumns = TextScreen::kColumns;

DWORD cursorPercent(CursorShape shape) {
  return shape == CursorShape::Underline ? ConsoleApiOutput::kUnderlinePercent
                                         : ConsoleApiOutput::kLowerHalfPercent;
}

}  // namespace

void ConsoleApiOutput::present(const TextScreen& screen, const TextScreen::Changes& changes,
                               std::string&) {
  if (tooSmall_ || !drawable()) return;
  draw(screen, changes);
}

bool ConsoleApiOutput::resize(int rows, int columns, std::string&) {
  rows_ = rows;
  columns_ = columns;
  invalidate();
  tooSmall_ = rows < kRows || columns < kColumns;
  if (tooSmall_ && drawable() && rows > 0 && columns > 0 && findWindow()) {
    tooSmallCells(rows, columns, own_, cells_);
    write(CellRect{0, 0, rows - 1, columns - 1});
    hideCursor();
  }
  return !tooSmall_;
}

void ConsoleApiOutput::invalidate() {
  diff_.invalidate();
  top_.reset();
  cursorShown_.reset();
  shape_.reset();
  cursorRow_.reset();
}

void ConsoleApiOutput::close(const TextScreen& screen, const TextScreen::Changes& changes,
                             std::string&) {
  if (!drawable()) return;
  if (!tooSmall_) draw(screen, changes);
  handBack(screen.row(), std::min(screen.column(), kColumns));
}

void ConsoleApiOutput::suspend(std::string&) {
  if (drawable()) handBack(shownRow_, shownColumn_);
}

// Where the window stands in the screen buffer. A window that moved (the
// user scrolled it) shows cells nobody knows: everything is drawn again.
bool ConsoleApiOutput::findWindow() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(output_, &info)) {
    lost_ = true;  // the console is gone
    return false;
  }
  if (top_ && (*top_ != info.srWindow.Top || left_ != info.srWindow.Left)) {
    diff_.invalidate();
    cursorRow_.reset();
  }
  top_ = info.srWindow.Top;
  left_ = info.srWindow.Left;
  return true;
}

void ConsoleApiOutput::draw(const TextScreen& screen, const TextScreen::Changes& changes) {
  if (!findWindow()) return;
  // Drawn whole, the window gets every one of its cells: those beyond the
  // screen in the console's own colours.
  const std::optional<CellRect> rect =
      diff_.known() ? diff_.changed(screen)
                    : CellRect{0, 0, std::max(rows_, kRows) - 1, std::max(columns_, kColumns) - 1};
  if (rect) {
    consoleCellsOf(screen, *rect, own_, cells_);
    write(*rect);
    if (lost_) return;
    diff_.given(screen);
  }
  updateCursor(screen);
  if (changes.beeps > 0) {
    DWORD written = 0;
    WriteConsoleW(output_, L"\a", 1, &written, nullptr);
  }
}

// One call for the rectangle, at its place in the window.
void ConsoleApiOutput::write(const CellRect& rect) {
  std::vector<CHAR_INFO> cells(cells_.size());
  std::memcpy(cells.data(), cells_.data(), cells_.size() * sizeof(CHAR_INFO));
  SMALL_RECT region{static_cast<SHORT>(left_ + rect.left), static_cast<SHORT>(*top_ + rect.top),
                    static_cast<SHORT>(left_ + rect.right),
                    static_cast<SHORT>(*top_ + rect.bottom)};
  if (!WriteConsoleOutputW(
          output_, cells.data(),
          COORD{static_cast<SHORT>(rect.columns()), static_cast<SHORT>(rect.rows())}, COORD{0, 0},
          &region)) {
    lost_ = true;
  }
}

void ConsoleApiOutput::updateCursor(const TextScreen& screen) {
  if (!screen.cursorVisible()) {
    hideCursor();
    return;
  }
  const int row = screen.cursorRow();
  const int column = screen.cursorColumn();
  if (cursorRow_ != row || cursorColumn_ != column) {
    SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(left_ + column - 1),
                                            static_cast<SHORT>(*top_ + row - 1)});
    cursorRow_ = row;
    cursorColumn_ = column;
  }
  const CursorShape shape = screen.cursorShape();
  if (cursorShown_ != true || shape_ != shape) {
    const CONSOLE_CURSOR_INFO info{cursorPercent(shape), TRUE};
    SetConsoleCursorInfo(output_, &info);
    cursorShown_ = true;
    shape_ = shape;
  }
  shownRow_ = row;
  shownColumn_ = column;
}

void ConsoleApiOutput::hideCursor() {
  if (cursorShown_ == false) return;
  const CONSOLE_CURSOR_INFO info{cursorPercent(shape_.value_or(CursorShape::Underline)), FALSE};
  SetConsoleCursorInfo(output_, &info);
  cursorShown_ = false;
}

// The cursor where the program leaves it; its shape and visibility, and the
// colours, are the backend's to put back.
void ConsoleApiOutput::handBack(int row, int column) {
  if (findWindow()) {
    SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(left_ + column - 1),
                                            static_cast<SHORT>(*top_ + row - 1)});
  }
  invalidate();
}

}  // namespace console
