// The fewest ECMA-48 bytes that paint a screen of one colour on a terminal
// whose state is not known: one colour set, one erase of the display, and for
// every row that holds text one absolute cursor position followed by the
// row's text from its first non-blank character to its last. On the cursor's
// row the text runs on up to the cursor (a prompt's trailing blank), so that
// the cursor ends where the screen wants it without a further move.
#pragma once

#include <string>

#include "console/text_screen.h"
#include "terminal/output/pc_palette.h"

namespace test {

// The bytes themselves; their count is the bound. The cursor is at (row,
// column). Every cell must carry the attribute of the first one. The colour
// is asked for as `mode` says.
std::string lowerBoundPaint(const console::TextScreen& screen, int cursorRow, int cursorColumn,
                            console::ColorMode mode = console::ColorMode::Ansi16);

// The bound for a screen as it is shown: the cursor where the screen puts it.
std::string lowerBoundPaint(const console::TextScreen& screen,
                            console::ColorMode mode = console::ColorMode::Ansi16);

}  // namespace test
