// The real terminal on a POSIX system: termios, signals, reading and writing
// the file descriptors. Everything above it sees keys and a screen model;
// this is the only code that makes system calls.
#pragma once

#include <termios.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "terminal/input/key_decoder.h"
#include "terminal/output/screen_output.h"
#include "terminal/system_terminal.h"

namespace console {

class PosixTerminal final : public SystemTerminal {
 public:
  // Takes over the terminal on these descriptors: raw keyboard mode when the
  // input is a terminal that can show the screen, and the signal handlers
  // that hand it back. There is one per process: signals are per process.
  PosixTerminal(int input, int output);
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  void present(const TextScreen& screen, const TextScreen::Changes& changes) override;
  void lineStarting(const TextScreen& screen) override;
  bool keyQueued() override;
  Key peek() override;
  Key next() override;
  void discardKeys() override;
  void pause(int milliseconds) override;
  bool interactive() const override { return rawInput_; }
  console::ExitStatus terminationExit() const override {
    return {128 + terminatingSignal_, terminatingSignal_};
  }
  void close(const TextScreen& screen, const TextScreen::Changes& changes) override;
  std::string outputError() const override;

  // Why the signal handlers could not all be installed (an errno), or 0.
  // Until they are, the terminal is left as it was found.
  int signalsError() const { return signalsError_; }

 private:
  using Clock = std::chrono::steady_clock;

  // Waits up to timeoutMs (-1: until something happens) for input or a
  // signal, decodes what arrived into keys_ and acts on the signals.
  void pump(int timeoutMs);
  void readInput();
  void handleSignals();
  void suspend();
  void resume();
  bool foreground() const;
  void takeTerminal();
  void releaseModes(int when);
  void checkSize();
  void prepareRestore();
  void flush();
  void outputFailed(int error);
  void inputLost();

  int input_;               // keyboard (or pipe/file) descriptor
  int output_;              // screen descriptor
  int tty_;                 // the terminal among them, for job control; -1 for none
  bool outputIsTerminal_;   // a write error EIO means a hang-up, not a full disk
  bool rawInput_;           // keys decoded in raw mode, or literal lines
  bool haveModes_ = false;  // saved_ holds the keyboard's modes found at the start
  termios saved_{};         // those modes
  bool holding_ = false;    // the terminal is ours now (not stopped, not in the background)
  int signalsError_ = 0;    // why a signal handler is missing, or 0
  bool canShow_ = true;     // the terminal is at least 80 by 25
  KeyDecoder decoder_;      // bytes to keys
  std::optional<Clock::time_point> sequenceDeadline_;  // when a cut-short sequence stands as it is
  std::deque<Key> keys_;                               // keys decoded and not yet taken
  bool inputEnded_ = false;                            // end of file or a keyboard that is gone
  bool partialLine_ = false;                    // literal input: bytes since the last newline
  bool outputLost_ = false;                     // the screen can no longer be written
  int outputErrno_ = 0;                         // a write error to report, 0 for none
  int terminatingSignal_ = 0;                   // the signal behind key::kTerminate
  std::unique_ptr<ScreenOutput> screenOutput_;  // ECMA-48 or plain text
  std::string out_;                             // what the current update writes, sent in one write
  std::string restore_;  // the restore sequence last handed to the signal handlers
  bool closed_ = false;
};

}  // namespace console
