// SPDX-License-Identifier: MIT
// What must always hold while a line is read: of the key decoder, of one
// change the editing rules report, of the screen, of where the line is on
// the screen, of what the terminal shows of it, of the break's rows and of
// the item of an accepted line. Anything wrong ends in __builtin_trap() so
// that libFuzzer reports it with the input that did it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "console/line_editor.h"
#include "console/text_screen.h"
#include "fuzz/input.h"
#include "support/vt_screen.h"
#include "terminal/profile.h"
#include "terminal/view.h"

namespace fuzz {

// ----------------------------------------------------------------------------
// Failing

// The screen to show when a check fails; nullptr for none.
void showOnFailure(const console::TextScreen* screen);

// Prints what failed, where, and the screen, then traps.
[[noreturn]] void fail(const char* what, const char* file, int line);

#define FUZZ_CHECK(condition)                                       \
  do {                                                              \
    if (!(condition)) ::fuzz::fail(#condition, __FILE__, __LINE__); \
  } while (false)

// ----------------------------------------------------------------------------
// The key decoder

// Where the bytes of a sequence are split must not matter: one decoder is fed
// a byte at a time, another everything between two pauses at once, and both
// must give the same keys; what a decoder holds once it has no key ready is
// nothing or the start of one sequence, and a wait that runs out leaves
// nothing held.
void checkDecoderSplitting(const Setup& setup, const terminal::Profile& profile,
                           std::span<const std::uint8_t> body);

// ----------------------------------------------------------------------------
// The screen

// The 80 codes of a row.
std::string rowText(const console::TextScreen& screen, int row);

// The print position and the cursor lie on the screen.
void checkScreen(const console::TextScreen& s);

// Row 25 belongs to the key-label line alone (until the break writes there).
void checkKeyLabelRow(const console::TextScreen& s);

// ----------------------------------------------------------------------------
// What the terminal shows

// What is known of the band from one look to the next.
struct BandSeen {
  std::optional<terminal::WindowSize> window;  // at the last look
  std::optional<int> top;                      // the band's first row then, when known
};

// The terminal shows the screen where the view puts it: centred in a window
// of at least 80 by 25, with blank cells around it; in a lower window a
// band of its rows that holds every row in use and stays where it was while
// they all lie inside it (while the program ends, the print row and what
// fits above it); or, where that cannot be, the message that asks for a
// larger window. The band's cells show the screen's glyphs in its colours,
// the cursor where the screen has it (hidden when it is). endingRow is the
// print row while the program ends. Returns false when the message is shown.
bool checkShown(const console::TextScreen& s, const test::VtScreen& terminal,
                terminal::WindowSize window, const terminal::Profile& profile,
                std::optional<int> endingRow, BandSeen& seen);

// The terminal handed back as it was found: the modes that change how text
// is written off, the cursor shown in its own style, the keypad and the
// cursor keys in their normal modes; and the emulator understood every
// byte it was written.
void checkHandedBack(const test::VtScreen& terminal);

// ----------------------------------------------------------------------------
// Properties of one change

// The character keys are exactly the codes 1 to 255 without a row in the
// key table, and every literal code but 0. Checked once per process.
void checkCharacterKeys();

// What holds of every change, whatever the key: the change tells what it did.
void checkChange(const console::LineBuffer& before, const console::LineBuffer& after,
                 const console::LineBuffer::Change& change);

// Characters entered as one change: refused whole, with a beep, exactly when
// the line would pass 255 characters; otherwise in at the cursor, which
// moves past them.
void checkEntry(const console::LineBuffer& before, const console::LineBuffer& after,
                const console::LineBuffer::Change& change, std::string_view codes);

// One key that is not a character key, against its row of the key table.
void checkPress(const console::LineBuffer& before, const console::LineBuffer& after,
                const console::LineBuffer::Change& change, console::Key k);

// ----------------------------------------------------------------------------
// Where the line is on the screen

// Line index i is shown i cells after the cell where editing began, counting
// along the rows; when the text area scrolls, the line moves up with it.
struct LineOrigin {
  int row;
  int column;
  unsigned long scrolls;

  struct Place {
    int row;
    int column;
  };
  int rowNow(const console::TextScreen& s) const {
    return row - static_cast<int>(s.textAreaScrolls() - scrolls);
  }
  Place cellOf(const console::TextScreen& s, int i) const {
    const int offset = column - 1 + i;
    return {rowNow(s) + offset / console::TextScreen::kColumns,
            offset % console::TextScreen::kColumns + 1};
  }
  // The same, but an index just past column 80 stays at column 81 of its row.
  Place pendingCellOf(const console::TextScreen& s, int i) const {
    Place p = cellOf(s, i);
    if (p.column == 1 && i > 0) return {p.row - 1, console::TextScreen::kColumns + 1};
    return p;
  }
  // The line index shown at a cell, negative before the line.
  int indexAt(const console::TextScreen& s, int r, int c) const {
    return (r - rowNow(s)) * console::TextScreen::kColumns + (c - column);
  }
};

// One line being edited, watched on the screen from where it began.
class LineOnScreen {
 public:
  // Where the line begins (the print position), and the text area as it
  // was then.
  void begin(const console::TextScreen& s);

  // What always holds of the screen while a line is being edited: the line's
  // characters in its cells and spaces where it was longer, every other cell
  // of the text area as it was (moved up as the text area scrolled), the
  // print position at the cursor's cell, row 25 the key-label line's. Only
  // the rows of the line and those beside it are compared; with everyRow,
  // the whole text area.
  void check(const console::TextScreen& s, const console::LineBuffer& line, bool everyRow = false);

  const LineOrigin& origin() const { return origin_; }

 private:
  LineOrigin origin_{1, 1, 0};
  int longest_ = 0;  // the longest the line has been
  std::array<console::Cell, console::TextScreen::kTextRows * console::TextScreen::kColumns>
      before_{};  // the text area when the line began
};

// ----------------------------------------------------------------------------
// The break and the item

// "*Break*" right after the line, and "Hit any key to return to system" on
// the next row; the break's last line end follows it unless a terminating
// signal came during the wait for the key. breakColumn is where "*Break*"
// was to start, when that is known.
void checkBreakRows(const console::TextScreen& s, console::LineEnd end,
                    std::optional<int> breakColumn);

// The item of an accepted line.
void checkItem(const std::string& line);

}  // namespace fuzz
