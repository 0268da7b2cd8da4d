// Editing one line of input: the key table, insert mode, the 255-character
// limit, grouping of typed-ahead characters and the redraw of the line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/keys.h"

namespace console {

class Console;

// The item of an answer line: the item and whether nothing but spaces
// follows it. More than one item means "Redo from start".
struct ParsedItem {
  std::string item;
  bool alone = true;
};
ParsedItem parseItem(std::string_view line);

class LineEditor {
 public:
  static constexpr int kMaxLength = 255;
  static constexpr int kGroupSize = 16;

  // Starts editing at the console's print position.
  explicit LineEditor(Console& console);

  // Reads keys until Enter and returns the line. The break, the end of input
  // and a terminating signal end the program from here.
  std::string edit();

  // Acts on one key; true when it was Enter. Character keys still queued
  // behind a character key are taken with it as one group.
  bool handle(Key key);

  std::string_view line() const { return {line_.data(), static_cast<std::size_t>(length_)}; }
  int cursor() const { return cursor_; }
  bool insertMode() const { return insert_; }

  // Puts the console's print position at the cursor's cell ("end" false) or
  // right after the line's last character.
  void placePrintPosition(bool atEnd);

 private:
  // One change to the line, drawn as one piece.
  void enter(const std::uint8_t* codes, int count);
  void erase(int from, int count);
  void moveTo(int index);
  void redraw(int firstTouched, int oldLength);
  // Moves the print position to the cell of line index i; with pending set,
  // an index just past column 80 stays at column 81 of that row instead of
  // moving to the next one.
  void positionAt(int i, bool pending);
  void wordLeft();
  void wordRight();

  Console& console_;
  std::array<char, kMaxLength> line_{};  // the characters, codes 1 to 255
  int length_ = 0;                       // characters in the line
  int cursor_ = 0;                       // where the next character goes, 0 to length_
  bool insert_ = false;                  // typed characters push the rest right
  int originRow_;                        // where index 0 is shown; moves up when the text area scrolls
  int originColumn_;
  unsigned long scrolls_;                // the console's scroll count when origin was last right
};

}  // namespace console
