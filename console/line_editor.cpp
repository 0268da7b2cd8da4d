#include "console/line_editor.h"

#include <algorithm>
#include <cstring>

#include "console/console.h"

namespace console {

// ----------------------------------------------------------------------------
// The item of a line

ParsedItem parseItem(std::string_view line) {
  std::size_t i = line.find_first_not_of(' ');
  if (i == std::string_view::npos) return {};
  ParsedItem result;
  std::size_t rest;
  if (line[i] == '"') {
    std::size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos) return {std::string(line.substr(i + 1)), true};
    result.item = line.substr(i + 1, close - i - 1);
    rest = close + 1;
  } else {
    std::size_t comma = line.find(',', i);
    std::string_view item = line.substr(i, comma == std::string_view::npos ? line.npos : comma - i);
    item.remove_suffix(item.size() - (item.find_last_not_of(' ') + 1));
    result.item = item;
    if (comma != std::string_view::npos) {
      result.alone = false;
      return result;
    }
    rest = line.size();
  }
  result.alone = line.find_first_not_of(' ', rest) == std::string_view::npos;
  return result;
}

// ----------------------------------------------------------------------------
// Keys

namespace {

// Control codes that the key table gives an editing meaning; every other code
// from 1 to 255 is entered as a character.
constexpr bool isEditingControl(Key k) {
  switch (k) {
    case key::kCtrlB: case key::kCtrlC: case key::kCtrlE: case key::kCtrlF:
    case key::kCtrlG: case key::kBackspace: case key::kTab: case key::kCtrlJ:
    case key::kCtrlK: case key::kCtrlL: case key::kEnter: case key::kCtrlN:
    case key::kCtrlR: case key::kCtrlT: case key::kCtrlU: case key::kEsc:
    case key::kCtrlBackslash: case key::kCtrlBracket: case key::kCtrlCaret:
    case key::kCtrlUnderscore:
      return true;
    default:
      return false;
  }
}

constexpr bool isCharacterKey(Key k) {
  return (k & key::kLiteral) ? (k & 0xFF) != 0 : (k >= 1 && k <= 255 && !isEditingControl(k));
}

constexpr bool isWordChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

// ----------------------------------------------------------------------------
// Editing

LineEditor::LineEditor(Console& console)
    : console_(console),
      originRow_(console.row()),
      originColumn_(console.column()),
      scrolls_(console.scrollCount()) {}

std::string LineEditor::edit() {
  positionAt(cursor_, false);
  for (;;) {
    Key k = console_.waitKey(insert_ ? CursorShape::LowerHalfBlock : CursorShape::Underline);
    if (handle(k)) {
      placePrintPosition(false);
      return std::string(line());
    }
  }
}

bool LineEditor::handle(Key k) {
  if (isCharacterKey(k)) {
    std::uint8_t group[kGroupSize];
    int count = 0;
    group[count++] = static_cast<std::uint8_t>(k & 0xFF);
    while (count < kGroupSize && console_.keyQueued() && isCharacterKey(console_.peekKey())) {
      group[count++] = static_cast<std::uint8_t>(console_.takeKey() & 0xFF);
    }
    enter(group, count);
    return false;
  }
  switch (k) {
    case key::kEnter:
      insert_ = false;
      return true;
    case key::kBackspace:
      if (cursor_ > 0) {
        --cursor_;
        erase(cursor_, 1);
      } else if (length_ > 0) {
        erase(0, 1);
      }
      break;
    case key::kDel:
      if (cursor_ < length_) erase(cursor_, 1);
      break;
    case key::kTab: {
      static constexpr std::uint8_t kSpaces[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
      enter(kSpaces, 8 - cursor_ % 8);
      break;
    }
    case key::kIns:
    case key::kCtrlR:
      insert_ = !insert_;
      break;
    case key::kLeft:
    case key::kCtrlBracket:
      insert_ = false;
      if (cursor_ > 0) moveTo(cursor_ - 1);
      break;
    case key::kRight:
    case key::kCtrlBackslash:
      insert_ = false;
      if (cursor_ < length_) {
        moveTo(cursor_ + 1);
      } else {
        static constexpr std::uint8_t kSpace = ' ';
        enter(&kSpace, 1);
      }
      break;
    case key::kHome:
    case key::kCtrlK:
      insert_ = false;
      moveTo(0);
      break;
    case key::kEnd:
    case key::kCtrlN:
      insert_ = false;
      moveTo(length_);
      break;
    case key::kCtrlLeft:
    case key::kCtrlB:
      insert_ = false;
      wordLeft();
      break;
    case key::kCtrlRight:
    case key::kCtrlF:
      insert_ = false;
      wordRight();
      break;
    case key::kCtrlEnd:
    case key::kCtrlE:
      insert_ = false;
      if (cursor_ < length_) erase(cursor_, length_ - cursor_);
      break;
    case key::kEsc:
    case key::kCtrlU:
      insert_ = false;
      cursor_ = 0;
      if (length_ > 0) erase(0, length_);
      break;
    case key::kCtrlJ:
      insert_ = false;
      break;
    case key::kCtrlT:
      console_.toggleKeyLabels();
      break;
    case key::kCtrlC:
    case key::kBreak:
      placePrintPosition(true);
      console_.runBreak();
    case key::kEndOfInput:
    case key::kTerminate:
      console_.endFor(k);
    case key::kUp: case key::kDown: case key::kCtrlCaret: case key::kCtrlUnderscore:
    case key::kCtrlG: case key::kCtrlL: case key::kCtrlHome: case key::kPgUp: case key::kPgDn:
    case key::kCtrlPgUp: case key::kCtrlPgDn: case key::kShiftTab: case key::kCtrl2:
    case key::kCtrlPrtSc: case key::kAltKey: case key::kModifiedF: case key::kBadChar:
      console_.beep();
      break;
    default:  // F1 to F12 and keys that mean nothing here
      break;
  }
  return false;
}

// Typed characters replace the line from the cursor on, or with insert mode
// push the rest right; a change that would pass 255 characters is refused
// whole.
void LineEditor::enter(const std::uint8_t* codes, int count) {
  int newLength = insert_ ? length_ + count : std::max(length_, cursor_ + count);
  if (newLength > kMaxLength) {
    console_.beep();
    return;
  }
  if (insert_) {
    std::memmove(&line_[cursor_ + count], &line_[cursor_], length_ - cursor_);
  }
  std::memcpy(&line_[cursor_], codes, count);
  int oldLength = length_;
  int first = cursor_;
  length_ = newLength;
  cursor_ += count;
  redraw(first, oldLength);
}

void LineEditor::erase(int from, int count) {
  std::memmove(&line_[from], &line_[from + count], length_ - from - count);
  int oldLength = length_;
  length_ -= count;
  if (cursor_ > length_) cursor_ = length_;
  redraw(from, oldLength);
}

void LineEditor::moveTo(int index) {
  cursor_ = index;
  positionAt(cursor_, false);
}

void LineEditor::wordLeft() {
  int i = cursor_;
  while (i > 0 && !isWordChar(line_[i - 1])) --i;
  while (i > 0 && isWordChar(line_[i - 1])) --i;
  moveTo(i);
}

void LineEditor::wordRight() {
  int i = cursor_;
  while (i < length_ && isWordChar(line_[i])) ++i;
  while (i < length_ && !isWordChar(line_[i])) ++i;
  moveTo(i);
}

// ----------------------------------------------------------------------------
// Showing the line

void LineEditor::redraw(int firstTouched, int oldLength) {
  positionAt(firstTouched, true);
  for (int i = firstTouched; i < length_; ++i) {
    console_.writeChar(static_cast<std::uint8_t>(line_[i]));
  }
  for (int i = length_; i < oldLength; ++i) console_.writeChar(' ');
  positionAt(cursor_, false);
}

void LineEditor::positionAt(int i, bool pending) {
  // Follow the line up when writing it scrolled the text area.
  originRow_ -= static_cast<int>(console_.scrollCount() - scrolls_);
  scrolls_ = console_.scrollCount();

  int offset = originColumn_ - 1 + i;
  int row = originRow_ + offset / TextScreen::kColumns;
  int column = offset % TextScreen::kColumns + 1;
  if (pending && column == 1 && i > 0) {
    console_.setPosition(row - 1, TextScreen::kColumns + 1);
    return;
  }
  while (row > TextScreen::kTextRows) {
    console_.setPosition(TextScreen::kTextRows, 1);
    console_.lineEnd();
    --originRow_;
    --row;
    scrolls_ = console_.scrollCount();
  }
  console_.setPosition(row, column);
}

void LineEditor::placePrintPosition(bool atEnd) { positionAt(atEnd ? length_ : cursor_, true); }

}  // namespace console
