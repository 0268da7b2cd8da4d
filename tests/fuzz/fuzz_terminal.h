// The fuzz target's terminal: keys from the bytes of an input's body, one
// burst at a time, through a key decoder (or as literal lines when input is
// a pipe), with the signals and pauses the marks ask for. It checks the
// screen at every key it hands out and every screen it shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/keys.h"
#include "console/terminal.h"
#include "console/text_screen.h"
#include "fuzz/input.h"
#include "terminal/input/key_decoder.h"

namespace fuzz {

class FuzzTerminal final : public console::Terminal {
 public:
  FuzzTerminal(const Setup& setup, std::span<const std::uint8_t> body)
      : setup_(setup),
        body_(body),
        decoder_(setup.utf8 ? console::Charset::Utf8 : console::Charset::Ascii) {}

  // A fresh console: what the terminal notes of the last one is forgotten.
  void watch(const console::TextScreen* screen) {
    screen_ = screen;
    closes_ = 0;
    breakTaken_ = false;
  }
  // An inputString call with this prompt begins.
  void beginInput(std::string_view prompt) {
    prompt_ = prompt;
    lineStarts_ = 0;
    pauses_.clear();
  }

  void present(const console::TextScreen& screen,
               const console::TextScreen::Changes& changes) override;
  void lineStarting(const console::TextScreen& screen) override;
  bool keyQueued() override { return !keys_.empty(); }
  console::Key peek() override;
  console::Key next() override;
  void discardKeys() override;
  void pause(int milliseconds) override;
  void ending() override {}
  bool interactive() const override { return !setup_.pipe; }
  console::ExitStatus terminationExit() const override { return {128 + signal_, signal_}; }
  void close(const console::TextScreen& screen, const console::TextScreen::Changes&) override;

  // Puts a key taken back at the front of the queue.
  void requeue(console::Key k) { keys_.push_front(k); }
  // The key next() would give, without reading more input.
  std::optional<console::Key> queuedFront() const {
    if (keys_.empty()) return std::nullopt;
    return keys_.front();
  }
  // Keys handed out by next() since the last call, repaint requests left out.
  std::vector<console::Key> takeLog() { return std::exchange(log_, {}); }
  bool ended() const { return ended_; }
  int closes() const { return closes_; }
  bool breakTaken() const { return breakTaken_; }
  const std::vector<int>& pauses() const { return pauses_; }
  unsigned long presents() const { return presents_; }

 private:
  void readBurst();
  void take(std::string& bytes);

  const Setup& setup_;
  std::span<const std::uint8_t> body_;
  std::size_t position_ = 0;  // the next byte of body_ to arrive
  console::KeyDecoder decoder_;
  std::deque<console::Key> keys_;
  std::vector<console::Key> log_;
  const console::TextScreen* screen_ = nullptr;
  std::string_view prompt_;  // of the inputString call under way
  int lineStarts_ = 0;       // lines started in that call
  std::vector<int> pauses_;  // pauses asked for in that call
  unsigned long presents_ = 0;
  bool partialLine_ = false;  // literal input: bytes since the last newline
  bool ended_ = false;        // the input ended and kEndOfInput was given
  bool breakTaken_ = false;   // a break key was handed out to this console
  int signal_ = 0;
  int closes_ = 0;
};

}  // namespace fuzz
