// SPDX-License-Identifier: MIT
#include "console/line_editor.h"

#include <algorithm>
#include <cstring>

namespace console {

// ----------------------------------------------------------------------------
// Keys

namespace {

// Control codes that the key table gives an editing meaning; every other code
// from 1 to 255 is entered as a character.
constexpr bool isEditingControl(Key k) {
  switch (k) {
    // clang-format off
    case key::kCtrlB: case key::kCtrlC: case key::kCtrlE: case key::kCtrlF:
    case key::kCtrlG: case key::kBackspace: case key::kTab: case key::kCtrlJ:
    case key::kCtrlK: case key::kCtrlL: case key::kEnter: case key::kCtrlN:
    case key::kCtrlR: case key::kCtrlT: case key::kCtrlU: case key::kEsc:
    case key::kCtrlBackslash: case key::kCtrlBracket: case key::kCtrlCaret:
    case key::kCtrlUnderscore:
      // clang-format on
      return true;
    default:
      return false;
  }
}

constexpr bool isWordChar(char c) { return isLetterOrDigit(static_cast<unsigned char>(c)); }

constexpr std::uint8_t kSpaces[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

}  // namespace

bool isCharacterKey(Key k) {
  return (k & key::kLiteral) ? (k & 0xFF) != 0 : (k >= 1 && k <= 255 && !isEditingControl(k));
}

// ----------------------------------------------------------------------------
// The editing rules

// Typed characters replace the line from the cursor on, or with insert mode
// push the rest right; a change that would pass 255 characters is refused
// whole.
LineBuffer::Change LineBuffer::enter(std::span<const std::uint8_t> codes) {
  const int count = static_cast<int>(codes.size());
  Change change{.oldLength = length_};
  int newLength = insert_ ? length_ + count : std::max(length_, cursor_ + count);
  if (newLength > kMaxLength) {
    change.beep = true;
    return change;
  }
  if (insert_) std::memmove(&line_[cursor_ + count], &line_[cursor_], length_ - cursor_);
  std::memcpy(&line_[cursor_], codes.data(), codes.size());
  change.firstTouched = cursor_;
  length_ = newLength;
  cursor_ += count;
  return change;
}

LineBuffer::Change LineBuffer::erase(int from, int count) {
  Change change{.oldLength = length_};
  if (count <= 0) return change;
  std::memmove(&line_[from], &line_[from + count], length_ - from - count);
  length_ -= count;
  cursor_ = std::min(cursor_, length_);
  change.firstTouched = from;
  return change;
}

LineBuffer::Change LineBuffer::moveTo(int index) {
  cursor_ = index;
  return Change{.oldLength = length_};
}

int LineBuffer::wordLeft() const {
  int i = cursor_;
  while (i > 0 && !isWordChar(line_[i - 1])) --i;
  while (i > 0 && isWordChar(line_[i - 1])) --i;
  return i;
}

int LineBuffer::wordRight() const {
  int i = cursor_;
  while (i < length_ && isWordChar(line_[i])) ++i;
  while (i < length_ && !isWordChar(line_[i])) ++i;
  return i;
}

LineBuffer::Change LineBuffer::press(Key k) {
  Change unchanged{.oldLength = length_};
  switch (k) {
    case key::kEnter:
      insert_ = false;
      unchanged.accepted = true;
      return unchanged;
    case key::kBackspace:
      if (cursor_ > 0) {
        --cursor_;
        return erase(cursor_, 1);
      }
      return erase(0, length_ > 0 ? 1 : 0);  // at index 0 the first character goes
    case key::kDel:
      return erase(cursor_, cursor_ < length_ ? 1 : 0);
    case key::kTab:
      return enter(std::span(kSpaces, 8 - cursor_ % 8));
    case key::kIns:
    case key::kCtrlR:
      insert_ = !insert_;
      return unchanged;
    case key::kCtrlT:
      unchanged.toggleKeyLabels = true;
      return unchanged;
    case key::kCtrlC:
    case key::kBreak:
      unchanged.breakKey = true;
      return unchanged;
    // clang-format off
    case key::kUp: case key::kDown: case key::kCtrlCaret: case key::kCtrlUnderscore:
    case key::kCtrlG: case key::kCtrlL: case key::kCtrlHome: case key::kPgUp: case key::kPgDn:
    case key::kCtrlPgUp: case key::kCtrlPgDn: case key::kShiftTab: case key::kCtrl2:
    case key::kCtrlPrtSc: case key::kAltKey: case key::kModifiedF: case key::kBadChar:
      // clang-format on
      unchanged.beep = true;
      return unchanged;
    default:
      break;
  }

  // The moves and deletions below switch insert mode off first.
  switch (k) {
    case key::kLeft:
    case key::kCtrlBracket:
      insert_ = false;
      return moveTo(std::max(cursor_ - 1, 0));
    case key::kRight:
    case key::kCtrlBackslash:
      insert_ = false;
      if (cursor_ < length_) return moveTo(cursor_ + 1);
      return enter(std::span(kSpaces, 1));  // at the end of the line: a space
    case key::kHome:
    case key::kCtrlK:
      insert_ = false;
      return moveTo(0);
    case key::kEnd:
    case key::kCtrlN:
      insert_ = false;
      return moveTo(length_);
    case key::kCtrlLeft:
    case key::kCtrlB:
      insert_ = false;
      return moveTo(wordLeft());
    case key::kCtrlRight:
    case key::kCtrlF:
      insert_ = false;
      return moveTo(wordRight());
    case key::kCtrlEnd:
    case key::kCtrlE:
      insert_ = false;
      return erase(cursor_, length_ - cursor_);
    case key::kEsc:
    case key::kCtrlU:
      insert_ = false;
      cursor_ = 0;
      return erase(0, length_);
    case key::kCtrlJ:
      insert_ = false;
      return unchanged;
    default:  // F1 to F12 and keys that mean nothing here
      return unchanged;
  }
}

// ----------------------------------------------------------------------------
// The line on the screen

LineEditor::LineEditor(TextScreen& screen)
    : screen_(screen),
      originRow_(screen.row()),
      originColumn_(screen.column()),
      scrolls_(screen.textAreaScrolls()) {
  positionAt(0, false);
}

LineBuffer::Change LineEditor::type(std::span<const std::uint8_t> codes) {
  return show(line_.enter(codes));
}

LineBuffer::Change LineEditor::press(Key k) { return show(line_.press(k)); }

// The redraw: from the first cell the change touched to the end of the line,
// blanks over what the line lost, then the cursor to its index. A cursor move
// changes nothing but the print position.
LineBuffer::Change LineEditor::show(const LineBuffer::Change& change) {
  if (change.beep) screen_.beep();
  if (change.toggleKeyLabels) screen_.toggleKeyLabels();
  if (change.firstTouched >= 0) {
    positionAt(change.firstTouched, true);
    std::string_view text = line_.text();
    for (std::size_t i = change.firstTouched; i < text.size(); ++i) {
      screen_.writeChar(static_cast<std::uint8_t>(text[i]));
    }
    for (int i = line_.length(); i < change.oldLength; ++i) screen_.writeChar(' ');
  }
  positionAt(line_.cursor(), false);
  return change;
}

void LineEditor::positionAt(int i, bool pending) {
  // Follow the line up when writing it scrolled the text area.
  originRow_ -= static_cast<int>(screen_.textAreaScrolls() - scrolls_);
  scrolls_ = screen_.textAreaScrolls();

  int offset = originColumn_ - 1 + i;
  int row = originRow_ + offset / TextScreen::kColumns;
  int column = offset % TextScreen::kColumns + 1;
  if (pending && column == 1 && i > 0) {
    screen_.setPosition(row - 1, TextScreen::kColumns + 1);
    return;
  }
  while (row > TextScreen::kTextRows) {
    screen_.setPosition(TextScreen::kTextRows, 1);
    screen_.lineEnd();
    --originRow_;
    --row;
    scrolls_ = screen_.textAreaScrolls();
  }
  screen_.setPosition(row, column);
}

void LineEditor::placePrintPosition(bool atEnd) {
  positionAt(atEnd ? line_.length() : line_.cursor(), true);
}

}  // namespace console
