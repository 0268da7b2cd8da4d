// SPDX-License-Identifier: MIT
#include "fuzz/script.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include "fuzz/checks.h"

namespace fuzz {

using terminal::Backend;
using terminal::Session;
using terminal::WindowSize;

namespace {

// The keys Ins sends, typed where the input asks for insert mode.
constexpr std::string_view kIns = "\x1b[2~";

// The shell's lines while the program is stopped.
constexpr std::string_view kShellLines = "\r\n[1]+  Stopped    varnoka-help\r\n$ fg\r\n";

class ScriptedBackend final : public Backend {
 public:
  explicit ScriptedBackend(Script& script) : script_(script) {}

  void wait(int timeoutMs, Watch watch, Session& session) override {
    script_.wait(timeoutMs, watch, session);
  }
  void checkEvents(Session& session) override { script_.checkEvents(session); }
  Written write(std::string_view bytes, int& error) override { return script_.write(bytes, error); }
  void writeNow(std::string_view bytes) override { script_.writeNow(bytes); }
  void discardInput() override { script_.discardInput(); }
  bool ctrlHeld() override { return script_.ctrlHeld(); }
  std::optional<Size> size() override { return script_.size(); }
  bool holding() const override { return script_.holding(); }
  void handBack(std::optional<Place> cursor) override { script_.handBack(false, cursor); }
  void handBackNow() override { script_.handBack(true, std::nullopt); }
  void publishRestore(std::string_view bytes) override { script_.publishRestore(bytes); }
  std::int64_t nowMs() override { return script_.nowMs(); }
  console::ExitStatus terminationExit() const override {
    return {128 + kSignalOfTerminate, kSignalOfTerminate};
  }
  std::string errorText(int error) const override { return "error " + std::to_string(error); }

 private:
  Script& script_;
};

}  // namespace

Script::Script(const Setup& setup, std::span<const std::uint8_t> body)
    : setup_(setup),
      window_(kWindows[setup.window]),
      vt_(shownSize().rows, shownSize().columns, profileOf(setup).eraseInBackground) {
  parse(body);
}

std::unique_ptr<Backend> Script::backend() {
  // An input that ended ends again for the next program.
  endReported_ = false;
  windowTold_ = shownSize();
  writeFailed_ = false;
  handBacks_ = 0;
  handBackCursor_.reset();
  restore_.clear();
  return std::make_unique<ScriptedBackend>(*this);
}

// Bursts and events on the script's clock. Signals are noted before the
// bytes read with them.
void Script::parse(std::span<const std::uint8_t> body) {
  const bool typeIns = setup_.insertAtStart && !setup_.pipe;
  std::int64_t at = clock_;
  std::string bytes(typeIns ? kIns : "");
  auto burstEnds = [&](int gapMs) {
    if (!bytes.empty()) bursts_.push_back({at, std::exchange(bytes, {})});
    at += gapMs;
  };
  const int arrivalMs = setup_.slowTyping ? kSlowArrivalMs : kArrivalMs;
  int lastGap = arrivalMs;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const std::uint8_t b = body[i];
    switch (markOf(setup_, b)) {
      case Mark::Arrival:
        burstEnds(lastGap = arrivalMs);
        break;
      case Mark::Pause:
        burstEnds(lastGap = kPauseMs);
        break;
      case Mark::Signal: {
        const std::uint8_t which = i + 1 < body.size() ? body[++i] : 0;
        if (which & 1) {
          events_.push_back({at, Kind::Terminate, 0});
        } else if (which < 0x80) {
          events_.push_back({at, Kind::Break, 0});
        } else if (which < 0xC0) {
          events_.push_back({at, Kind::Window, (which >> 1) & 7});
        } else {
          events_.push_back({at, Kind::Stop, 0});
        }
        break;
      }
      case Mark::None:
        bytes.push_back(static_cast<char>(b));
        if (typeIns && b == '\r') bytes += kIns;
        lastGap = arrivalMs;
        break;
    }
  }
  // The end comes as long after the last burst as the next one would have.
  const bool gapTaken = bytes.empty();
  burstEnds(lastGap);
  endAt_ = gapTaken ? at - lastGap : at;
}

bool Script::ctrlHeld() const { return setup_.ctrlHeld; }

