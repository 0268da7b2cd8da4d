// SPDX-License-Identifier: MIT
// The fewest ECMA-48 bytes that paint a screen of one colour on a terminal
// whose state is not known: one colour set, one erase of the display, and for
// every row that holds text one absolute cursor position followed by the
// row's text from its first non-blank character to its last. On the cursor's
// row the text runs on up to the cursor (a prompt's trailing blank), so that
// the cursor ends where the screen wants it without a further move.
//
// In a window that the screen does not fill (wider than 80 columns, or
// taller than 25 rows) the erase makes the whole window the border's black;
// then every row of the screen it shows needs its own cursor position and an
// erase of its 80 cells in the screen's colours (ECH, which leaves the
// cursor where it is), a row with text a move right to its first character
// (CUF) where that is not in column 1, then the text.
#pragma once

#include <string>

#include "console/text_screen.h"
#include "terminal/output/pc_palette.h"
#include "terminal/view.h"

namespace test {

// The bytes themselves; their count is the bound. The cursor is at (row,
// column). Every cell must carry the attribute of the first one. The colour
// is asked for as `mode` says.
std::string lowerBoundPaint(const console::TextScreen& screen, int cursorRow, int cursorColumn,
                            terminal::ColorMode mode = terminal::ColorMode::Ansi16);

// The bound for a screen as it is shown: the cursor where the screen puts it.
std::string lowerBoundPaint(const console::TextScreen& screen,
                            terminal::ColorMode mode = terminal::ColorMode::Ansi16);

// The bound for a screen as it is shown in a window, the rows and places
// `view` gives it.
std::string lowerBoundPaint(const console::TextScreen& screen, const terminal::View& view,
                            terminal::ColorMode mode = terminal::ColorMode::Ansi16);

}  // namespace test
