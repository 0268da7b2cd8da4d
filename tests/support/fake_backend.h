// SPDX-License-Identifier: MIT
// A platform for the session's tests that does what each test scripts: what
// "arrives" while the program waits, each step so many milliseconds after
// the one before. A wait that runs out first moves the clock on by its time
// and leaves the step for the next wait. What is typed (or read from a pipe)
// arrives only at a wait that reads the input: to any other it is as if
// nothing came. A wait without a limit when nothing more can arrive fails
// the test. It records what the session has it do: the writes, the restore
// publications, what each wait watched, the hand-backs.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/session.h"

namespace test {

class FakeBackend final : public terminal::Backend {
 public:
  struct Step {
    std::function<void(terminal::Session&)> arrive;
    int afterMs = 0;
    bool typed = false;  // input, which only a wait that reads it takes
  };

  std::deque<Step> steps;              // one per wait
  std::vector<std::string> writes;     // every write, in order
  std::vector<std::string> published;  // every restore publication
  std::vector<Watch> watches;          // what each wait watched
  // Hand-backs, now-writes and the requests for an output of its own, in
  // order; an output of the test's own may log here too.
  std::vector<std::string> log;
  std::optional<Size> windowSize;  // nothing: not a terminal
  bool holdingTerminal = true;
  Written writeResult = Written::All;
  int writeError = 0;
  int discards = 0;
  bool ctrl = false;  // Ctrl held, as the Linux console tells it
  int ctrlAsked = 0;
  std::int64_t clock = 1000;
  // An output of its own that draws the screen (as the Windows console API
  // does); unset, the session writes its own bytes.
  std::function<std::unique_ptr<terminal::ScreenOutput>(const terminal::Profile&)> ownOutput;

  void wait(int timeoutMs, Watch watch, terminal::Session& session) override;
  void checkEvents(terminal::Session&) override {}
  Written write(std::string_view bytes, int& error) override;
  void writeNow(std::string_view bytes) override { log.push_back("now:" + std::string(bytes)); }
  void discardInput() override { ++discards; }
  bool ctrlHeld() override {
    ++ctrlAsked;
    return ctrl;
  }
  std::optional<Size> size() override { return windowSize; }
  bool holding() const override { return holdingTerminal; }
  void handBack(std::optional<Place> cursor) override;
  void handBackNow() override { log.push_back("hand back now"); }
  void publishRestore(std::string_view bytes) override { published.emplace_back(bytes); }
  std::int64_t nowMs() override { return clock; }
  console::ExitStatus terminationExit() const override { return {143, 15}; }
  std::string errorText(int error) const override { return "error " + std::to_string(error); }
  std::unique_ptr<terminal::ScreenOutput> screenOutput(const terminal::Profile& profile) override;
};

}  // namespace test