void Script::eventAt(Event event) {
  const auto after = std::upper_bound(events_.begin(), events_.end(), event.at,
                                      [](std::int64_t at, const Event& e) { return at < e.at; });
  events_.insert(after, event);
}

void Script::deliver(const Event& event, Session& session) {
  switch (event.kind) {
    case Kind::Terminate:
      session.terminationRequested();
      return;
    case Kind::Break:
      session.breakRequested();
      return;
    case Kind::Window:
      window_ = kWindows[event.window];
      ++windowChanges_;
      vt_.resize(shownSize().rows, shownSize().columns);
      // A program told to end, or stopped, does not look at the window.
      if (holding_ && !session.terminating()) windowTold_ = shownSize();
      session.resized();
      return;
    case Kind::Stop:
      // A signal that ends the program wins over a stop.
      if (session.terminating() || !holding_) return;
      session.handingBack();
      holding_ = false;
      if (!failed_) vt_.write(kShellLines);
      eventAt({clock_ + kStoppedMs, Kind::Continue, 0});
      return;
    case Kind::Continue:
      holding_ = true;
      ++windowChanges_;
      windowTold_ = shownSize();
      session.takenBack();
      return;
  }
}

void Script::checkEvents(Session& session) {
  while (!events_.empty() && events_.front().at <= clock_) {
    const Event event = events_.front();
    events_.pop_front();
    deliver(event, session);
  }
}

// Runs the clock on to the first thing that can come (events always, bytes
// only while keys are read, the end while the terminal is watched at all)
// or to the wait's end, whichever is first, and reports what came then:
// the events first, then one burst or the end.
void Script::wait(int timeoutMs, Backend::Watch watch, Session& session) {
  constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
  const std::int64_t limit = timeoutMs < 0 ? kNever : clock_ + timeoutMs;
  for (;;) {
    std::int64_t next = events_.empty() ? kNever : events_.front().at;
    if (watch.keys && !bursts_.empty()) next = std::min(next, bursts_.front().at);
    const bool endCanCome = (watch.keys || watch.hangup) && bursts_.empty() && !endReported_;
    if (endCanCome) next = std::min(next, endAt_);
    if (next == kNever && limit == kNever) {
      // Nothing will ever come. A window too small to show the screen is
      // the user's to enlarge; any other wait without end is a hang.
      const WindowSize shown = shownSize();
      std::fprintf(stderr, "the session waits for ever: keys %d, hangup %d, %zu bursts unread\n",
                   watch.keys, watch.hangup, bursts_.size());
      FUZZ_CHECK(shown.rows < console::TextScreen::kRows ||
                 shown.columns < console::TextScreen::kColumns);
      eventAt({clock_, Kind::Window, 0});
      continue;
    }
    if (next > limit) {
      clock_ = limit;
      return;
    }
    clock_ = std::max(clock_, next);
    break;
  }
  checkEvents(session);
  if (session.terminating()) return;
  if (watch.keys && !bursts_.empty() && bursts_.front().at <= clock_) {
    const std::string bytes = std::move(bursts_.front().bytes);
    bursts_.pop_front();
    session.bytesRead(bytes);
  } else if ((watch.keys || watch.hangup) && bursts_.empty() && !endReported_ && endAt_ <= clock_) {
    endReported_ = true;
    // Read, the end is the end of the file; only watched, the terminal hung up.
    if (watch.keys) {
      session.inputEnded();
    } else {
      session.inputLost();
    }
  }
}

Backend::Written Script::write(std::string_view bytes, int& error) {
  ++writes_;
  if (setup_.failingWrite != 0 && writes_ >= setup_.failingWrite) failed_ = true;
  if (!failed_) {
    vt_.write(bytes);
    return Backend::Written::All;
  }
  writeFailed_ = true;
  error = setup_.diskFull ? kDiskFull : 0;
  return setup_.diskFull ? Backend::Written::Failed : Backend::Written::ReaderGone;
}

void Script::writeNow(std::string_view bytes) {
  if (!failed_) vt_.write(bytes);
}

// What arrived and was not read yet is dropped.
void Script::discardInput() {
  if (!holding_) return;
  while (!bursts_.empty() && bursts_.front().at <= clock_) bursts_.pop_front();
}

void Script::handBack(bool now, std::optional<terminal::Place> cursor) {
  ++handBacks_;
  if (!now) handBackCursor_ = cursor;
}

}  // namespace fuzz
