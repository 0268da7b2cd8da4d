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
//   DECSCUSR ESC [ n SP q   cursor shape: 3 underline, 1 block for the lower half block; on
//                           leaving the style the terminal reported, else 0 (its default)
//   Linux console: ESC [ ? n c   cursor shape: 2 underline, 4 lower half, 0 default
//
// While the program runs (enter() to leave(), with Options::modes):
//   DECKPAM  ESC =  /  DECKPNM  ESC >          keypad in application mode / back to normal
//   DECCKM   ESC [ ? 1 h  /  ESC [ ? 1 l       cursor keys in application mode / normal
//   xterm's metaSendsEscape  ESC [ ? 1036 h / l   Alt with a key sends ESC and the key
//                                             (with Options::meta)
//   DECRQSS  ESC P $ q SP q ESC \             asks for the cursor style; the answer
//                                             comes with the input
#pragma once

#include <array>
#include <optional>
#include <string>

#include "console/text_screen.h"
#include "terminal/output/pc_palette.h"

namespace console {

class Ecma48Renderer {
 public:
  struct Options {
    bool utf8 = true;                         // glyphs as UTF-8; otherwise ASCII stand-ins
    bool linuxConsole = false;                // the Linux console's own cursor-shape sequence
    ColourMode colours = ColourMode::Ansi16;  // how the PC's colours are asked for
    bool modes = false;  // enter() sets the keypad and cursor-key modes, asks the cursor style
    bool meta = false;   // and xterm's metaSendsEscape (xterm alone: others send ESC already,
                         // and VTE would lose its own setting when the mode is reset)
    bool kitty = false;  // kitty answers the cursor-style request with 1 for its own
                         // default shape and 0 for a blinking block set by a program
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

  // Appends what sets the terminal's modes for the program's run, before the
  // first screen: the keypad and the cursor keys in application mode (the
  // keys then come as sequences the decoder knows, and the terminal's own
  // editing functions stay out of it), Alt as an ESC prefix, and a request
  // for the cursor style, whose answer is not waited for. Nothing without
  // Options::modes.
  void enter(std::string& out);

  // The cursor style (a DECSCUSR number) the terminal reported; leaving puts
  // it back instead of the terminal's default.
  void setTerminalCursorStyle(int style);

  // Appends what hands the terminal back: the modes of enter() reset, the
  // full scrolling region, default colours, the terminal's own cursor shape,
  // the cursor shown at (row, column).
  void leave(int row, int column, std::string& out);

  // What hands the terminal back when the program is ended from outside,
  // wherever the cursor is: as leave(), then the cursor to the start of the
  // bottom row's next line. Written by a signal handler, so prepared here;
  // it changes with enter(), leave() and the reported cursor style.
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
  void appendCursorRestore(std::string& out) const;
  void appendModesReset(std::string& out) const;

  Cell& shown(int row, int column) { return shown_[(row - 1) * TextScreen::kColumns + column - 1]; }

  Options options_;
  std::array<Cell, TextScreen::kRows * TextScreen::kColumns> shown_{};  // what the terminal shows
  bool shownKnown_ = false;  // false: shown_ means nothing, repaint everything
  int columns_ = 80;         // the terminal's size
  int rows_ = 25;
  int row_ = 0;                       // where the terminal's cursor is; 0 when not known
  int column_ = 0;                    // 0 when not known (after column 80, say)
  std::optional<Attribute> attr_;     // the terminal's current SGR state, if known
  std::optional<bool> cursorShown_;   // whether the cursor is shown, if known
  std::optional<CursorShape> shape_;  // the shape sent last; none: the terminal's own
  std::optional<int> terminalStyle_;  // the cursor style the terminal reported
  bool regionSet_ = false;            // the scrolling region is rows 1 to 24
  bool modesSet_ = false;             // enter() has set the modes, leave() not yet reset them
};

}  // namespace console
