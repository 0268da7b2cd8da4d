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

void MemoryTerminal::present(const console::TextScreen& screen,
                             const console::TextScreen::Changes& changes) {
  if (record) presents_.push_back(screen);
  beeps_ += changes.beeps;
}

void MemoryTerminal::lineStarting(const console::TextScreen& screen) {
  if (record) lines_.push_back(screen);
}

// An exhausted script is the end of input, so a test can never hang.
Key MemoryTerminal::peek() { return keys_.empty() ? key::kEndOfInput : keys_.front(); }

Key MemoryTerminal::next() {
  if (keys_.empty()) return key::kEndOfInput;
  Key k = keys_.front();
  keys_.pop_front();
  return k;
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
