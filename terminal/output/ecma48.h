// SPDX-License-Identifier: MIT
// Shows the screen model on an ECMA-48 terminal. It keeps a copy of what the
// terminal shows and sends only what differs, in as few bytes as it can:
//
//   CUP  ESC [ r ; c H   cursor position            ED   ESC [ 2 J   erase the display
//   CUF  ESC [ n C       cursor forward             EL   ESC [ K     erase to the end of the row
//   ECH  ESC [ n X       erase n cells              IND  ESC D       index: scrolls at the margin
//   SGR  ESC [ ... m     colours and blink          BEL  0x07        the beep
//   CR   0x0D        to column 1 of the row         BS   0x08        one column left (short moves)
//   RI   ESC M       reverse index: scrolls down at the top margin (the band moving up)
//   DECSTBM  ESC [ t ; b r   scrolling region (the rows of the text area shown, while
//                            scrolling it; the whole band while moving it)
//   SGR 0 with ED and CUP home: the too-small message, alone on a cleared terminal
//   DECTCEM  ESC [ ? 25 h / l   cursor shown / hidden
//   DECSCUSR ESC [ n SP q   cursor shape: 3 underline, 1 block for the lower half block
//   Linux console: ESC [ ? n c   cursor shape: 2 underline, 4 lower half
//
// The screen stands in the window where the view puts it (view.h): screen
// rows and columns are turned into the window's only where a position is
// written. The terminal's modes, and what hands them back, are
// TerminalModes' (modes.h).
#pragma once

#include <array>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/cp437.h"
#include "terminal/output/ecma48_bytes.h"
#include "terminal/output/pc_palette.h"
#include "terminal/port.h"
#include "terminal/profile.h"
#include "terminal/view.h"

namespace terminal {

class Ecma48Renderer {
 public:
  // Glyphs, colours and cursor shapes as the profile says.
  explicit Ecma48Renderer(const Profile& profile)
      : glyphs_(&glyphBytes(profile.charset)),
        colors_(profile.colors),
        cursorShapes_(profile.cursorShapes),
        eraseInBackground_(profile.eraseInBackground) {}

  // Where the screen stands in the window from the next render on. A window
  // of another size, or the screen elsewhere in it, is painted afresh; a band
  // that only moved is scrolled. A window wider than 80 columns turns off the
  // use of whole-row erases and scrolls, which would reach into the border.
  void setView(const View& view);

  // What the terminal shows is no longer known (it was resized, or someone
  // else wrote to it): the next render repaints everything.
  void invalidate();

  // Appends to out what brings the terminal to the screen as it stands;
  // `changes` are the screen's changes since the last render.
  void render(const TextScreen& screen, const TextScreen::Changes& changes, std::string& out);

  // True when the cursor's shape was changed since the terminal was last
  // handed back.
  bool shapeChanged() const { return shape_.has_value(); }

  // Appends the cursor shown at `place` in the window as the program leaves
  // the terminal (after TerminalModes::handBack); what the terminal shows is
  // then no longer known.
  void handBackCursor(Place place, std::string& out);

  // Appends `message` alone on a cleared window, in the terminal's own
  // colours, instead of the screen. What the terminal shows is then unknown,
  // so the next render repaints everything.
  void tooSmall(std::string_view message, std::string& out);

  // The blank cells around the screen: the PC's border colour, black.
  static constexpr Attribute kBorder = makeAttribute(7, 0, false);

 private:
  void clearTo(Attribute attr, Bytes& out);
  void paintBorder(Bytes& out);
  void eraseRest(int column, Bytes& out);
  void replayScrolls(const TextScreen::Changes& changes, Bytes& out);
  void moveBand(const TextScreen& screen, Bytes& out);
  void setRegion(int top, int bottom, Bytes& out);
  void windowMoveTo(Place place, Bytes& out);
  // Brings a row that differs from what the terminal shows up to date.
  void renderRow(const TextScreen& screen, int row, Bytes& out);
  void moveTo(int row, int column, Bytes& out);
  void setAttribute(Attribute attr, Bytes& out) {
    if (attr_ != attr) changeAttribute(attr, out);
  }
  void changeAttribute(Attribute attr, Bytes& out);
  void putCell(const Cell& cell, Bytes& out);
  void putCells(const Cell* cells, int row, int from, int to, Bytes& out);
  void updateCursor(const TextScreen& screen, Bytes& out);

  Cell& shown(int row, int column) {
    return std::launder(
        reinterpret_cast<Cell*>(shown_))[(row - 1) * TextScreen::kColumns + column - 1];
  }

  const std::array<GlyphBytes, 256>* glyphs_;  // in the terminal's charset
  ColorMode colors_;                           // how the PC's colours are asked for
  CursorShapes cursorShapes_;                  // how the cursor's shape is set
  bool eraseInBackground_;  // erases take the current colours; otherwise blanks are written
  // What the terminal shows, row by row. The cells are all written (clearTo)
  // before any is read, so their storage is left as it comes instead of
  // made 2,000 default cells with every renderer.
  alignas(Cell) unsigned char shown_[sizeof(Cell) * TextScreen::kRows * TextScreen::kColumns];
  bool shownKnown_ = false;  // false: shown_ means nothing, repaint everything
  // The rows whose cells shown_ may not have as the screen has them (bit
  // r - 1 for row r): rows written since, and rows the band has not shown.
  std::uint32_t stale_ = kAllRows;
  static constexpr std::uint32_t kAllRows = (std::uint32_t{1} << TextScreen::kRows) - 1;
  View view_;         // where the screen is to stand
  int shownTop_ = 1;  // the screen row on the band's first row, as the terminal shows it
  int row_ = 0;       // where the terminal's cursor is, on the screen; 0 when
  int column_ = 0;    // not known (after column 80, say)
  std::optional<Attribute> attr_;     // the terminal's current SGR state, if known
  std::optional<bool> cursorShown_;   // whether the cursor is shown, if known
  std::optional<CursorShape> shape_;  // the shape sent last; none: the terminal's own
  int regionTop_ = 0;                 // the scrolling region, window rows; 0 when not known
  int regionBottom_ = 0;
  bool borderShown_ = false;  // the cells around the screen are black
  Bytes bytes_;               // where each update is put together
};

}  // namespace terminal
