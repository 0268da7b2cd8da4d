// Shows the screen model on an ECMA-48 terminal. It keeps a copy of what the
// terminal shows and sends only what differs, in as few bytes as it can:
//
//   CUP  ESC [ r ; c H   cursor position            ED   ESC [ 2 J   erase the display
//   CUF  ESC [ n C       cursor forward             EL   ESC [ K     erase to the end of the row
//   ECH  ESC [ n X       erase n cells              IND  ESC D       index (scrolls at the bottom margin)
//   SGR  ESC [ ... m     colours and blink          BEL  0x07        the beep
//   CR   0x0D        to column 1 of the row         BS   0x08        one column left (a short move back)
//   DECSTBM  ESC [ t ; b r   scrolling region (rows 1 to 24 while scrolling the text area)
//   SGR 0 with ED and CUP home: the too-small message, alone on a cleared terminal
//   DECTCEM  ESC [ ? 25 h / l   cursor shown / hidden
//   DECSCUSR ESC [ n SP q   cursor shape: 3 underline, 1 block for the lower half block, 0 default
//   Linux console: ESC [ ? n c   cursor shape: 2 underline, 4 lower half, 0 default
#pragma once

#include <array>
#include <string>

#include "console/text_screen.h"

namespace console {

class Ecma48Renderer {
 public:
  struct Options {
    bool utf8 = true;           // glyphs as UTF-8; otherwise ASCII stand-ins
    bool linuxConsole = false;  // the Linux console's own cursor-shape sequence
  };
  explicit Ecma48Renderer(Options options) : options_(options) {}

  // The terminal's size; anything but 80 columns turns off the use of whole-row
  // erases and scrolls, which would reach past column 80.
  void setSize(int rows, int columns);

  // What the terminal shows is no longer known (it was resized, or someone
  // else wrote to it): the next render repaints everything.
  void invalidate();

  // Appends to out what brings the terminal to the screen as it stands;
  // `changes` are the screen's changes since the last render.
  void render(const TextScreen& screen, const TextScreen::Changes& changes, std::string& out);

  // Appends what hands the terminal back: the full scrolling region, default
  // colours, the terminal's own cursor shape, the cursor shown at (row, column).
  void leave(int row, int column, std::string& out);

  // What hands the terminal back when the program is ended from outside,
  // wherever the cursor is: as leave(), then the cursor to the start of the
  // bottom row's next line. Written by a signal handler, so prepared here.
  std::string restoreSequence() const;

  // Appends the one-line message shown instead of the screen while the
  // terminal is smaller than 80 by 25 (this many columns wide): the longest
  // wording that fits, never wrapping. What the terminal shows is then
  // unknown, so the next render repaints everything.
  void tooSmall(int columns, std::string& out);

 private:
  void clearTo(Attribute attr, std::string& out);
  void replayScrolls(const TextScreen::Changes& changes, std::string& out);
  // Brings a row that differs from what the terminal shows up to date.
  void renderRow(const TextScreen& screen, int row, std::string& out);
  void moveTo(int row, int column, std::string& out);
  void setAttribute(Attribute attr, std::string& out);
  void putCell(const Cell& cell, std::string& out);
  void putCells(const Cell* cells, int from, int to, std::string& out);
  void updateCursor(const TextScreen& screen, std::string& out);

  Cell& shown(int row, int column) { return shown_[(row - 1) * TextScreen::kColumns + column - 1]; }

  Options options_;
  std::array<Cell, TextScreen::kRows * TextScreen::kColumns> shown_{};  // what the terminal shows
  bool shownKnown_ = false;      // false: shown_ means nothing, repaint everything
  int columns_ = 80;             // the terminal's size
  int rows_ = 25;
  int row_ = 0;                  // where the terminal's cursor is; 0 when not known
  int column_ = 0;               // 0 when not known (after column 80, say)
  int attr_ = -1;                // the terminal's current SGR state; -1 when not known
  int cursorShown_ = -1;         // 1 shown, 0 hidden, -1 not known
  int shape_ = -1;               // CursorShape sent last; -1 the terminal's own
  bool regionSet_ = false;       // the scrolling region is rows 1 to 24
};

}  // namespace console
