// SPDX-License-Identifier: MIT
// The signals once the program is done with them (signals::remove()): each
// one acts as it did before the handlers went in, however late it comes.
// What the handlers do while the program runs, the end-to-end tests see
// through the real program (tests/e2e/test_exits.py, test_faults.py).
#include "terminal/posix/signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {

// How a child that raised a signal ended, or that it is still running.
struct Outcome {
  enum Kind { Exited, Killed, Stopped, StillRunning } kind;
  int number;  // the exit status, or the signal
};

std::string describe(Outcome o) {
  switch (o.kind) {
    case Outcome::Exited:
      return "exited with status " + std::to_string(o.number);
    case Outcome::Killed:
      return "killed by signal " + std::to_string(o.number);
    case Outcome::Stopped:
      return "stopped by signal " + std::to_string(o.number);
    case Outcome::StillRunning:
      break;
  }
  return "still running after 5 s";
}

// Waits up to five seconds for the child to end or stop.
Outcome waitFor(pid_t child) {
  for (int tries = 0; tries < 500; ++tries) {
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG | WUNTRACED);
    if (done == child) {
      if (WIFEXITED(status)) return {Outcome::Exited, WEXITSTATUS(status)};
      if (WIFSIGNALED(status)) return {Outcome::Killed, WTERMSIG(status)};
      if (WIFSTOPPED(status)) return {Outcome::Stopped, WSTOPSIG(status)};
    }
    const timespec tick{0, 10 * 1000 * 1000};
    nanosleep(&tick, nullptr);
  }
  return {Outcome::StillRunning, 0};
}

// A child with `signal` set to `found` before the handlers go in: it
// installs them, removes them, sends itself the signal, and exits with
// status 0 if it is still there. Status 3: install() failed.
pid_t raiseAfterRemove(int signal, void (*found)(int)) {
  const pid_t child = fork();
  if (child != 0) return child;
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);  // the signals that dump core leave none
  // A group of its own, whose parent is in another group of the session:
  // not an orphaned group, whose SIGTSTP the system would drop.
  setpgid(0, 0);
  ::signal(signal, found);
  if (!terminal::signals::install()) _exit(3);
  terminal::signals::remove();
  kill(getpid(), signal);
  _exit(0);
}

TEST(SignalsAfterRemove, EachActsAsItDidBeforeTheHandlers) {
  struct Case {
    const char* name;
    int signal;
    void (*found)(int);
    Outcome expected;
  };
  const Case cases[] = {
      {"SIGTERM, default: ends the process", SIGTERM, SIG_DFL, {Outcome::Killed, SIGTERM}},
      {"SIGHUP, default", SIGHUP, SIG_DFL, {Outcome::Killed, SIGHUP}},
      {"SIGHUP, ignored at the start", SIGHUP, SIG_IGN, {Outcome::Exited, 0}},
      {"SIGUSR1, default", SIGUSR1, SIG_DFL, {Outcome::Killed, SIGUSR1}},
      {"a real-time signal, default", SIGRTMIN + 3, SIG_DFL, {Outcome::Killed, SIGRTMIN + 3}},
      // The break while running; after remove() the default again.
      {"SIGINT, default", SIGINT, SIG_DFL, {Outcome::Killed, SIGINT}},
      // Dropped while running; after remove() the default again.
      {"SIGPIPE, default", SIGPIPE, SIG_DFL, {Outcome::Killed, SIGPIPE}},
      {"SIGXFSZ, default", SIGXFSZ, SIG_DFL, {Outcome::Killed, SIGXFSZ}},
      {"SIGPIPE, ignored at the start", SIGPIPE, SIG_IGN, {Outcome::Exited, 0}},
      // A crash handler's signal sent from outside.
      {"SIGABRT, default", SIGABRT, SIG_DFL, {Outcome::Killed, SIGABRT}},
      // Its default ignores it: the process goes on to its exit.
      {"SIGWINCH, default", SIGWINCH, SIG_DFL, {Outcome::Exited, 0}},
      {"SIGTSTP, default: stops the process", SIGTSTP, SIG_DFL, {Outcome::Stopped, SIGTSTP}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t child = raiseAfterRemove(c.signal, c.found);
    ASSERT_GT(child, 0) << "fork failed";
    Outcome outcome = waitFor(child);
    EXPECT_EQ(describe(outcome), describe(c.expected));
    if (outcome.kind == Outcome::Stopped) {
      // Continued, it goes on to its exit.
      kill(child, SIGCONT);
      outcome = waitFor(child);
      EXPECT_EQ(describe(outcome), describe({Outcome::Exited, 0}));
    }
    if (outcome.kind == Outcome::StillRunning || outcome.kind == Outcome::Stopped) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
  }
}

}  // namespace
