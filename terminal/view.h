// SPDX-License-Identifier: MIT
// Where the 80 by 25 screen stands in the window the user has. The model
// never changes for the window; only what of it is shown, and where:
//
// - A window of at least 80 by 25 shows the whole screen, centred (the
//   offsets rounded down), the cells around it black like a PC monitor's
//   border around its picture.
// - A window of fewer than 25 rows shows a band of consecutive rows, 80
//   columns wide and centred across. The band starts at rows 1 to H and
//   stays where it is while every row in use lies inside it, so that a
//   screen never jumps while the user types; when a row in use falls outside
//   it, it moves the least distance that brings them all in.
// - Where the rows in use do not fit, or the window is narrower than 80
//   columns, a one-line message asks for a larger window instead, and keys
//   wait until it comes. While the program ends (the break waits for its
//   last key) the band holds the print row and as much above it as fits.
//
// Pure: the session decides the view, the outputs draw it.
#pragma once

#include <optional>
#include <string>

#include "terminal/port.h"

namespace terminal {

// A window's size in cells.
struct WindowSize {
  int rows = TextScreen::kRows;
  int columns = TextScreen::kColumns;

  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// A place in the window, counted from 1.
struct Place {
  int row = 1;
  int column = 1;

  friend bool operator==(const Place&, const Place&) = default;
};

// The rows of the screen that must be seen: those holding a character other
// than a blank, the cursor's row while it is shown, row 25 while the key
// labels are on. first is 0 when there are none.
struct RowsInUse {
  int first = 0;
  int last = 0;

  bool empty() const { return first == 0; }
  int count() const { return empty() ? 0 : last - first + 1; }
  friend bool operator==(const RowsInUse&, const RowsInUse&) = default;
};

RowsInUse rowsInUse(const TextScreen& screen);

struct View {
  WindowSize window;
  bool fits = true;              // false: the message is shown instead of the screen
  int top = 1;                   // the screen row on the band's first row
  int rows = TextScreen::kRows;  // how many screen rows the band shows
  int rowOffset = 0;             // window rows above the band
  int columnOffset = 0;          // window columns left of the screen
  int neededRows = 0;            // when it does not fit: the rows the screen needs

  int bottom() const { return top + rows - 1; }
  bool shows(int row) const { return fits && row >= top && row <= bottom(); }
  // The window is exactly the band: no border anywhere.
  bool fillsWindow() const {
    return rowOffset == 0 && columnOffset == 0 && rows == window.rows &&
           window.columns == TextScreen::kColumns;
  }
  // Where screen cell (row, column) of the band stands in the window.
  Place place(int row, int column) const {
    return {row - top + 1 + rowOffset, column + columnOffset};
  }
  friend bool operator==(const View&, const View&) = default;
};

// The view of a screen whose rows in use are `used` in `window`; `top` is
// where the band stood before (1 at the start), `endingRow` the print row
// while the program ends.
View viewFor(WindowSize window, RowsInUse used, std::optional<int> endingRow, int top);

// The message shown instead of the screen: the longest wording that fits in
// the window's columns, cut to them when none does.
std::string tooSmallMessage(const View& view);

// Where the cursor is left when the terminal is handed back, for the print
// position (row, column 1 to 81). Leaving the program, in a window with room
// around the screen, the cursor goes to the window's first cell, so that the
// shell's prompt does not start in the middle of it; otherwise it stays where
// the position is shown, inside the window.
Place handBackPlace(const View& view, int row, int column, bool leaving);

}  // namespace terminal
