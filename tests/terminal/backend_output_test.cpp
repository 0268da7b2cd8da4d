// SPDX-License-Identifier: MIT
// A backend that draws the screen itself (the Windows console API): the
// session gives every screen, size and hand-back to that output, writes no
// bytes of its own, and keeps its rules (the too-small gate, the cursor
// handed back at the print position).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_backend.h"
#include "terminal/session.h"

namespace {

using console::Key;
using console::TextScreen;
using terminal::Backend;
using terminal::Profile;
using terminal::ScreenOutput;
using terminal::Session;
namespace key = console::key;

using Log = std::vector<std::string>;

// Logs what it is asked to do; appends nothing to the session's bytes.
class LoggingOutput final : public ScreenOutput {
 public:
  LoggingOutput(Log& log, const bool& gone) : log_(log), gone_(gone) {}

  void present(const TextScreen& screen, const TextScreen::Changes&, std::string&) override {
    log_.push_back("present row 1: " + std::string(1, static_cast<char>(screen.cell(1, 1).code)));
  }
  void lineStarting(const TextScreen&, std::string&) override { log_.push_back("line"); }
  void setView(const terminal::View& view, std::string&) override {
    log_.push_back("view " + std::to_string(view.window.rows) + "x" +
                   std::to_string(view.window.columns) + (view.fits ? "" : ": the message"));
  }
  void invalidate() override { log_.push_back("invalidate"); }
  bool lost() const override { return gone_; }
  void close(const TextScreen&, const TextScreen::Changes&, terminal::Place cursor,
             std::string&) override {
    log_.push_back("close at " + std::to_string(cursor.row) + "," + std::to_string(cursor.column));
  }
  void suspend(terminal::Place, std::string&) override { log_.push_back("suspend"); }
  std::string restoreBytes() const override { return {}; }
  void cursorStyleReported(int) override {}

 private:
  Log& log_;
  const bool& gone_;
};

// The shared fake platform, with an output of its own that logs into the
// same log as its hand-backs.
struct Drawing {
  Drawing() {
    auto owned = std::make_unique<test::FakeBackend>();
    backend = owned.get();
    backend->windowSize = Backend::Size{25, 80};
    backend->ownOutput = [this](const Profile&) {
      return std::make_unique<LoggingOutput>(backend->log, consoleGone);
    };
    fake = std::move(owned);
  }
  Log& log() { return backend->log; }
  void arrive(std::function<void(Session&)> step) { backend->steps.push_back({std::move(step)}); }

  std::unique_ptr<test::FakeBackend> fake;  // until the session takes it
  test::FakeBackend* backend;
  bool consoleGone = false;  // the output can no longer draw
};

const Profile kConsole{.screen = true, .rawInput = true, .charset = terminal::Charset::Utf8};

TextScreen screenOf(char first) {
  TextScreen s;
  s.setPosition(1, 1);
  s.writeChar(static_cast<std::uint8_t>(first));
  s.setPosition(7, 12);
  return s;
}

TEST(BackendOutput, TheBackendsOwnOutputShowsEveryScreenAndNoBytesAreWritten) {
  Drawing run;
  run.arrive([](Session& s) { s.keyRead('a'); });
  Session session(kConsole, std::move(run.fake));
  TextScreen screen = screenOf('x');
  session.present(screen, screen.takeChanges());
  EXPECT_EQ(session.next(), Key{'a'});
  screen = screenOf('y');
  session.present(screen, screen.takeChanges());
  session.close(screen, screen.takeChanges());
  EXPECT_EQ(run.log(), (Log{"asked for an output for a screen", "view 25x80", "present row 1: x",
                            "present row 1: y", "close at 7,12", "hand back at 7,12"}));
  EXPECT_TRUE(run.backend->writes.empty());
  // Nothing to write on the way out: the backend's to do.
  EXPECT_TRUE(run.backend->published.empty());
}

// Below 80 by 25 the keys wait, whoever draws; growing repaints.
TEST(BackendOutput, TheTooSmallGateHoldsWithTheBackendsOwnOutput) {
  Drawing run;
  test::FakeBackend* backend = run.backend;
  backend->windowSize = Backend::Size{20, 50};
  run.arrive([](Session& s) { s.keyRead('a'); });
  run.arrive([backend](Session& s) {
    backend->windowSize = Backend::Size{25, 80};
    s.resized();
  });
  Session session(kConsole, std::move(run.fake));
  EXPECT_FALSE(session.keyQueued());  // 'a' came and waits
  EXPECT_EQ(session.next(), Key{'a'});
  EXPECT_EQ(run.log(),
            (Log{"asked for an output for a screen", "view 20x50: the message", "view 25x80"}));
}

// An output that can no longer draw ends the input, as a write that fails
// does: the keys typed go, and the program ends as at the end of its input.
TEST(BackendOutput, AnOutputThatCanNoLongerDrawEndsTheInput) {
  Drawing run;
  Session session(kConsole, std::move(run.fake));
  session.keyRead('a');
  TextScreen screen = screenOf('x');
  run.consoleGone = true;
  session.present(screen, screen.takeChanges());
  EXPECT_FALSE(session.inputOpen());
  EXPECT_EQ(session.next(), key::kEndOfInput);
  session.close(screen, screen.takeChanges());
  EXPECT_EQ(run.log().back(), "hand back");  // no cursor: nothing more is drawn
}

// A backend that offers nothing gets the session's own ECMA-48 output.
TEST(BackendOutput, WithoutItTheSessionWritesTheScreensBytes) {
  Drawing run;
  run.backend->ownOutput = [](const Profile&) -> std::unique_ptr<ScreenOutput> { return nullptr; };
  Session session(kConsole, std::move(run.fake));
  TextScreen screen = screenOf('x');
  session.present(screen, screen.takeChanges());
  EXPECT_EQ(run.log(), (Log{"asked for an output for a screen"}));
  EXPECT_EQ(run.backend->writes.size(), 1u);
}

}  // namespace
