// SPDX-License-Identifier: MIT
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

namespace terminal {

// The cells are copied into CHAR_INFO as they are: the same layout.
static_assert(sizeof(ConsoleCell) == sizeof(CHAR_INFO));
static_assert(offsetof(ConsoleCell, glyph) == offsetof(CHAR_INFO, Char));
static_assert(offsetof(ConsoleCell, attributes) == offsetof(CHAR_INFO, Attributes));

namespace {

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

void ConsoleApiOutput::setView(const View& view, std::string&) {
  view_ = view;
  invalidate();
  tooSmall_ = !view.fits;
  if (tooSmall_ && drawable() && findWindow()) {
    tooSmallCells(view.window.rows, view.window.columns, own_, tooSmallMessage(view), cells_);
    write(CellRect{0, 0, view.window.rows - 1, view.window.columns - 1});
    hideCursor();
  }
}

void ConsoleApiOutput::invalidate() {
  diff_.invalidate();
  top_.reset();
  cursorShown_.reset();
  shape_.reset();
  cursor_.reset();
}

void ConsoleApiOutput::close(const TextScreen& screen, const TextScreen::Changes& changes,
                             Place cursor, std::string&) {
  if (!drawable()) return;
  if (!tooSmall_) draw(screen, changes);
  handBack(cursor);
}

void ConsoleApiOutput::suspend(Place cursor, std::string&) {
  if (drawable()) handBack(cursor);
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
    cursor_.reset();
  }
  top_ = info.srWindow.Top;
  left_ = info.srWindow.Left;
  return true;
}

void ConsoleApiOutput::draw(const TextScreen& screen, const TextScreen::Changes& changes) {
  if (!findWindow()) return;
  // Drawn whole, the window gets every one of its cells, the border's too.
  const std::optional<CellRect> changed = diff_.changed(screen);
  const std::optional<CellRect> rect =
      !diff_.known() ? CellRect{0, 0, view_.window.rows - 1, view_.window.columns - 1}
      : changed      ? inWindow(view_, *changed)
                     : std::nullopt;
  if (rect) {
    consoleCellsOf(screen, view_, *rect, cells_);
    write(*rect);
    if (lost_) return;
  }
  diff_.given(screen);
  updateCursor(screen);
  // One bell for each refusal, and no more than the console can ring apart.
  for (unsigned bell = 0; bell < std::min(changes.beeps, 16u); ++bell) {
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
  placeCursor(view_.place(screen.cursorRow(), screen.cursorColumn()));
  const CursorShape shape = screen.cursorShape();
  if (cursorShown_ != true || shape_ != shape) {
    const CONSOLE_CURSOR_INFO info{cursorPercent(shape), TRUE};
    SetConsoleCursorInfo(output_, &info);
    cursorShown_ = true;
    shape_ = shape;
  }
}

void ConsoleApiOutput::placeCursor(Place place) {
  if (cursor_ == place) return;
  SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(left_ + place.column - 1),
                                          static_cast<SHORT>(*top_ + place.row - 1)});
  cursor_ = place;
}

void ConsoleApiOutput::hideCursor() {
  if (cursorShown_ == false) return;
  const CONSOLE_CURSOR_INFO info{cursorPercent(shape_.value_or(CursorShape::Underline)), FALSE};
  SetConsoleCursorInfo(output_, &info);
  cursorShown_ = false;
}

// The cursor where the program leaves it; its shape and visibility, and the
// colours, are the backend's to put back.
void ConsoleApiOutput::handBack(Place cursor) {
  cursor_.reset();
  if (findWindow()) placeCursor(cursor);
  invalidate();
}

}  // namespace terminal
