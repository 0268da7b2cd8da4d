#include "fuzz/fuzz_terminal.h"

#include "fuzz/checks.h"
#include "terminal/input/literal_lines.h"

namespace fuzz {

using console::Key;
using console::TextScreen;
namespace key = console::key;

void FuzzTerminal::present(const TextScreen& screen, const TextScreen::Changes& changes) {
  checkScreen(screen);
  FUZZ_CHECK(changes.scrollCount >= 0 && changes.scrollCount <= TextScreen::kTextRows + 1);
  if (!breakTaken_) checkKeyLabelRow(screen);
  ++presents_;
}

// The prompt was written just before the print position (a prompt that ended
// in column 81 made a line end), and a retry follows "Redo from start" on the
// row above the prompt.
void FuzzTerminal::lineStarting(const TextScreen& screen) {
  checkScreen(screen);
  FUZZ_CHECK(screen.column() <= TextScreen::kColumns);
  FUZZ_CHECK(screen.row() <= TextScreen::kTextRows);
  const int at = (screen.row() - 1) * TextScreen::kColumns + screen.column() - 1;
  const int length = static_cast<int>(prompt_.size());
  for (int j = 1; j <= length && at - j >= 0; ++j) {
    const int cell = at - j;
    FUZZ_CHECK(screen.cell(cell / TextScreen::kColumns + 1, cell % TextScreen::kColumns + 1).code ==
               static_cast<std::uint8_t>(prompt_[static_cast<std::size_t>(length - j)]));
  }
  if (lineStarts_++ > 0) {
    // A retry's prompt starts in column 1 of the row after the message.
    const int promptRow = (at - length) / TextScreen::kColumns + 1;
    FUZZ_CHECK((at - length) % TextScreen::kColumns == 0);
    FUZZ_CHECK(promptRow >= 2);
    FUZZ_CHECK(rowText(screen, promptRow - 1).substr(0, 15) == "Redo from start");
  }
}

// Bytes that arrived: decoded, or as literal lines when input is a pipe.
void FuzzTerminal::take(std::string& bytes) {
  if (setup_.pipe) {
    console::literalLineKeys(bytes, partialLine_, [this](Key k) { keys_.push_back(k); });
  } else {
    decoder_.feed(bytes);
    std::vector<Key> keys;
    drainInto(decoder_, keys);
    keys_.insert(keys_.end(), keys.begin(), keys.end());
  }
  bytes.clear();
}

void FuzzTerminal::readBurst() {
  std::string bytes;
  while (position_ < body_.size()) {
    const std::uint8_t b = body_[position_++];
    switch (markOf(setup_, b)) {
      case Mark::Arrival:
        take(bytes);
        return;
      case Mark::Pause:
        take(bytes);
        if (!setup_.pipe && decoder_.waitingForMore()) {
          std::vector<Key> keys;
          expire(decoder_, keys);
          keys_.insert(keys_.end(), keys.begin(), keys.end());
        }
        return;
      case Mark::Signal: {
        // Signals are noted before the bytes read with them are decoded.
        const std::uint8_t which = position_ < body_.size() ? body_[position_++] : 0;
        if (which & 1) {
          signal_ = kSignalOfTerminate;
          keys_.push_front(key::kTerminate);
        } else if (which < 0x80) {
          keys_.push_back(key::kBreak);
        } else {
          keys_.push_front(key::kRepaint);
        }
        break;
      }
      case Mark::None:
        bytes.push_back(static_cast<char>(b));
        break;
    }
  }
  take(bytes);
}

Key FuzzTerminal::peek() {
  if (screen_ != nullptr) checkScreen(*screen_);
  while (keys_.empty()) {
    if (position_ < body_.size()) {
      readBurst();
      continue;
    }
    // Nothing more will arrive.
    if (setup_.pipe) {
      if (partialLine_) keys_.push_back(key::kEnter);
      partialLine_ = false;
    } else if (decoder_.waitingForMore()) {
      std::vector<Key> keys;
      expire(decoder_, keys);
      keys_.insert(keys_.end(), keys.begin(), keys.end());
    }
    if (keys_.empty()) {
      ended_ = true;
      return key::kEndOfInput;
    }
  }
  return keys_.front();
}

Key FuzzTerminal::next() {
  const Key k = peek();
  if (!keys_.empty()) keys_.pop_front();
  if (k == key::kCtrlC || k == key::kBreak) breakTaken_ = true;
  if (k != key::kRepaint) log_.push_back(k);
  return k;
}

// Only the break pauses, and only to wait for a key from a keyboard.
void FuzzTerminal::pause(int milliseconds) {
  FUZZ_CHECK(!setup_.pipe);
  FUZZ_CHECK(milliseconds > 0);
  pauses_.push_back(milliseconds);
  if (setup_.burstInPause && position_ < body_.size()) readBurst();
}

void FuzzTerminal::close(const TextScreen& screen, const TextScreen::Changes&) {
  checkScreen(screen);
  FUZZ_CHECK(!screen.keyLabels());
  FUZZ_CHECK(!screen.cursorVisible());
  ++closes_;
}

void FuzzTerminal::discardKeys() {
  std::erase_if(keys_, [](Key k) { return k != key::kTerminate; });
  decoder_.clear();
  FUZZ_CHECK(decoder_.buffered() == 0);
}

}  // namespace fuzz
