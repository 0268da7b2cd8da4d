// SPDX-License-Identifier: MIT
// Signals, which belong to the process: the one part of the program that
// runs inside signal handlers. A handler only notes that its signal came
// and wakes the main loop through a pipe that every wait also watches. Two
// kinds of signal hand the terminal back from the handler itself, with
// async-signal-safe calls on data published here in advance: a crash, and a
// signal that ends the program while it is blocked writing to a terminal
// that takes no output.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string_view>

namespace terminal::signals {

// Installs every handler, and the crash handlers' own stack; once in a
// process. Signals that were ignored when the program started stay
// ignored. False when the system refused one (errno says why); what was
// installed stays until remove().
bool install();
// The program is done with its signals: from now on each one acts as it did
// before install(), and the wake-up pipe is closed. The handlers stay in
// place and each gives its signal the action found back when it comes,
// which costs nothing for the signals that never do (the process ends
// soon after).
void remove();

// --- What a handler hands back ------------------------------------------------
// The keyboard's modes to put back, on this descriptor; from just before
// raw mode is set until just after it is undone.
void publishModes(int fd, const termios& modes);
void withdrawModes();
// The bytes that hand the screen back, written to this descriptor: at most
// TerminalModes::kLongestRestore of them (restore_slot.h).
void publishRestore(int fd, std::string_view bytes);
void withdrawRestore();

// --- The main loop's side -----------------------------------------------------
// The pipe a wait watches for signals; -1 when none could be made.
int wakeFd();
// Empties the pipe.
void drainWake();
// True when a signal came since the last call.
bool takeAnyPending();
// True when this signal came since it was last taken.
bool takePending(int signal);
// True when the signal ends the program.
bool terminates(int signal);
// The number of signal slots: signals are 1 to kSlots - 1.
int slots();

// While a write of the screen is under way: a signal that ends the program
// then hands the terminal back and ends it at once, since the write may
// never finish. Constructed, it reports whether such a signal came already
// (then nothing should be written).
class BlockingWrite {
 public:
  BlockingWrite();
  ~BlockingWrite();
  BlockingWrite(const BlockingWrite&) = delete;
  BlockingWrite& operator=(const BlockingWrite&) = delete;
  bool terminationPending() const { return terminationPending_; }

 private:
  bool terminationPending_;
};

// Writes what the descriptor takes at once and drops the rest.
// Async-signal-safe.
void writeWithoutBlocking(int fd, const char* data, std::size_t size);

// Ends the process by `signal` the way its default action would.
// Async-signal-safe.
[[noreturn]] void dieBy(int signal);

}  // namespace terminal::signals
