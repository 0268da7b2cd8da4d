// SPDX-License-Identifier: MIT
#include "fuzz/observer.h"

#include <algorithm>
#include <cstddef>

namespace fuzz {

using console::Answer;
using console::CursorShape;
using console::isCharacterKey;
using console::Key;
using console::LineBuffer;
using console::LineEditor;
using console::LineEnd;
using console::TextScreen;
namespace key = console::key;

void Observer::beginInput(std::string_view prompt) {
  prompt_ = prompt;
  lineStarts_ = 0;
  pauses_.clear();
  taken_.clear();
  breakKey_.reset();
  enteredCursor_.reset();
  breakColumn_.reset();
}

// What the console did with the keys it took last is on the screen by the
// time it calls again.
void Observer::settle() {
  if (group_ == Group::Done) enterGroup();
  FUZZ_CHECK(group_ == Group::None);
  if (!pending_) return;
  pending_ = false;
  const TextScreen& s = screen();
  FUZZ_CHECK(!s.cursorVisible());
  FUZZ_CHECK(beeps() - beepsBefore_ == (change_.beep ? 1u : 0u));
  if (!editing_) return;
  FUZZ_CHECK(s.keyLabels() == (labelsBefore_ != change_.toggleKeyLabels));
  onScreen_.check(s, line_);
}

// The group is complete: only character keys, at most 16, in as one change.
void Observer::enterGroup() {
  group_ = Group::None;
  FUZZ_CHECK(!codes_.empty() && codes_.size() <= static_cast<std::size_t>(LineEditor::kGroupSize));
  const std::string_view codes(reinterpret_cast<const char*>(codes_.data()), codes_.size());
  FUZZ_CHECK(codes.find('\0') == std::string_view::npos);
  change_ = line_.enter(codes_);
  FUZZ_CHECK(line_.insertMode() == before_.insertMode());
  FUZZ_CHECK(!change_.accepted && !change_.breakKey && !change_.toggleKeyLabels);
  checkChange(before_, line_, change_);
  checkEntry(before_, line_, change_, codes);
  pending_ = true;
}

void Observer::present(const TextScreen& s, const TextScreen::Changes& changes) {
  beepsTaken_ += changes.beeps;
  settle();
  repaintTaken_ = false;
  checkScreen(s);
  FUZZ_CHECK(changes.scrollCount >= 0 && changes.scrollCount <= TextScreen::kTextRows + 1);
  if (!breakTaken_) checkKeyLabelRow(s);
  if (editing_ && s.cursorVisible()) {
    // Waiting for a key in the line: the cursor at its cell, in the shape
    // insert mode asks for.
    const LineOrigin::Place at = onScreen_.origin().cellOf(s, line_.cursor());
    FUZZ_CHECK(s.cursorRow() == at.row && s.cursorColumn() == at.column);
    FUZZ_CHECK(s.cursorShape() ==
               (line_.insertMode() ? CursorShape::LowerHalfBlock : CursorShape::Underline));
  }
  ++presents_;
  session_.present(s, changes);
  messageShown_.reset();
  // Where the band stood in windows this did not look at is the session's:
  // after a change of window, any band that holds the rows will do.
  if (bandWindowChanges_ != script_.windowChanges()) band_.top.reset();
  bandWindowChanges_ = script_.windowChanges();
  if (profile_.screen && script_.holding() && !script_.outputFailed() &&
      !checkShown(s, script_.terminal(), script_.shownSize(), profile_,
                  ending_ ? std::optional<int>(s.row()) : std::nullopt, band_)) {
    messageShown_ = script_.windowChanges();
  }
}

// The prompt was written just before the print position (a prompt that ended
// in column 81 made a line end), and a retry follows "Redo from start" on the
// row after the line that was entered.
void Observer::lineStarting(const TextScreen& s) {
  settle();
  FUZZ_CHECK(!repaintTaken_);
  checkScreen(s);
  FUZZ_CHECK(s.column() <= TextScreen::kColumns);
  FUZZ_CHECK(s.row() <= TextScreen::kTextRows);
  const int at = (s.row() - 1) * TextScreen::kColumns + s.column() - 1;
  const int length = static_cast<int>(prompt_.size());
  for (int j = 1; j <= length && at - j >= 0; ++j) {
    const int cell = at - j;
    FUZZ_CHECK(s.cell(cell / TextScreen::kColumns + 1, cell % TextScreen::kColumns + 1).code ==
               static_cast<std::uint8_t>(prompt_[static_cast<std::size_t>(length - j)]));
  }
  if (lineStarts_++ > 0) {
    // A retry's prompt starts in column 1 of the row after the message.
    const int promptRow = (at - length) / TextScreen::kColumns + 1;
    FUZZ_CHECK((at - length) % TextScreen::kColumns == 0);
    FUZZ_CHECK(promptRow >= 2);
    FUZZ_CHECK(rowText(s, promptRow - 1).substr(0, 15) == "Redo from start");
    FUZZ_CHECK(enteredCursor_.has_value());
    const LineOrigin::Place entered = onScreen_.origin().pendingCellOf(s, *enteredCursor_);
    FUZZ_CHECK(promptRow - 1 == entered.row + 1);
    FUZZ_CHECK(!console::parseItem(enteredText_).alone);
  }
  session_.lineStarting(s);
  onScreen_.begin(s);
  line_ = LineBuffer{};
  editing_ = true;
  enteredCursor_.reset();
  onScreen_.check(s, line_);
}

bool Observer::keyQueued() {
  if (group_ == Group::Ask) {
    const bool queued = session_.keyQueued();
    group_ = queued ? Group::Peek : Group::Done;
    return queued;
  }
  settle();
  FUZZ_CHECK(!repaintTaken_);
  queuedAtWait_ = session_.keyQueued();
  presentsAtWait_ = presents_;
  return queuedAtWait_;
}

// Only a group of typed characters looks at a key without taking it.
Key Observer::peek() {
  FUZZ_CHECK(group_ == Group::Peek);
  const Key k = session_.peek();
  group_ = isCharacterKey(k) ? Group::Take : Group::Done;
  return k;
}

Key Observer::next() {
  if (group_ == Group::Take) {
    const Key k = session_.next();
    FUZZ_CHECK(isCharacterKey(k));
    taken_.push_back(k);
    codes_.push_back(static_cast<std::uint8_t>(k & 0xFF));
    group_ = codes_.size() == LineEditor::kGroupSize ? Group::Done : Group::Ask;
    return k;
  }
  settle();
  FUZZ_CHECK(!repaintTaken_);
  // Nothing was queued: the screen was shown first.
  if (!queuedAtWait_) FUZZ_CHECK(presents_ > presentsAtWait_);
  const Key k = session_.next();
  // An output that can no longer be written ends the input: once a write
  // failed, what comes is the end, or a signal's key.
  if (script_.writeFailed()) {
    FUZZ_CHECK(k == key::kEndOfInput || k == key::kTerminate || k == key::kBreak ||
               k == key::kRepaint);
  }
  // While the window is too small, keys wait; only a termination goes
  // ahead, and the repaint that tells whether the screen can be shown.
  if (messageShown_ == script_.windowChanges()) {
    FUZZ_CHECK(k == key::kTerminate || k == key::kRepaint || k == key::kEndOfInput);
  }
  if (k == key::kRepaint) {
    repaintTaken_ = true;
    return k;
  }
  taken_.push_back(k);
  if (k == key::kCtrlC || k == key::kBreak) breakTaken_ = true;
  if (!editing_) return k;  // the break's last key

  const TextScreen& s = screen();
  before_ = line_;
  beepsBefore_ = beeps();
  labelsBefore_ = s.keyLabels();
  if (isCharacterKey(k)) {
    codes_.assign(1, static_cast<std::uint8_t>(k & 0xFF));
    group_ = Group::Ask;
    return k;
  }
  if (k == key::kEndOfInput || k == key::kTerminate) {
    onScreen_.check(s, line_, true);
    editing_ = false;
    return k;
  }
  change_ = line_.press(k);
  checkChange(before_, line_, change_);
  checkPress(before_, line_, change_, k);
  pending_ = true;
  if (change_.accepted || change_.breakKey) {
    // The line as it stands is the line as it ends.
    onScreen_.check(s, line_, true);
    editing_ = false;
  }
  if (change_.accepted) {
    enteredCursor_ = line_.cursor();
    enteredText_ = line_.text();
    checkItem(enteredText_);
  }
  if (change_.breakKey) {
    // "*Break*" goes right after the line.
    const LineOrigin::Place end = onScreen_.origin().pendingCellOf(s, line_.length());
    breakColumn_ = end.column == TextScreen::kColumns + 1 ? 1 : end.column;
    breakKey_ = taken_.size() - 1;
  }
  return k;
}

void Observer::discardKeys() {
  settle();
  session_.discardKeys();
}

// Only the break pauses, and only to wait for a key from a keyboard.
void Observer::pause(int milliseconds) {
  settle();
  FUZZ_CHECK(session_.interactive());
  FUZZ_CHECK(milliseconds > 0);
  FUZZ_CHECK(breakKey_.has_value());
  pauses_.push_back(milliseconds);
  session_.pause(milliseconds);
}

void Observer::ending() {
  settle();
  FUZZ_CHECK(breakKey_.has_value());
  ending_ = true;
  session_.ending();
}

void Observer::close(const TextScreen& s, const TextScreen::Changes& changes) {
  beepsTaken_ += changes.beeps;
  settle();
  FUZZ_CHECK(!repaintTaken_);
  checkScreen(s);
  FUZZ_CHECK(!s.keyLabels());
  FUZZ_CHECK(!s.cursorVisible());
  ++closes_;
  editing_ = false;
  session_.close(s, changes);
  if (!profile_.screen || !script_.holding() || script_.outputFailed()) return;
  const test::VtScreen& shown = script_.terminal();
  checkHandedBack(shown);
  // The cursor where the terminal is handed back: the window's first cell
  // when there is room around the screen, else the print position's, in the
  // window as the session knows it (and, where that is larger than the
  // window is now, as far as the terminal takes the cursor).
  // Where the band stood is the session's to keep across windows and stops:
  // any band the view could have chosen from there will do.
  const terminal::WindowSize window = script_.sessionWindow();
  const terminal::WindowSize now = script_.shownSize();
  bool placed = false;
  for (int top = 1; top <= TextScreen::kRows && !placed; ++top) {
    const terminal::View view = terminal::viewFor(
        window, terminal::rowsInUse(s), ending_ ? std::optional<int>(s.row()) : std::nullopt, top);
    const terminal::Place place = terminal::handBackPlace(view, s.row(), s.column(), true);
    placed = shown.cursorRow() == std::min(place.row, now.rows) &&
             shown.cursorColumn() == std::min(place.column, now.columns);
  }
  FUZZ_CHECK(placed);
  if (const std::optional<terminal::Place> given = script_.handBackCursor()) {
    FUZZ_CHECK(shown.cursorRow() == given->row && shown.cursorColumn() == given->column);
  }
}

void Observer::lineEnded(const Answer& answer) {
  settle();
  FUZZ_CHECK(!repaintTaken_);
  const TextScreen& s = screen();
  checkScreen(s);
  if (answer.end != LineEnd::Entered) FUZZ_CHECK(answer.item.empty());
  // The keys after the break key: the one that ends the program, from a
  // keyboard after a pause (a terminating signal during the wait ends it by
  // that signal); none from a pipe.
  const bool breakRan = breakKey_.has_value();
  const std::size_t after = breakRan ? taken_.size() - *breakKey_ - 1 : 0;
  if (breakRan) {
    FUZZ_CHECK(answer.end == LineEnd::Break || answer.end == LineEnd::Signal);
    if (session_.interactive()) {
      FUZZ_CHECK(after == 1 && pauses_.size() == 1);
      FUZZ_CHECK((taken_.back() == key::kTerminate) == (answer.end == LineEnd::Signal));
    } else {
      FUZZ_CHECK(after == 0 && pauses_.empty());
      FUZZ_CHECK(answer.end == LineEnd::Break);
    }
    checkBreakRows(s, answer.end, breakColumn_);
  }
  switch (answer.end) {
    case LineEnd::Entered: {
      // The print position stays at the cursor's cell in the line, at
      // column 81 when that is just past the end of a row.
      FUZZ_CHECK(enteredCursor_.has_value());
      const LineOrigin::Place at = onScreen_.origin().pendingCellOf(s, *enteredCursor_);
      FUZZ_CHECK(s.row() == at.row && s.column() == at.column);
      const console::ParsedItem parsed = console::parseItem(enteredText_);
      FUZZ_CHECK(parsed.alone && parsed.item == answer.item);
      FUZZ_CHECK(closes_ == 0);
      break;
    }
    case LineEnd::EndOfInput:
      // Only when the input ended, or the screen could no longer be written.
      FUZZ_CHECK(!taken_.empty() && taken_.back() == key::kEndOfInput);
      FUZZ_CHECK(script_.inputOver() || script_.outputFailed());
      FUZZ_CHECK(closes_ == 0);  // the caller decides what follows
      break;
    case LineEnd::Break:
      FUZZ_CHECK(breakRan);
      break;
    case LineEnd::Signal:
      FUZZ_CHECK(!taken_.empty() && taken_.back() == key::kTerminate);
      FUZZ_CHECK(session_.terminating());
      break;
  }
}

}  // namespace fuzz
