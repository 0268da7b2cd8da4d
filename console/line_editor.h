// SPDX-License-Identifier: MIT
// Editing one line of input. Two layers:
//   LineBuffer  the editing rules alone: the key table, insert mode, the
//               255-character limit, words. Keys in, what changed out; no
//               screen, no keyboard.
//   LineEditor  a LineBuffer shown on the text screen: the line's cells
//               follow one another from where editing began, wrap after
//               column 80 and scroll the text area as printed text does.
// Reading keys, grouping those typed ahead and deciding what a break or the
// end of input means belong to the console (console.h).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/keys.h"
#include "console/text_screen.h"

namespace console {

// True for a key that enters its character code: printable characters and
// the control codes without an editing meaning, and every literal code.
bool isCharacterKey(Key k);

class LineBuffer {
 public:
  static constexpr int kMaxLength = 255;

  // What one key (or one group of typed characters) did.
  struct Change {
    int firstTouched = -1;         // first index whose cell must be drawn again; -1 for none
    int oldLength = 0;             // the length before the change
    bool beep = false;             // the bell: a refused change or a key that beeps
    bool toggleKeyLabels = false;  // Ctrl-T
    bool accepted = false;         // Enter: the line is done
    bool breakKey = false;         // Ctrl-C or Ctrl-Break
  };

  // Enters typed characters as one change: one limit test for all of them.
  Change enter(std::span<const std::uint8_t> codes);
  // Acts on one key that is not a character key (see isCharacterKey).
  Change press(Key k);

  std::string_view text() const { return {line_.data(), static_cast<std::size_t>(length_)}; }
  int length() const { return length_; }
  int cursor() const { return cursor_; }
  bool insertMode() const { return insert_; }

 private:
  Change erase(int from, int count);
  Change moveTo(int index);
  int wordLeft() const;
  int wordRight() const;

  std::array<char, kMaxLength> line_{};  // the characters, codes 1 to 255
  int length_ = 0;                       // characters in the line
  int cursor_ = 0;                       // where the next character goes, 0 to length_
  bool insert_ = false;                  // typed characters push the rest right
};

class LineEditor {
 public:
  // Characters typed ahead are entered in groups of up to this many.
  static constexpr int kGroupSize = 16;

  // Starts editing at the screen's print position; a print position past
  // column 80 starts on the next row.
  explicit LineEditor(TextScreen& screen);

  // Acts on keys and shows the result: a group of character keys, or one
  // other key. Returns what the keys did.
  LineBuffer::Change type(std::span<const std::uint8_t> codes);
  LineBuffer::Change press(Key k);

  const LineBuffer& line() const { return line_; }
  CursorShape cursorShape() const {
    return line_.insertMode() ? CursorShape::LowerHalfBlock : CursorShape::Underline;
  }

  // Puts the print position at the cursor's cell ("atEnd" false) or right
  // after the line's last character; a line that ends in column 80 leaves
  // it at column 81 of that row.
  void placePrintPosition(bool atEnd);

 private:
  LineBuffer::Change show(const LineBuffer::Change& change);
  // Moves the print position to the cell of line index i; with pending set,
  // an index just past column 80 stays at column 81 of that row instead of
  // moving to the next one.
  void positionAt(int i, bool pending);

  TextScreen& screen_;
  LineBuffer line_;
  int originRow_;  // where index 0 is shown; moves up when the text area scrolls
  int originColumn_;
  unsigned long scrolls_;  // the screen's text-area scrolls when originRow_ was last right
};

}  // namespace console
