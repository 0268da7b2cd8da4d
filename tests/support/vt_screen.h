// A small terminal emulator for tests: it replays what the renderer writes
// into a grid of cells, so tests check what a terminal would show, not the
// bytes. It knows the ECMA-48 functions the renderer uses and fails loudly on
// anything else.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace test {

class VtScreen {
 public:
  struct Cell {
    char32_t glyph = U' ';
    int foreground = 7;  // ECMA-48 colour numbers 0 to 15, -1 the default
    int background = 0;
    bool blink = false;
  };

  VtScreen(int rows = 25, int columns = 80);

  // Interprets the bytes; an unknown sequence is recorded in errors().
  void write(std::string_view bytes);

  const Cell& cell(int row, int column) const { return cells_[(row - 1) * columns_ + column - 1]; }
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  bool cursorVisible() const { return cursorVisible_; }
  int cursorStyle() const { return cursorStyle_; }  // DECSCUSR number last set, 0 the default
  int bells() const { return bells_; }
  int regionTop() const { return top_; }
  int regionBottom() const { return bottom_; }
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  void put(char32_t c);
  void csi(std::string_view params, char intermediate, char final);
  void sgr(std::string_view params);
  void index();
  void eraseCells(int row, int from, int to);

  int rows_, columns_;
  std::vector<Cell> cells_;
  int row_ = 1, column_ = 1;
  bool pendingWrap_ = false;
  int top_ = 1, bottom_;
  Cell pen_{U' ', -1, -1, false};
  bool cursorVisible_ = true;
  int cursorStyle_ = 0;
  int bells_ = 0;
  std::vector<std::string> errors_;
  std::string pending_;  // an incomplete sequence or UTF-8 character
};

}  // namespace test
