// SPDX-License-Identifier: MIT
// An in-memory terminal for the tests and the benchmarks. Keys come from a
// script; every time the console shows the screen or starts a line a copy of
// the screen can be kept; and each present can be rendered to ECMA-48 as the
// real terminal would write it, so the bytes of every screen update are known
// without a terminal.
//
// The script is one queue of keys cut into batches, the way keys come from a
// keyboard. The keys of a batch are queued at once; the next batch arrives
// only when the console has used up the one before and asks for a key, so it
// shows the screen (present) in between. Keys typed before the first
// addBatch() are queued from the start.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/terminal.h"
#include "terminal/output/ecma48.h"

namespace test {

class MemoryTerminal : public console::Terminal {
 public:
  // Appends to the latest batch each byte of text as the key of that
  // character code; '\r' is Enter. With interactiveInput false the bytes are
  // queued as literal input lines instead ('\n' ends a line), as from a pipe.
  void type(std::string_view text);
  void press(console::Key key);
  // Starts a new batch, which the console gets only once it waits for a key
  // with none queued, and types `keys` into it.
  void addBatch(std::string_view keys);
  // Starts the script again from its first key.
  void rewind();
  // The batches the console has waited for and got so far.
  std::size_t batchesUsed() const { return batchesUsed_; }
  // The keys not yet taken, in this batch and the ones after it.
  std::size_t keysLeft() const { return keys_.size() - next_; }

  // Copies of the screen taken at each lineStarting() call, in order.
  const std::vector<console::TextScreen>& lines() const { return lines_; }
  // Copies taken at each present() call.
  const std::vector<console::TextScreen>& presents() const { return presents_; }
  // How many times the screen was shown, recorded or not.
  std::size_t presentCount() const { return presentCount_; }
  // The pauses asked for, in milliseconds, and how many presents came
  // before each.
  const std::vector<int>& pauses() const { return pauses_; }
  const std::vector<std::size_t>& presentsBeforePauses() const { return presentsBeforePauses_; }
  // How many presents came before the console said the program is ending.
  std::optional<std::size_t> presentsBeforeEnding() const { return presentsBeforeEnding_; }
  bool closed() const { return closed_; }
  // Bells rung in the screens shown so far.
  unsigned beeps() const { return beeps_; }

  bool interactiveInput = true;
  // How the program ends after key::kTerminate.
  console::ExitStatus termination;
  // With record off, presents() and lines() stay empty (long scripts).
  bool record = true;
  // With render on, every present goes through an ECMA-48 renderer (UTF-8,
  // an 80 by 25 terminal) and its bytes are counted.
  bool render = false;

  // Called at every rendered present with the screen as it is about to be
  // shown, the renderer as it stands before showing it, and the bytes that
  // showed it.
  struct Observer {
    virtual ~Observer() = default;
    virtual void presented(const console::TextScreen& screen,
                           const console::TextScreen::Changes& changes,
                           const terminal::Ecma48Renderer& renderer, std::string_view bytes) = 0;
  };
  Observer* observer = nullptr;
  // The bytes of every rendered present so far.
  std::size_t bytes() const { return bytes_; }
  terminal::Ecma48Renderer& renderer() { return renderer_; }

  void present(const console::TextScreen& screen,
               const console::TextScreen::Changes& changes) override;
  void lineStarting(const console::TextScreen& screen) override;
  bool keyQueued() override { return next_ < keys_.size() && !atBatchStart(); }
  console::Key peek() override;
  console::Key next() override;
  void discardKeys() override { next_ = batchEnd(); }
  void pause(int milliseconds) override {
    pauses_.push_back(milliseconds);
    presentsBeforePauses_.push_back(presentCount_);
  }
  void ending() override { presentsBeforeEnding_ = presentCount_; }
  bool interactive() const override { return interactiveInput; }
  console::ExitStatus terminationExit() const override { return termination; }
  void close(const console::TextScreen& screen,
             const console::TextScreen::Changes& changes) override;

 private:
  // True when the next key is the first of a batch not yet arrived.
  bool atBatchStart() const {
    return batchesUsed_ < batchStarts_.size() && batchStarts_[batchesUsed_] == next_;
  }
  // Where the batch being typed ends: the start of the next one, or the end
  // of the script.
  std::size_t batchEnd() const {
    return batchesUsed_ < batchStarts_.size() ? batchStarts_[batchesUsed_] : keys_.size();
  }

  std::vector<console::Key> keys_;        // every key of the script, in order
  std::vector<std::size_t> batchStarts_;  // where each batch starts in keys_
  std::size_t next_ = 0;                  // the next key to hand out
  std::size_t batchesUsed_ = 0;

  std::vector<console::TextScreen> lines_;
  std::vector<console::TextScreen> presents_;
  std::size_t presentCount_ = 0;
  std::vector<int> pauses_;
  std::vector<std::size_t> presentsBeforePauses_;
  std::optional<std::size_t> presentsBeforeEnding_;
  bool closed_ = false;
  unsigned beeps_ = 0;

  terminal::Ecma48Renderer renderer_{terminal::Profile{.charset = terminal::Charset::Utf8}};
  std::size_t bytes_ = 0;
  std::string out_;  // the bytes of the latest rendered present
};

// Row `row` (1 to 25) of the screen as text: each cell's code, 80 characters.
std::string rowText(const console::TextScreen& screen, int row);
// The same with trailing spaces removed.
std::string trimmedRow(const console::TextScreen& screen, int row);
inline std::string trimmedRow(const console::Console& console, int row) {
  return trimmedRow(console.screen(), row);
}

}  // namespace test
