// SPDX-License-Identifier: MIT
#include "support/script_terminal.h"

namespace test {

namespace key = console::key;

ScriptTerminal::ScriptTerminal(bool render)
    : render_(render), renderer_(terminal::Profile{.charset = terminal::Charset::Utf8}) {
  out_.reserve(4096);
}

void ScriptTerminal::addBatch(std::string_view keys) {
  for (unsigned char c : keys) keys_.push_back(c);
  ends_.push_back(keys_.size());
}

void ScriptTerminal::rewind() {
  next_ = 0;
  batchEnd_ = 0;
  batch_ = 0;
}

bool ScriptTerminal::waitForBatch() {
  if (batch_ >= ends_.size()) return false;
  batchEnd_ = ends_[batch_++];
  return true;
}

console::Key ScriptTerminal::peek() {
  while (next_ == batchEnd_) {
    if (!waitForBatch()) return key::kEndOfInput;
  }
  return keys_[next_];
}

console::Key ScriptTerminal::next() {
  console::Key k = peek();
  if (next_ < batchEnd_) ++next_;
  return k;
}

void ScriptTerminal::present(const console::TextScreen& screen,
                             const console::TextScreen::Changes& changes) {
  if (!render_) return;
  out_.clear();
  if (observer != nullptr) {
    terminal::Ecma48Renderer before = renderer_;
    renderer_.render(screen, changes, out_);
    observer->presented(screen, changes, before, out_);
  } else {
    renderer_.render(screen, changes, out_);
  }
  ++presents_;
  bytes_ += out_.size();
}

}  // namespace test
