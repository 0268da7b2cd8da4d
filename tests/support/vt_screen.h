// SPDX-License-Identifier: MIT
// A small terminal emulator for tests: it replays what the renderer writes
// into a grid of cells, so tests check what a terminal would show, not the
// bytes. It knows the ECMA-48 functions the renderer uses and fails loudly on
// anything else. Like kitty, it leaves a row that scrolls in in the default
// colours rather than the current ones.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test {

class VtScreen {
 public:
  // A colour as the terminal was asked for it: -1 its default, 0 to 255 an
  // entry of its palette (SGR 30-37 and 40-47 are 0 to 7, 90-97 8 to 15,
  // 38;5;n and 48;5;n are n), kDirect + 0xRRGGBB a direct colour.
  static constexpr int kDirect = 1 << 24;

  struct Cell {
    char32_t glyph = U' ';
    int foreground = 7;
    int background = 0;
    bool blink = false;
  };

  // The PC colour (0 to 15) a colour shows: palette entries 0 to 15 as
  // ECMA-48 numbers them, and direct colours that are exactly a PC colour.
  // Nothing for the default, entries 16 to 255 and any other direct colour.
  static std::optional<int> pcColor(int colour);

  // Without eraseInBackground it erases in its default colours, as GNU
  // screen does, whatever the current ones.
  VtScreen(int rows = 25, int columns = 80, bool eraseInBackground = true);

  // Interprets the bytes; an unknown sequence is recorded in errors().
  void write(std::string_view bytes);
  // The window changes size, as xterm's does: what was shown stays from the
  // top left, new cells are blank as on a new screen, the cursor is
  // kept inside and the scrolling region is the whole window again; the
  // modes and the current colours stay.
  void resize(int rows, int columns);

  const Cell& cell(int row, int column) const { return cells_[(row - 1) * columns_ + column - 1]; }
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  bool cursorVisible() const { return cursorVisible_; }
  int cursorStyle() const { return cursorStyle_; }  // DECSCUSR number last set, 0 the default
  int bells() const { return bells_; }
  int regionTop() const { return top_; }
  int regionBottom() const { return bottom_; }
  bool keypadApplication() const { return keypadApplication_; }          // DECKPAM / DECKPNM
  bool cursorKeysApplication() const { return cursorKeysApplication_; }  // DECCKM
  bool metaSendsEscape() const { return metaSendsEscape_; }              // xterm's mode 1036
  int cursorStyleRequests() const { return cursorStyleRequests_; }       // DECRQSS for DECSCUSR
  // Modes a program may leave set for the next one; text written while one
  // of them is set is an error (it would not show as written).
  bool insertMode() const { return insertMode_; }    // IRM
  bool originMode() const { return originMode_; }    // DECOM
  bool autowrap() const { return autowrap_; }        // DECAWM
  bool lineDrawing() const { return lineDrawing_; }  // G0 the line-drawing set, or SO
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  void put(char32_t c);
  void csi(std::string_view params, char intermediate, char final);
  void sgr(std::string_view params);
  void setPrivateMode(int mode, bool set);
  void index();
  void reverseIndex();
  void eraseCells(int row, int from, int to);

  int rows_, columns_;
  bool eraseInBackground_;
  std::vector<Cell> cells_;
  int row_ = 1, column_ = 1;
  bool pendingWrap_ = false;
  int top_ = 1, bottom_;
  Cell pen_{U' ', -1, -1, false};
  bool cursorVisible_ = true;
  int cursorStyle_ = 0;
  bool keypadApplication_ = false;
  bool cursorKeysApplication_ = false;
  bool metaSendsEscape_ = false;
  int cursorStyleRequests_ = 0;
  bool insertMode_ = false;
  bool originMode_ = false;
  bool autowrap_ = true;
  bool g0LineDrawing_ = false;
  bool shiftedOut_ = false;
  bool lineDrawing_ = false;
  int bells_ = 0;
  std::vector<std::string> errors_;
  std::string pending_;  // an incomplete sequence or UTF-8 character
};

}  // namespace test
