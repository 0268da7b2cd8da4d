// SPDX-License-Identifier: MIT
// An in-memory terminal for tests: keys come from a script, and every time
// the console shows the screen or starts a line a copy of the screen is kept.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/terminal.h"

namespace test {

class MemoryTerminal : public console::Terminal {
 public:
  // Queues each byte of text as the key of that character code; '\r' is
  // Enter. With interactive false the bytes are queued as literal input
  // lines instead ('\n' ends a line), as from a pipe.
  void type(std::string_view text);
  void press(console::Key key);

  // Copies of the screen taken at each lineStarting() call, in order.
  const std::vector<console::TextScreen>& lines() const { return lines_; }
  // Copies taken at each present() call.
  const std::vector<console::TextScreen>& presents() const { return presents_; }
  // The pauses asked for, in milliseconds, and how many presents came
  // before each.
  const std::vector<int>& pauses() const { return pauses_; }
  const std::vector<std::size_t>& presentsBeforePauses() const { return presentsBeforePauses_; }
  // How many presents came before the console said the program is ending.
  std::optional<std::size_t> presentsBeforeEnding() const { return presentsBeforeEnding_; }
  bool closed() const { return closed_; }
  std::size_t keysLeft() const { return keys_.size(); }
  // Bells rung in the screens shown so far.
  unsigned beeps() const { return beeps_; }

  bool interactiveInput = true;
  // How the program ends after key::kTerminate.
  console::ExitStatus termination;
  // With record off, presents() and lines() stay empty (long scripts).
  bool record = true;

  void present(const console::TextScreen& screen,
               const console::TextScreen::Changes& changes) override;
  void lineStarting(const console::TextScreen& screen) override;
  bool keyQueued() override { return !keys_.empty(); }
  console::Key peek() override;
  console::Key next() override;
  void discardKeys() override { keys_.clear(); }
  void pause(int milliseconds) override {
    pauses_.push_back(milliseconds);
    presentsBeforePauses_.push_back(presents_.size());
  }
  void ending() override { presentsBeforeEnding_ = presents_.size(); }
  bool interactive() const override { return interactiveInput; }
  console::ExitStatus terminationExit() const override { return termination; }
  void close(const console::TextScreen& screen,
             const console::TextScreen::Changes& changes) override;

 private:
  std::deque<console::Key> keys_;
  std::vector<console::TextScreen> lines_;
  std::vector<console::TextScreen> presents_;
  std::vector<int> pauses_;
  std::vector<std::size_t> presentsBeforePauses_;
  std::optional<std::size_t> presentsBeforeEnding_;
  bool closed_ = false;
  unsigned beeps_ = 0;
};

// Row `row` (1 to 25) of the screen as text: each cell's code, 80 characters.
std::string rowText(const console::TextScreen& screen, int row);
// The same with trailing spaces removed.
std::string trimmedRow(const console::TextScreen& screen, int row);
inline std::string trimmedRow(const console::Console& console, int row) {
  return trimmedRow(console.screen(), row);
}

}  // namespace test
