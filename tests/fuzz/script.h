// SPDX-License-Identifier: MIT
// The platform under the fuzzed session: the bytes of an input's body
// arriving in bursts on a clock of its own, with the signals, resizes and
// stops the marks ask for, the end of the input, and an output that shows
// what it is written in a test terminal (tests/support/vt_screen) of the
// window's size, or fails from a chosen write on. One script runs the whole
// input; a program that ends (a break, a signal) leaves the rest to the
// next one, started in the same terminal.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/input.h"
#include "support/vt_screen.h"
#include "terminal/session.h"

namespace fuzz {

class Script {
 public:
  Script(const Setup& setup, std::span<const std::uint8_t> body);

  // A Backend for the session of the next program, which it runs; what
  // the script notes of the program before is forgotten.
  std::unique_ptr<terminal::Backend> backend();

  // --- What the backend does -------------------------------------------------
  void wait(int timeoutMs, terminal::Backend::Watch watch, terminal::Session& session);
  void checkEvents(terminal::Session& session);
  terminal::Backend::Written write(std::string_view bytes, int& error);
  void writeNow(std::string_view bytes);
  void discardInput();
  bool ctrlHeld() const;
  std::optional<terminal::WindowSize> size() const { return window_; }
  bool holding() const { return holding_; }
  std::int64_t nowMs() const { return clock_; }
  void handBack(bool now, std::optional<terminal::Place> cursor);
  void publishRestore(std::string_view bytes) { restore_ = bytes; }

  // --- What the checks look at -----------------------------------------------
  // The terminal as the user sees it, and its size.
  const test::VtScreen& terminal() const { return vt_; }
  terminal::WindowSize shownSize() const { return window_.value_or(terminal::WindowSize{}); }
  // The window as the session last looked at it: a program told to end
  // looks no more.
  terminal::WindowSize sessionWindow() const { return windowTold_; }
  // How often the window changed, or the program was continued, so far.
  int windowChanges() const { return windowChanges_; }
  // Writing failed: nothing written since shows.
  bool outputFailed() const { return failed_; }
  // A write of the program running now failed.
  bool writeFailed() const { return writeFailed_; }
  // The end of the input was reported to the program running now.
  bool inputOver() const { return endReported_; }
  // The hand-backs of the program running now, and the cursor the last
  // normal one was given.
  int handBacks() const { return handBacks_; }
  std::optional<terminal::Place> handBackCursor() const { return handBackCursor_; }
  const std::string& publishedRestore() const { return restore_; }

 private:
  enum class Kind { Terminate, Break, Window, Stop, Continue };
  struct Event {
    std::int64_t at;
    Kind kind;
    int window;  // for Kind::Window
  };
  struct Burst {
    std::int64_t at;
    std::string bytes;
  };

  void parse(std::span<const std::uint8_t> body);
  void deliver(const Event& event, terminal::Session& session);
  void eventAt(Event event);

  const Setup& setup_;
  std::deque<Event> events_;  // by time
  std::deque<Burst> bursts_;  // by time
  std::int64_t endAt_ = 0;    // when the input ends, once every burst is read
  bool endReported_ = false;
  std::int64_t clock_ = 1000;
  std::optional<terminal::WindowSize> window_;
  bool holding_ = true;
  terminal::WindowSize windowTold_;
  int windowChanges_ = 0;
  test::VtScreen vt_;
  int writes_ = 0;
  bool failed_ = false;
  bool writeFailed_ = false;
  int handBacks_ = 0;
  std::optional<terminal::Place> handBackCursor_;
  std::string restore_;
};

}  // namespace fuzz
