// SPDX-License-Identifier: MIT
#include "support/memory_terminal.h"

#include "terminal/input/literal_lines.h"

namespace test {

using console::Key;
namespace key = console::key;

void MemoryTerminal::type(std::string_view text) {
  if (!interactiveInput) {
    bool partialLine = false;
    terminal::literalLineKeys(text, partialLine, [this](Key k) { keys_.push_back(k); });
    return;
  }
  for (unsigned char c : text) keys_.push_back(c);
}

void MemoryTerminal::press(Key key) { keys_.push_back(key); }

void MemoryTerminal::addBatch(std::string_view keys) {
  batchStarts_.push_back(keys_.size());
  type(keys);
}

void MemoryTerminal::rewind() {
  next_ = 0;
  batchesUsed_ = 0;
}

// Asking for a key at the start of a batch is the wait for it. An exhausted
// script is the end of input, so a test can never hang.
Key MemoryTerminal::peek() {
  while (atBatchStart()) ++batchesUsed_;
  return next_ < keys_.size() ? keys_[next_] : key::kEndOfInput;
}

Key MemoryTerminal::next() {
  Key k = peek();
  if (next_ < keys_.size()) ++next_;
  return k;
}

void MemoryTerminal::present(const console::TextScreen& screen,
                             const console::TextScreen::Changes& changes) {
  ++presentCount_;
  beeps_ += changes.beeps;
  if (record) presents_.push_back(screen);
  if (!render) return;
  out_.clear();
  if (observer != nullptr) {
    terminal::Ecma48Renderer before = renderer_;
    renderer_.render(screen, changes, out_);
    observer->presented(screen, changes, before, out_);
  } else {
    renderer_.render(screen, changes, out_);
  }
  bytes_ += out_.size();
}

void MemoryTerminal::lineStarting(const console::TextScreen& screen) {
  if (record) lines_.push_back(screen);
}

void MemoryTerminal::close(const console::TextScreen& screen,
                           const console::TextScreen::Changes& changes) {
  closed_ = true;
  present(screen, changes);
}

std::string rowText(const console::TextScreen& screen, int row) {
  std::string text;
  for (int c = 1; c <= console::TextScreen::kColumns; ++c) {
    text += static_cast<char>(screen.cell(row, c).code);
  }
  return text;
}

std::string trimmedRow(const console::TextScreen& screen, int row) {
  std::string text = rowText(screen, row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace test
