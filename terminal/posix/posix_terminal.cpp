// SPDX-License-Identifier: MIT
#include "terminal/posix/posix_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "terminal/posix/signals.h"
#include "terminal/system_terminal.h"

extern char** environ;

namespace terminal {

namespace {

// Sets the terminal's modes. TCSADRAIN waits for the output to go, and a
// signal that comes meanwhile (a resize) interrupts the call before the
// modes are set: it is made again. Any other failure (a terminal that hung
// up) the next read tells.
bool setModes(int fd, int when, const termios& modes) {
  while (tcsetattr(fd, when, &modes) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Without a wake-up pipe (no descriptors left), how often a wait looks at
// the signals that came.
constexpr int kSignalPollMs = 100;
// In the background, how often a wait looks whether the terminal has become
// the program's: bash's fg of a job that is still running (started with &,
// or continued with bg) sends no SIGCONT.
constexpr int kForegroundPollMs = 100;

// A terminal, or one that has hung up already: that is still a character
// device, whose terminal calls fail with EIO (on a file or /dev/null they
// fail with ENOTTY).
bool isTerminal(int fd) {
  if (isatty(fd) == 1) return true;
  struct stat status {};
  return errno == EIO && fstat(fd, &status) == 0 && S_ISCHR(status.st_mode);
}

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b) && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Every key as it is typed: no echo, no line editing, no signals from
// Ctrl-C, Ctrl-Z or Ctrl-\, no flow control, CR kept as CR.
termios rawFrom(const termios& modes) {
  termios raw = modes;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

}  // namespace

// ----------------------------------------------------------------------------
// Taking the terminal and handing it back

PosixBackend::PosixBackend(int input, int output, bool rawInput)
    : input_(input),
      output_(output),
      tty_(isTerminal(input) ? input : (isTerminal(output) ? output : -1)),
      outputIsTerminal_(isTerminal(output)),
      rawInput_(rawInput) {
  if (foreground()) takeTerminal();
}

PosixBackend::~PosixBackend() {
  if (holding_) handBack(std::nullopt);
  signals::remove();
}

// A process in the background must not change the terminal's modes (the
// system would stop it) nor paint over the shell's screen. Without job
// control, or without a terminal, it always counts as in the foreground.
bool PosixBackend::foreground() const {
  if (tty_ < 0) return true;
  pid_t group = tcgetpgrp(tty_);
  return group == -1 || group == getpgrp();
}

// Takes the terminal: at the start, or again after a stop or after someone
// else had it meanwhile (a SIGSTOP, after which the shell put its own modes
// back). Every mode is set again. The modes handed back later are those
// found now, unless they are still the program's own: what the user set
// while the program was stopped is what the shell expects back.
void PosixBackend::takeTerminal() {
  holding_ = true;
  termios found{};
  if (!rawInput_ || tcgetattr(input_, &found) != 0) return;
  const bool foundOwn = haveModes_ && sameModes(found, raw_);
  if (!foundOwn) {
    saved_ = found;
    raw_ = rawFrom(found);
    haveModes_ = true;
  }
  // The handlers put the saved modes back from before the change until
  // after it is undone: a crash at any point between finds them.
  signals::publishModes(input_, saved_);
  if (!setModes(input_, TCSADRAIN, raw_) || foundOwn) return;
  tcgetattr(input_, &raw_);  // as the terminal keeps them, to know them again
  // The keys typed before, in cooked mode, wait in the terminal: with ICRNL
  // their Enter came as LF.
  int waiting = 0;
  cookedBytes_ = (saved_.c_iflag & ICRNL) && ioctl(input_, FIONREAD, &waiting) == 0 ? waiting : 0;
}

// Hands the keyboard's modes back, unless the terminal is no longer the
// program's (continued in the background): then it is left alone.
void PosixBackend::release(bool now) {
  signals::withdrawRestore();
  if (holding_ && haveModes_ && foreground()) {
    setModes(input_, now ? TCSANOW : TCSADRAIN, saved_);
  }
  signals::withdrawModes();
  holding_ = false;
}

void PosixBackend::handBack(std::optional<Place>) {
  done_ = true;
  release(false);
}

void PosixBackend::handBackNow() {
  done_ = true;
  release(true);
}

void PosixBackend::publishRestore(std::string_view bytes) {
  signals::publishRestore(output_, bytes);
}

std::string PosixBackend::errorText(int error) const { return strerror(error); }

std::int64_t PosixBackend::nowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// ----------------------------------------------------------------------------
// Output

Backend::Written PosixBackend::write(std::string_view bytes, int& error) {
  // A signal that ends the program ends it even while this write is
  // blocked; one that came just before is acted on first.
  signals::BlockingWrite guard;
  if (guard.terminationPending()) return Written::All;
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(output_, data, left);
    if (n > 0) {
      data += n;
      left -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // An output that was non-blocking when we got it.
      pollfd out{output_, POLLOUT, 0};
      poll(&out, 1, kSignalPollMs);
    } else {
      // A reader that went away: a closed pipe, a terminal that hung up.
      error = n < 0 ? errno : EIO;
      if (error == EPIPE || (error == EIO && outputIsTerminal_)) return Written::ReaderGone;
      return Written::Failed;
    }
  }
  return Written::All;
}

void PosixBackend::writeNow(std::string_view bytes) {
  signals::writeWithoutBlocking(output_, bytes.data(), bytes.size());
}

std::optional<Backend::Size> PosixBackend::size() {
  winsize size{};
  if (outputIsTerminal_ && ioctl(output_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
      size.ws_col > 0) {
    return Size{size.ws_row, size.ws_col};
  }
  return std::nullopt;
}

// ----------------------------------------------------------------------------
// Signals and job control

// Acts on the signals that came since the last look. A signal that ends the
// program wins over everything that came with it: no repaint, no taking the
// terminal back. A stop hands the terminal back and stops the process;
// whether it was stopped or not (the system does not stop a process group
// that no shell controls), it then goes on as after a SIGCONT. On every
// SIGCONT the terminal is taken again, modes and screen, if it is the
// program's; if not, nothing is drawn, and the terminal is taken once it is
// (SIGSTOP and SIGTTIN, SIGTTOU from outside stop the process without a
// word: it learns of them from SIGCONT alone). A resize repaints: the
// terminal may have lost what it showed.
void PosixBackend::handleSignals(Session& session) {
  bool resumed = false;
  bool resized = false;
  while (signals::takeAnyPending()) {
    bool stopped = false;
    for (int signal = 1; signal < signals::slots(); ++signal) {
      if (!signals::takePending(signal)) continue;
      if (signals::terminates(signal)) {
        if (signal_ == 0) signal_ = signal;
        session.terminationRequested();
      } else if (signal == SIGINT) {
        session.breakRequested();
      } else if (signal == SIGTSTP) {
        stopped = true;
      } else if (signal == SIGCONT) {
        resumed = true;
      } else if (signal == SIGWINCH) {
        resized = true;
      }
    }
    if (signal_ != 0) break;
    if (stopped) {
      stop(session);  // back here after SIGCONT, whose flag the loop then takes
      resumed = true;
    }
  }
  if (done_) return;
  // Continued in the background (a SIGSTOP, then bg): the shell has the
  // terminal, and a program ended now leaves it alone.
  if (resumed && holding_ && !foreground()) release(true);
  if (signal_ != 0) return;
  if ((resumed || !holding_) && foreground()) {
    takeTerminal();
    session.takenBack();
  } else if (resized) {
    session.resized();
  }
}

void PosixBackend::stop(Session& session) {
  if (holding_) {
    session.handingBack();
    release(false);
  }
  struct sigaction action = {};
  struct sigaction old = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, &old);
  raise(SIGTSTP);  // stopped here until SIGCONT
  sigaction(SIGTSTP, &old, nullptr);
}

void PosixBackend::checkEvents(Session& session) { handleSignals(session); }

// ----------------------------------------------------------------------------
// Input

void PosixBackend::readInput(Session& session) {
  char bytes[4096];
  ssize_t n = read(input_, bytes, sizeof bytes);
  if (n > 0) {
    // An Enter typed while the terminal was still cooked, with ICRNL.
    for (ssize_t i = 0; i < n && cookedBytes_ > 0; ++i, --cookedBytes_) {
      if (bytes[i] == '\n') bytes[i] = '\r';
    }
    session.bytesRead(std::string_view(bytes, static_cast<size_t>(n)));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    session.inputEnded();
  }
}

void PosixBackend::wait(int timeoutMs, Watch watch, Session& session) {
  const bool readKeys = watch.keys;
  const int wake = signals::wakeFd();
  pollfd fds[2];
  nfds_t count = 0;
  if (wake >= 0) fds[count++] = {wake, POLLIN, 0};
  const nfds_t inputAt = count;
  if (readKeys || watch.hangup) {
    fds[count++] = {input_, static_cast<short>(readKeys ? POLLIN : 0), 0};
  }
  if (wake < 0 && (timeoutMs < 0 || timeoutMs > kSignalPollMs)) timeoutMs = kSignalPollMs;
  if (!holding_ && !done_ && signal_ == 0 && (timeoutMs < 0 || timeoutMs > kForegroundPollMs)) {
    timeoutMs = kForegroundPollMs;  // handleSignals looks whether it is the program's now
  }
  int ready = poll(fds, count, timeoutMs);
  if (wake >= 0 && ready > 0 && (fds[0].revents & POLLIN)) signals::drainWake();
  handleSignals(session);
  if (ready <= 0 || inputAt == count || session.terminating()) return;
  short events = fds[inputAt].revents;
  if (!readKeys && (events & (POLLHUP | POLLERR | POLLNVAL))) {
    session.inputLost();
  } else if (readKeys && (events & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
    readInput(session);
  }
}

// The Linux console's shift state (TIOCLINUX, subcode 6): the bits of
// KG_CTRL, KG_CTRLL and KG_CTRLR are Ctrl.
bool PosixBackend::ctrlHeld() {
#if defined(__linux__) && defined(TIOCLINUX)
  char state = 6;
  if (ioctl(input_, TIOCLINUX, &state) == 0) return (state & ((1 << 2) | (1 << 6) | (1 << 7))) != 0;
#endif
  return false;
}

void PosixBackend::discardInput() {
  if (rawInput_ && holding_) tcflush(input_, TCIFLUSH);
  cookedBytes_ = 0;
}

// ----------------------------------------------------------------------------
// The system terminal

std::unique_ptr<Session> openSystemTerminal() {
  // A standard descriptor that was closed when the program started becomes
  // /dev/null: otherwise the next descriptor opened (the signal pipe) would
  // take its number and be read as the keyboard or written as the screen.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) {
      int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        ::close(opened);
      }
    }
  }
  Environment environment = environmentFrom(environ);
  environment.inputIsTerminal = isTerminal(STDIN_FILENO);
  environment.outputIsTerminal = isTerminal(STDOUT_FILENO);
  struct stat in {};
  struct stat out {};
  environment.sameTerminal = environment.inputIsTerminal && environment.outputIsTerminal &&
                             fstat(STDIN_FILENO, &in) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
                             in.st_rdev == out.st_rdev;
  const Profile profile = profileFor(environment);
  // Without its handlers the program could not hand the terminal back on a
  // signal or a crash: it does not take it at all.
  if (!signals::install()) {
    const int error = errno == 0 ? EINVAL : errno;
    signals::remove();
    reportError(std::string("varnoka-help: cannot set up its signal handling: ") + strerror(error) +
                "\n");
    _exit(kOsError);
  }
  return std::make_unique<Session>(
      profile, std::make_unique<PosixBackend>(STDIN_FILENO, STDOUT_FILENO, profile.rawInput));
}

void reportError(std::string_view message) {
  ssize_t ignored = ::write(STDERR_FILENO, message.data(), message.size());
  (void)ignored;
}

void endProcess(ExitStatus exit) {
  if (exit.signal != 0) signals::dieBy(exit.signal);
  ::exit(exit.status);
}

}  // namespace terminal
