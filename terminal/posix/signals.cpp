// SPDX-License-Identifier: MIT
#include "terminal/posix/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "terminal/output/modes.h"
#include "terminal/restore_slot.h"

namespace terminal::signals {

namespace {

#ifdef NSIG
constexpr int kSlots = NSIG;
#else
constexpr int kSlots = 65;
#endif

// A lock-free atomic is async-signal-safe; its orderings keep the compiler
// from moving the modes past the flag that announces them.
static_assert(std::atomic<int>::is_always_lock_free);

struct ProcessSignals {
  volatile sig_atomic_t pending[kSlots];      // came and not yet taken
  volatile sig_atomic_t terminating[kSlots];  // ends the program
  // Set with every pending[], and cleared only as the main loop goes to take
  // them all (takeAnyPending): outside that loop, 0 means none is pending.
  volatile sig_atomic_t anyPending;
  // remove() was called: the program is done with its signals.
  volatile sig_atomic_t released;
  int wakeRead = -1;  // the pipe a wait watches; -1 when none could be made
  int wakeWrite = -1;
  volatile sig_atomic_t inWrite;  // the program may be blocked writing the screen

  // What a handler hands back. The modes' flag is set after what it
  // announces is in place, and cleared before that changes.
  int modesFd = -1;
  termios modes;
  std::atomic<int> haveModes{0};
  std::atomic<int> screenFd{-1};
  RestoreSlot<TerminalModes::kLongestRestore> restore;

