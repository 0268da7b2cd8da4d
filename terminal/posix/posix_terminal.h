// SPDX-License-Identifier: MIT
// The real terminal on a POSIX system: termios and job control, waiting on
// the keyboard and the signals' pipe, reading and writing the descriptors.
// The rules of a run are the session's; this only waits, reads, writes and
// sets modes. With signals.cpp it is the only code that makes system calls.
#pragma once

#include <termios.h>

#include "terminal/session.h"

namespace terminal {

class PosixBackend final : public Backend {
 public:
  // Takes over the terminal on these descriptors whenever the program is in
  // the foreground, and only then: raw keyboard mode when `rawInput`. There
  // is one per process: the signal handlers it relies on are per process.
  PosixBackend(int input, int output, bool rawInput);
  ~PosixBackend() override;
  PosixBackend(const PosixBackend&) = delete;
  PosixBackend& operator=(const PosixBackend&) = delete;

  void wait(int timeoutMs, Watch watch, Session& session) override;
  void checkEvents(Session& session) override;
  Written write(std::string_view bytes, int& error) override;
  void writeNow(std::string_view bytes) override;
  void discardInput() override;
  bool ctrlHeld() override;
  std::optional<Size> size() override;
  bool holding() const override { return holding_; }
  // The terminal's cursor is where the output left it: `cursor` needs nothing.
  void handBack(std::optional<Place> cursor) override;
  void handBackNow() override;
  void publishRestore(std::string_view bytes) override;
  std::int64_t nowMs() override;
  ExitStatus terminationExit() const override { return {128 + signal_, signal_}; }
  std::string errorText(int error) const override;

 private:
  bool foreground() const;
  void takeTerminal();
  void release(bool now);
  void handleSignals(Session& session);
  void stop(Session& session);
  void readInput(Session& session);

  int input_;               // keyboard (or pipe/file) descriptor
  int output_;              // screen descriptor
  int tty_;                 // the terminal among them, for job control; -1 for none
  bool outputIsTerminal_;   // a write error EIO means a hang-up, not a full disk
  bool rawInput_;           // the keyboard is set to raw mode
  bool haveModes_ = false;  // saved_ and raw_ hold the keyboard's modes
  termios saved_{};         // the modes found when the terminal was last taken, to hand back
  termios raw_{};           // the program's own modes, made from saved_
  bool holding_ = false;    // the terminal is the program's (not stopped, not in the background)
  bool done_ = false;       // handed back for good: never taken again
  int cookedBytes_ = 0;     // bytes still to read that were typed in cooked mode with ICRNL
  int signal_ = 0;          // the signal that ends the program, once one came
};

}  // namespace terminal
