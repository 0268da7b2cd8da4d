// Shows the screen model on an ECMA-48 terminal. It keeps a copy of what the
// terminal shows and sends only what differs, in as few bytes as it can:
//
//   CUP  ESC [ r ; c H   cursor position            ED   ESC [ 2 J   erase the display
//   CUF  ESC [ n C       cursor forward             EL   ESC [ K     erase to the end of the row
//   ECH  ESC [ n X       erase n cells              IND  ESC D       index: scrolls at the margin
//   SGR  ESC [ ... m     colours and blink          BEL  0x07        the beep
//   CR   0x0D        to column 1 of the row         BS   0x08        one column left (short moves)
//   DECSTBM  ESC [ t ; b r   scrolling region (rows 1 to 24 while scrolling the text area)
//   SGR 0 with ED and CUP home: the too-small message, alone on a cleared terminal
//   DECTCEM  ESC [ ? 25 h / l   cursor shown / hidden
//   DECSCUSR ESC [ n SP q   cursor shape: 3 underline, 1 block for the lower half block
//   Linux console: ESC [ ? n c   cursor shape: 2 underline, 4 lower half
//
// The terminal's modes, and what hands them back, are TerminalModes' (modes.h).
#pragma once

#include <array>
#include <optional>
#include <string>

#include "console/text_screen.h"
#include "terminal/output/pc_palette.h"
#include "terminal/profile.h"

namespace console {

class Ecma48Renderer {
 public:
  // Glyphs, colours and cursor shapes as the profile says.
  explicit Ecma48Renderer(const Profile& profile)
      : charset_(profile.charset),
        colors_(profile.colors),
        cursorShapes_(profile.cursorShapes),
        eraseInBackground_(profile.eraseInBackground) {}

  // The terminal's size; anything but 80 columns turns off the use of whole-row
  // erases and scrolls, which would reach past column 80.
  void setSize(int rows, int columns);

  // What the terminal shows is no longer known (it was resized, or someone
  // else wrote to it): the next render repaints everything.
  void invalidate();

  // Appends to out what brings the terminal to the screen as it stands;
  // `changes` are the screen's changes since the last render.
  void render(const TextScreen& screen, const TextScreen::Changes& changes, std::string& out);

  // True when the cursor's shape was changed since the terminal was last
  // handed back.
  bool shapeChanged() const { return shape_.has_value(); }

  // Appends the cursor shown at (row, column) as the program leaves the
  // terminal (after TerminalModes::handBack); what the terminal shows is then
  // no longer known.
  void handBackCursor(int row, int column, std::string& out);

  // Appends the one-line message shown instead of the screen while the
  // terminal is smaller than 80 by 25 (this many columns wide): the longest
  // wording that fits, never wrapping. What the terminal shows is then
  // unknown, so the next render repaints everything.
  void tooSmall(int columns, std::string& out);

 private:
  void clearTo(Attribute attr, std::string& out);
  void eraseRest(int column, std::string& out);
  void replayScrolls(const TextScreen::Changes& changes, std::string& out);
  // Brings a row that differs from what the terminal shows up to date.
  void renderRow(const TextScreen& screen, int row, std::string& out);
  void moveTo(int row, int column, std::string& out);
  void setAttribute(Attribute attr, std::string& out);
  void putCell(const Cell& cell, std::string& out);
  void putCells(const Cell* cells, int from, int to, std::string& out);
  void updateCursor(const TextScreen& screen, std::string& out);

  Cell& shown(int row, int column) { return shown_[(row - 1) * TextScreen::kColumns + column - 1]; }

  Charset charset_;            // of the glyphs
  ColorMode colors_;           // how the PC's colours are asked for
  CursorShapes cursorShapes_;  // how the cursor's shape is set
  bool eraseInBackground_;     // erases take the current colours; otherwise blanks are written
  std::array<Cell, TextScreen::kRows * TextScreen::kColumns> shown_{};  // what the terminal shows
  bool shownKnown_ = false;  // false: shown_ means nothing, repaint everything
  int columns_ = 80;         // the terminal's size
  int rows_ = 25;
  int row_ = 0;                       // where the terminal's cursor is; 0 when not known
  int column_ = 0;                    // 0 when not known (after column 80, say)
  std::optional<Attribute> attr_;     // the terminal's current SGR state, if known
  std::optional<bool> cursorShown_;   // whether the cursor is shown, if known
  std::optional<CursorShape> shape_;  // the shape sent last; none: the terminal's own
  bool regionSet_ = false;            // the scrolling region is rows 1 to 24
};

}  // namespace console