  struct sigaction previous[kSlots];  // the actions found at the start
};

ProcessSignals gSignals;

// The crash handlers' own stack: a stack overflow leaves none to run on.
alignas(16) char gAlternateStack[64 * 1024];

// Signals that come from a crash: handled at once, in the handler.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Signals whose default action ends the process and that the program ends
// by, after handing the terminal back. (SIGINT is the break; SIGPIPE and
// SIGXFSZ are ignored: a reader that went away and a file grown past its
// size limit show as write errors.)
constexpr int kTerminatingSignals[] = {
    SIGTERM,   SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Signals the main loop acts on: the break, job control and resizing.
constexpr int kControlSignals[] = {SIGINT, SIGTSTP, SIGCONT, SIGWINCH};

}  // namespace

void writeWithoutBlocking(int fd, const char* data, size_t size) {
  int flags = fcntl(fd, F_GETFL);
  if (flags == -1) return;
  if (!(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      break;
    }
  }
  if (!(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags);
}

namespace {

// Async-signal-safe. The modes first: they matter most, and tcsetattr with
// TCSANOW does not wait for output that cannot go. A process in the
// background leaves the terminal alone (it is not its to change).
void handBackNow() {
  const bool haveModes = gSignals.haveModes.load(std::memory_order_acquire) != 0;
  const int screenFd = gSignals.screenFd.load(std::memory_order_acquire);
  int fd = haveModes ? gSignals.modesFd : screenFd;
  if (fd >= 0) {
    pid_t group = tcgetpgrp(fd);
    if (group != -1 && group != getpgrp()) return;
  }
  if (haveModes) tcsetattr(gSignals.modesFd, TCSANOW, &gSignals.modes);
  char restore[decltype(gSignals.restore)::kCapacity];
  const size_t length = gSignals.restore.read(restore);
  if (length > 0) writeWithoutBlocking(screenFd, restore, length);
}

// After remove(): the signal gets the action the program found back, and
// is raised again; blocked while its handler runs, it then takes that
// action as soon as the handler returns, as if the action had never been
// changed. (Putting every action back at the end would cost a system call
// for each of some fifty signals, where this costs them for the few that
// come so late.)
void actAsFound(int signal) {
  int savedErrno = errno;
  sigaction(signal, &gSignals.previous[signal], nullptr);
  raise(signal);
  errno = savedErrno;
}

void noteSignal(int signal) {
  if (gSignals.released) {
    actAsFound(signal);
    return;
  }
  int savedErrno = errno;
  gSignals.pending[signal] = 1;
  gSignals.anyPending = 1;
  if (gSignals.inWrite && gSignals.terminating[signal]) {
    // Blocked writing, perhaps for good: end now.
    handBackNow();
    dieBy(signal);
  }
  if (gSignals.wakeWrite >= 0) {
    char byte = 0;
    ssize_t ignored = write(gSignals.wakeWrite, &byte, 1);
    (void)ignored;
  }
  errno = savedErrno;
}

void crashed(int signal) {
  handBackNow();
  dieBy(signal);
}

// SIGPIPE and SIGXFSZ while the program runs: dropped, since the write that
// raised them fails and says why. A handler rather than SIG_IGN, so that
// after remove() they too act as they did before.
void dropSignal(int signal) {
  if (gSignals.released) actAsFound(signal);
}

// What a handler is installed with: every signal blocked while it runs
// (one handler at a time), on the crash handlers' stack. No SA_RESTART: a
// signal interrupts a wait or a write, and the program looks at it. Made
// once for all the signals that share it.
struct sigaction actionFor(void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  action.sa_flags = flags | SA_ONSTACK;
  return action;
}

// One call sets the handler and reads the action before, straight into its
// place; a signal that was ignored gets its SIG_IGN back (signals are
// blocked meanwhile, so none is taken by the handler in between). A signal
// whose handler cannot be set is fine if it is ignored (valgrind keeps one
// for itself that way). False when the system refused the handler (near
// the end of a tiny stack the kernel cannot even write the old action:
// EFAULT).
bool installOne(int signal, const struct sigaction& action) {
  struct sigaction& old = gSignals.previous[signal];
  if (sigaction(signal, &action, &old) != 0) {
    return sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
  }
  if (old.sa_handler == SIG_IGN) return sigaction(signal, &old, nullptr) == 0;
  return true;
}

}  // namespace

bool install() {
  int pipeFds[2];
  if (pipe(pipeFds) == 0) {
    for (int fd : pipeFds) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    gSignals.wakeRead = pipeFds[0];
    gSignals.wakeWrite = pipeFds[1];
  }

  // The stack stays to the end of the process, as the handlers do.
  stack_t stack{};
  stack.ss_sp = gAlternateStack;
  stack.ss_size = sizeof gAlternateStack;
  sigaltstack(&stack, nullptr);

  const struct sigaction note = actionFor(noteSignal, 0);
  // A crash handler runs once: SA_RESETHAND puts the default back, so the
  // signal raised again ends the process.
  const struct sigaction crash = actionFor(crashed, SA_RESETHAND | SA_NODEFER);
  const struct sigaction drop = actionFor(dropSignal, 0);
  sigset_t before;
  sigprocmask(SIG_SETMASK, &note.sa_mask, &before);
  bool ok = true;
  for (int signal : kTerminatingSignals) {
    gSignals.terminating[signal] = 1;
    ok = installOne(signal, note) && ok;
  }
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX && signal < kSlots; ++signal) {
    gSignals.terminating[signal] = 1;
    ok = installOne(signal, note) && ok;
  }
#endif
  for (int signal : kControlSignals) ok = installOne(signal, note) && ok;
  for (int signal : kCrashSignals) ok = installOne(signal, crash) && ok;
  ok = installOne(SIGPIPE, drop) && ok;
  ok = installOne(SIGXFSZ, drop) && ok;
  const int error = errno;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return ok;
}

void remove() {
  withdrawModes();
  withdrawRestore();
  gSignals.released = 1;  // every handler now gives its signal the action found (actAsFound)
  for (int* fd : {&gSignals.wakeRead, &gSignals.wakeWrite}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void publishModes(int fd, const termios& modes) {
  gSignals.haveModes.store(0, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gSignals.modesFd = fd;
  gSignals.modes = modes;
  gSignals.haveModes.store(1, std::memory_order_release);
}

void withdrawModes() { gSignals.haveModes.store(0, std::memory_order_release); }

void publishRestore(int fd, std::string_view bytes) {
  gSignals.screenFd.store(fd, std::memory_order_release);
  gSignals.restore.publish(bytes);
}

void withdrawRestore() { gSignals.restore.withdraw(); }

int wakeFd() { return gSignals.wakeRead; }

void drainWake() {
  if (gSignals.wakeRead < 0) return;
  char drain[64];
  while (read(gSignals.wakeRead, drain, sizeof drain) > 0) {
  }
}

bool takeAnyPending() {
  if (!gSignals.anyPending) return false;
  gSignals.anyPending = 0;
  return true;
}

bool takePending(int signal) {
  if (!gSignals.pending[signal]) return false;
  gSignals.pending[signal] = 0;
  return true;
}

bool terminates(int signal) { return gSignals.terminating[signal] != 0; }

int slots() { return kSlots; }

BlockingWrite::BlockingWrite() {
  gSignals.inWrite = 1;
  terminationPending_ = false;
  if (!gSignals.anyPending) return;  // the usual case, without a look at every slot
  for (int signal = 1; signal < kSlots && !terminationPending_; ++signal) {
    terminationPending_ = gSignals.pending[signal] && gSignals.terminating[signal];
  }
}

BlockingWrite::~BlockingWrite() { gSignals.inWrite = 0; }

void dieBy(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);  // a signal whose default action is not to end
}

}  // namespace terminal::signals
