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

class DrawingBackend final : public Backend {
 public:
  explicit DrawingBackend(Log& log) : log_(log) {}

  std::vector<std::function<void(Session&)>> steps;  // one per wait, in order
  std::size_t next = 0;
  Size window{25, 80};
  int writes = 0;
  int publications = 0;
  bool ownOutput = true;
  bool consoleGone = false;  // the output can no longer draw

  void wait(int, Watch, Session& session) override {
    if (next < steps.size()) {
      steps[next++](session);
    } else {
      session.inputLost();
    }
  }
  void checkEvents(Session&) override {}
  Written write(std::string_view, int&) override {
    ++writes;
    return Written::All;
  }
  void writeNow(std::string_view) override { ++writes; }
  void discardInput() override {}
  std::optional<Size> size() override { return window; }
  bool holding() const override { return true; }
  void handBackNow() override { log_.push_back("hand back now"); }
  void handBack(std::optional<Place> cursor) override {
    log_.push_back(cursor ? "hand back at " + std::to_string(cursor->row) + "," +
                                std::to_string(cursor->column)
                          : "hand back");
  }
  void publishRestore(std::string_view) override { ++publications; }
  std::int64_t nowMs() override { return 0; }
  console::ExitStatus terminationExit() const override { return {1, 0}; }
  std::string errorText(int) const override { return {}; }
  std::unique_ptr<ScreenOutput> screenOutput(const Profile& profile) override {
    log_.push_back(std::string("asked for an output") + (profile.screen ? " for a screen" : ""));
    if (!ownOutput) return nullptr;
    return std::make_unique<LoggingOutput>(log_, consoleGone);
  }

 private:
  Log& log_;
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
  Log log;
  auto owned = std::make_unique<DrawingBackend>(log);
  DrawingBackend* backend = owned.get();
  backend->steps.push_back([](Session& s) { s.keyRead('a'); });
  Session session(kConsole, std::move(owned));
  TextScreen screen = screenOf('x');
  session.present(screen, screen.takeChanges());
  EXPECT_EQ(session.next(), Key{'a'});
  screen = screenOf('y');
  session.present(screen, screen.takeChanges());
  session.close(screen, screen.takeChanges());
  EXPECT_EQ(log, (Log{"asked for an output for a screen", "view 25x80", "present row 1: x",
                      "present row 1: y", "close at 7,12", "hand back at 7,12"}));
  EXPECT_EQ(backend->writes, 0);
  EXPECT_EQ(backend->publications, 0);  // nothing to write on the way out: the backend's to do
}

// Below 80 by 25 the keys wait, whoever draws; growing repaints.
TEST(BackendOutput, TheTooSmallGateHoldsWithTheBackendsOwnOutput) {
  Log log;
  auto owned = std::make_unique<DrawingBackend>(log);
  DrawingBackend* backend = owned.get();
  backend->window = {20, 50};
  backend->steps.push_back([](Session& s) { s.keyRead('a'); });
  backend->steps.push_back([backend](Session& s) {
    backend->window = {25, 80};
    s.resized();
  });
  Session session(kConsole, std::move(owned));
  EXPECT_FALSE(session.keyQueued());  // 'a' came and waits
  EXPECT_EQ(session.next(), Key{'a'});
  EXPECT_EQ(log,
            (Log{"asked for an output for a screen", "view 20x50: the message", "view 25x80"}));
}

// An output that can no longer draw ends the input, as a write that fails
// does: the keys typed go, and the program ends as at the end of its input.
TEST(BackendOutput, AnOutputThatCanNoLongerDrawEndsTheInput) {
  Log log;
  auto owned = std::make_unique<DrawingBackend>(log);
  DrawingBackend* backend = owned.get();
  Session session(kConsole, std::move(owned));
  session.keyRead('a');
  TextScreen screen = screenOf('x');
  backend->consoleGone = true;
  session.present(screen, screen.takeChanges());
  EXPECT_FALSE(session.inputOpen());
  EXPECT_EQ(session.next(), key::kEndOfInput);
  session.close(screen, screen.takeChanges());
  EXPECT_EQ(log.back(), "hand back");  // no cursor: nothing more is drawn
}

// A backend that offers nothing gets the session's own ECMA-48 output.
TEST(BackendOutput, WithoutItTheSessionWritesTheScreensBytes) {
  Log log;
  auto owned = std::make_unique<DrawingBackend>(log);
  DrawingBackend* backend = owned.get();
  backend->ownOutput = false;
  Session session(kConsole, std::move(owned));
  TextScreen screen = screenOf('x');
  session.present(screen, screen.takeChanges());
  EXPECT_EQ(log, (Log{"asked for an output for a screen"}));
  EXPECT_EQ(backend->writes, 1);
}

}  // namespace
