// SPDX-License-Identifier: MIT
// An in-memory terminal for the benchmarks and the renderer's byte tests. Keys come in batches, the
// way they come from a keyboard: every key of a batch is queued at once, and the console only shows
// the screen (present) when a batch is used up and it has to wait for the next one. Each present
// can be rendered to ECMA-48 as the real terminal would write it, so the bytes of every screen
// update are known without a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/terminal.h"
#include "terminal/output/ecma48.h"

namespace test {

class ScriptTerminal : public console::Terminal {
 public:
  // With render set, every present goes through an ECMA-48 renderer (UTF-8,
  // an 80 by 25 terminal) and its bytes are counted; otherwise a present only
  // takes the screen's changes.
  explicit ScriptTerminal(bool render);

  // Appends a batch: each byte is the key of that character code ('\r' is
  // Enter).
  void addBatch(std::string_view keys);
  // Starts the script again from its first batch.
  void rewind();
  std::size_t batchesUsed() const { return batch_; }

  // Called at every present with the screen as it is about to be shown, the
  // renderer as it stands before showing it, and the bytes that showed it.
  struct Observer {
    virtual ~Observer() = default;
    virtual void presented(const console::TextScreen& screen,
                           const console::TextScreen::Changes& changes,
                           const terminal::Ecma48Renderer& renderer, std::string_view bytes) = 0;
  };
  Observer* observer = nullptr;

  // Screen updates and their bytes so far (render only).
  std::size_t presents() const { return presents_; }
  std::size_t bytes() const { return bytes_; }
  terminal::Ecma48Renderer& renderer() { return renderer_; }

  void present(const console::TextScreen& screen,
               const console::TextScreen::Changes& changes) override;
  void lineStarting(const console::TextScreen&) override {}
  console::ExitStatus terminationExit() const override { return {}; }
  bool keyQueued() override { return next_ < batchEnd_; }
  console::Key peek() override;
  console::Key next() override;
  void discardKeys() override { next_ = batchEnd_; }
  void pause(int) override {}
  void ending() override {}
  bool interactive() const override { return true; }
  void close(const console::TextScreen& screen,
             const console::TextScreen::Changes& changes) override {
    present(screen, changes);
  }

 private:
  // The batch is used up: the keyboard "waits" for the next one.
  bool waitForBatch();

  bool render_;
  terminal::Ecma48Renderer renderer_;
  std::vector<console::Key> keys_;  // every batch, one after another
  std::vector<std::size_t> ends_;   // where each batch ends in keys_
  std::size_t next_ = 0;            // the next key to hand out
  std::size_t batchEnd_ = 0;        // the end of the batch being typed
  std::size_t batch_ = 0;           // batches started so far
  std::size_t presents_ = 0;
  std::size_t bytes_ = 0;
  std::string out_;  // the bytes of the latest present
};

}  // namespace test
