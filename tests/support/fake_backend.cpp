// SPDX-License-Identifier: MIT
#include "support/fake_backend.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace test {

void FakeBackend::wait(int timeoutMs, Watch watch, terminal::Session& session) {
  watches.push_back(watch);
  if (steps.empty()) {
    // Nothing more will arrive: a wait without a limit would never end.
    if (timeoutMs < 0) {
      ADD_FAILURE() << "the session waits for ever";
      session.inputLost();
    }
    clock += std::max(timeoutMs, 0);
    return;
  }
  Step& step = steps.front();
  if (step.typed && !watch.keys) {
    if (timeoutMs < 0) {
      ADD_FAILURE() << "the session waits for ever without reading the input";
      session.inputLost();
    }
    clock += std::max(timeoutMs, 0);
    step.afterMs = std::max(step.afterMs - std::max(timeoutMs, 0), 0);
    return;
  }
  if (timeoutMs >= 0 && timeoutMs < step.afterMs) {
    clock += timeoutMs;
    step.afterMs -= timeoutMs;
    return;
  }
  clock += step.afterMs;
  auto arrive = std::move(step.arrive);
  steps.pop_front();
  arrive(session);
}

terminal::Backend::Written FakeBackend::write(std::string_view bytes, int& error) {
  writes.emplace_back(bytes);
  error = writeError;
  return writeResult;
}

void FakeBackend::handBack(std::optional<Place> cursor) {
  log.push_back(std::string("hand back") + (cursor ? " at " + std::to_string(cursor->row) + "," +
                                                         std::to_string(cursor->column)
                                                   : std::string()));
}

std::unique_ptr<terminal::ScreenOutput> FakeBackend::screenOutput(
    const terminal::Profile& profile) {
  if (!ownOutput) return nullptr;
  log.push_back(std::string("asked for an output") + (profile.screen ? " for a screen" : ""));
  return ownOutput(profile);
}

}  // namespace test
