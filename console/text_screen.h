// SPDX-License-Identifier: MIT
// The PC colour text screen as the program sees it: 25 rows of 80 cells, a
// print position, the current colours and the key-label line. This model is
// the truth; a terminal only shows it (see terminal.h).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace console {

// A colour number as callers give it: foreground 0 to 31 (16 and up blink),
// background 0 to 15 (only 0 to 7 reach the cells), border 0 to 15.
using ColorNumber = int;

// Attribute byte as in PC text mode: bits 0-3 foreground, 4-6 background,
// bit 7 blink.
using Attribute = std::uint8_t;

constexpr Attribute makeAttribute(int foreground, int background, bool blink) {
  return static_cast<Attribute>((foreground & 15) | ((background & 7) << 4) | (blink ? 0x80 : 0));
}
constexpr int foregroundOf(Attribute a) { return a & 15; }
constexpr int backgroundOf(Attribute a) { return (a >> 4) & 7; }
constexpr bool blinkOf(Attribute a) { return (a & 0x80) != 0; }

struct Cell {
  std::uint8_t code = ' ';  // character code, shown as its code page 437 glyph
  Attribute attr = makeAttribute(7, 0, false);

  // Both bytes at once: one 16-bit compare, where the defaulted == makes
  // two byte compares (the renderer compares cells by the thousand).
  friend bool operator==(const Cell& a, const Cell& b) {
    return std::memcmp(&a, &b, sizeof(Cell)) == 0;
  }
};
static_assert(sizeof(Cell) == 2 && std::has_unique_object_representations_v<Cell>,
              "two bytes, no padding: compared as they lie in memory");

enum class CursorShape : std::uint8_t {
  Underline,       // normal editing
  LowerHalfBlock,  // insert mode
};

// Thrown by setColor for a number out of range: a programming error.
struct IllegalFunctionCall {};

class TextScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  static constexpr int kTextRows = 24;  // rows 1 to 24 print and scroll; row 25 never scrolls

  TextScreen();

  // --- The operations the viewer builds its screens from ---------------------
  void setColor(std::optional<ColorNumber> foreground, std::optional<ColorNumber> background,
                std::optional<ColorNumber> border = std::nullopt);
  void clearScreen();
  void tabTo(int column);
  void printText(std::string_view text);
  void printLine(std::string_view text);

  // --- Character services of line input ---------------------------------------
  void writeChar(std::uint8_t code);
  // writeChar for each character of the text, in order.
  void writeText(std::string_view text);
  void lineEnd();
  void setPosition(int row, int column);
  void showCursor(CursorShape shape);
  void hideCursor();
  void toggleKeyLabels();
  void beep();
  // A line end as plain terminal output: like lineEnd, but it may reach row
  // 25, and on row 25 it scrolls the whole screen. Only the break uses it.
  void terminalLineEnd();
  // Turns the key-label line off if it is on (when the console closes).
  void keyLabelsOff();

  // --- Reading the model --------------------------------------------------------
  const Cell& cell(int row, int column) const { return cells()[index(row, column)]; }
  int row() const { return row_; }        // print position, 1 to 25
  int column() const { return column_; }  // 1 to 81; 81 is past the last column
  Attribute attribute() const { return attr_; }
  ColorNumber border() const { return border_; }
  bool keyLabels() const { return keyLabels_; }
  bool cursorVisible() const { return cursorVisible_; }
  CursorShape cursorShape() const { return cursorShape_; }
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  // Text area scrolls so far, ever increasing; lets the line editor follow
  // its line when the text area moves under it.
  unsigned long textAreaScrolls() const { return textAreaScrolls_; }

  // --- What changed since the model was last shown -----------------------------
  // Whoever shows the model takes these with takeChanges(), so that a
  // terminal can replay clears and scrolls with its own erase and scroll
  // functions instead of repainting every cell.
  struct Scroll {
    bool wholeScreen;  // rows 1 to 25 instead of the text area
    Attribute blank;   // the attribute of the row that came in at the bottom
  };
  struct Changes {
    bool cleared = false;                     // a clearScreen happened
    Attribute clearedWith = 0;                // ... in this attribute
    std::array<Scroll, kTextRows> scrolls{};  // scrolls after the last clear, in order
    int scrollCount = 0;  // how many of them; kTextRows + 1 means too many to replay
    unsigned beeps = 0;   // bells rung
    // The rows written (bit r - 1 for row r), after the last clear if there
    // was one: a row without its bit is as it was when last shown, or, after
    // a clear, blank in the clear's colours.
    std::uint32_t rows = 0;
  };
  const Changes& changes() const { return changes_; }
  // The changes so far; the log starts empty again.
  Changes takeChanges() { return std::exchange(changes_, Changes{}); }

 private:
  static constexpr int index(int row, int column) { return (row - 1) * kColumns + (column - 1); }
  void scrollUp(int lastRow);
  void drawKeyLabels();
  void blankRow(int row);
  void fillBlank();
  void noteScroll(bool wholeScreen);
  void noteRows(int first, int last) {
    changes_.rows |= ((std::uint32_t{1} << last) - 1) & ~((std::uint32_t{1} << (first - 1)) - 1);
  }

  // The cells, row-major, row 1 first. Their storage is left as it comes
  // and filled by the constructor the way a clear fills it, a few times
  // cheaper than making 2,000 cells each its own default first.
  Cell* cells() { return std::launder(reinterpret_cast<Cell*>(cellBytes_)); }
  const Cell* cells() const { return std::launder(reinterpret_cast<const Cell*>(cellBytes_)); }
  alignas(Cell) unsigned char cellBytes_[sizeof(Cell) * kRows * kColumns];
  int row_ = 1;                                       // print row, 1 to 25
  int column_ = 1;                                    // print column, 1 to 81
  ColorNumber foreground_ = 7;                        // last foreground set, 0 to 31
  ColorNumber background_ = 0;                        // last background set, 0 to 15
  ColorNumber border_ = 0;                            // stored only; a terminal has no border
  Attribute attr_ = makeAttribute(7, 0, false);       // what writes use now
  bool keyLabels_ = false;                            // row 25 shows the function-key labels
  bool cursorVisible_ = false;                        // shown only while the line editor waits
  CursorShape cursorShape_ = CursorShape::Underline;  // its shape while shown
  int cursorRow_ = 1;                                 // where it is shown
  int cursorColumn_ = 1;
  unsigned long textAreaScrolls_ = 0;                         // text-area scrolls ever made
  Changes changes_{.rows = (std::uint32_t{1} << kRows) - 1};  // since last shown; never, at first
};

}  // namespace console
