#include "terminal/posix/posix_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

#include "terminal/input/literal_lines.h"

namespace console {

namespace {

// How long a lone Esc waits for the rest of a sequence, and the first bytes
// of a UTF-8 character for the rest of it (over a slow link a character may
// come in two reads; it cannot turn out to be anything else). Deadlines: a
// signal coming meanwhile does not extend them.
constexpr int kEscWaitMs = 40;
constexpr int kCharacterWaitMs = 500;
// Without a wake-up pipe (no descriptors left), how often a wait looks at
// the signals that came.
constexpr int kSignalPollMs = 100;

// ----------------------------------------------------------------------------
// Signals
//
// Signals belong to the process, so this state does too: there is one, and
// one PosixTerminal owns it. A handler only sets the signal's flag and
// writes a byte to a pipe that every wait also watches (a byte that does not
// fit is harmless: the flags are what count). Two kinds of signal hand the
// terminal back from the handler itself, with async-signal-safe calls on
// data prepared in advance: a crash, and a signal that should end the
// program while it is blocked writing to a terminal that takes no output.

#ifdef NSIG
constexpr int kSignalSlots = NSIG;
#else
constexpr int kSignalSlots = 65;
#endif

struct ProcessSignals {
  volatile sig_atomic_t pending[kSignalSlots];      // came and not yet acted on
  volatile sig_atomic_t terminating[kSignalSlots];  // ends the program
  volatile sig_atomic_t anyPending;
  int wakeRead = -1;  // the pipe a wait watches; -1 when none could be made
  int wakeWrite = -1;
  volatile sig_atomic_t inWrite;  // the program may be blocked writing the screen

  // Handing the terminal back from a handler.
  int modesFd = -1;  // the keyboard, for tcsetattr
  termios modes;     // the modes to put back
  volatile sig_atomic_t haveModes;
  int screenFd = -1;  // where the restore sequence goes
  char restore[256];  // the sequence that hands the screen back
  volatile sig_atomic_t restoreLength;

  struct sigaction previous[kSignalSlots];  // the handlers found at the start
  bool installed[kSignalSlots];
  stack_t previousStack;
  bool stackInstalled = false;
};

ProcessSignals gSignals;

// The crash handlers' own stack: a stack overflow leaves none to run on.
alignas(16) char gAlternateStack[64 * 1024];

// Signals that come from a crash: handled at once, in the handler.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Signals whose default action ends the process and that the program ends
// by, after handing the terminal back. (SIGINT is the break and SIGPIPE is
// ignored: a reader that went away shows as a write error.)
constexpr int kTerminatingSignals[] = {
    SIGTERM,   SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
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

// Writes what the descriptor takes at once and drops the rest.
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

// Async-signal-safe. The modes first: they matter most, and tcsetattr with
// TCSANOW does not wait for output that cannot go. A process in the
// background leaves the terminal alone (it is not its to change).
void handBackNow() {
  int fd = gSignals.haveModes ? gSignals.modesFd : gSignals.screenFd;
  if (fd >= 0) {
    pid_t group = tcgetpgrp(fd);
    if (group != -1 && group != getpgrp()) return;
  }
  if (gSignals.haveModes) tcsetattr(gSignals.modesFd, TCSANOW, &gSignals.modes);
  if (gSignals.restoreLength > 0) {
    writeWithoutBlocking(gSignals.screenFd, gSignals.restore,
                         static_cast<size_t>(gSignals.restoreLength));
  }
}

// Async-signal-safe: ends the process by `signal` the way its default
// action would.
[[noreturn]] void dieBy(int signal) {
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

void noteSignal(int signal) {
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

// A signal ignored when the program started stays ignored: nohup's hangup,
// the interrupt of a background job started without job control. False when
// the system refused the handler (near the end of a tiny stack the kernel
// cannot even write the old action: EFAULT).
bool install(int signal, void (*handler)(int), int flags) {
  struct sigaction old {};
  if (sigaction(signal, nullptr, &old) != 0) return false;
  if (old.sa_handler == SIG_IGN) return true;
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);  // one handler at a time
  action.sa_flags = flags | SA_ONSTACK;
  if (sigaction(signal, &action, nullptr) != 0) return false;
  gSignals.previous[signal] = old;
  gSignals.installed[signal] = true;
  return true;
}

// True when every handler is in place; errno says why one is not.
bool installSignalHandlers() {
  int pipeFds[2];
  if (pipe(pipeFds) == 0) {
    for (int fd : pipeFds) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    gSignals.wakeRead = pipeFds[0];
    gSignals.wakeWrite = pipeFds[1];
  }

  stack_t stack{};
  stack.ss_sp = gAlternateStack;
  stack.ss_size = sizeof gAlternateStack;
  gSignals.stackInstalled = sigaltstack(&stack, &gSignals.previousStack) == 0;

  // No SA_RESTART: a signal interrupts a wait or a write, and the program
  // looks at it.
  bool all = true;
  for (int signal : kTerminatingSignals) {
    gSignals.terminating[signal] = 1;
    all = install(signal, noteSignal, 0) && all;
  }
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX && signal < kSignalSlots; ++signal) {
    gSignals.terminating[signal] = 1;
    all = install(signal, noteSignal, 0) && all;
  }
#endif
  for (int signal : kControlSignals) all = install(signal, noteSignal, 0) && all;
  // A crash handler runs once: SA_RESETHAND puts the default back, so the
  // signal raised again ends the process.
  for (int signal : kCrashSignals) {
    all = install(signal, crashed, SA_RESETHAND | SA_NODEFER) && all;
  }
  return install(SIGPIPE, SIG_IGN, 0) && all;
}

void removeSignalHandlers() {
  for (int signal = 1; signal < kSignalSlots; ++signal) {
    if (!gSignals.installed[signal]) continue;
    sigaction(signal, &gSignals.previous[signal], nullptr);
    gSignals.installed[signal] = false;
  }
  if (gSignals.stackInstalled) {
    sigaltstack(&gSignals.previousStack, nullptr);
    gSignals.stackInstalled = false;
  }
  for (int* fd : {&gSignals.wakeRead, &gSignals.wakeWrite}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

bool terminatingSignalPending() {
  for (int signal = 1; signal < kSignalSlots; ++signal) {
    if (gSignals.pending[signal] && gSignals.terminating[signal]) return true;
  }
  return false;
}

int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// ----------------------------------------------------------------------------
// The environment

bool localeIsUtf8() {
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* name : names) {
    const char* value = getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string_view v(value);
    return v.find("UTF-8") != v.npos || v.find("utf-8") != v.npos || v.find("UTF8") != v.npos ||
           v.find("utf8") != v.npos;
  }
  return false;
}

std::string_view terminalType() {
  const char* term = getenv("TERM");
  return term == nullptr ? std::string_view() : std::string_view(term);
}

// A terminal that cannot place the cursor (an editor's shell buffer, or no
// TERM at all) gets plain text, as a file does.
bool canAddressCursor() {
  std::string_view term = terminalType();
  return !term.empty() && term != "dumb";
}

// How the PC's colours are asked for. Direct colour where COLORTERM says so
// (truecolor or 24bit), or where TERM names a direct-colour terminfo entry
// (xterm-direct and the like); the 256-colour cube where TERM says
// "256color", or in xterm itself (XTERM_VERSION is set: xterm has had 256
// colours for two decades, and its TERM is often plain "xterm"); the
// terminal's 16 colours otherwise. The Linux console keeps its 16: they are
// the PC's own palette there, and it maps anything else onto them.
ColourMode colourMode() {
  std::string_view term = terminalType();
  if (term == "linux") return ColourMode::Ansi16;
  const char* colorterm = getenv("COLORTERM");
  std::string_view ct = colorterm == nullptr ? std::string_view() : std::string_view(colorterm);
  if (ct == "truecolor" || ct == "24bit" || term.ends_with("-direct")) return ColourMode::Direct;
  if (term.find("256color") != term.npos || getenv("XTERM_VERSION") != nullptr) {
    return ColourMode::Indexed256;
  }
  return ColourMode::Ansi16;
}

}  // namespace

// ----------------------------------------------------------------------------
// Taking the terminal and handing it back

PosixTerminal::PosixTerminal(int input, int output)
    : input_(input),
      output_(output),
      tty_(isatty(input) == 1 ? input : (isatty(output) == 1 ? output : -1)),
      outputIsTerminal_(isatty(output) == 1),
      rawInput_(isatty(input) == 1 && (!outputIsTerminal_ || canAddressCursor())),
      decoder_(localeIsUtf8()) {
  const bool utf8 = localeIsUtf8();
  if (outputIsTerminal_ && canAddressCursor()) {
    // The keypad, cursor-key and meta modes and the cursor-style request
    // only where the keys are read from the terminal (its answer would
    // otherwise wait in its input for the shell), and not on the Linux
    // console, which sends distinct keys without them and answers no
    // such request.
    const bool linuxConsole = terminalType() == "linux";
    screenOutput_ = std::make_unique<TerminalOutput>(
        Ecma48Renderer::Options{.utf8 = utf8,
                                .linuxConsole = linuxConsole,
                                .colours = colourMode(),
                                .modes = rawInput_ && !linuxConsole,
                                .meta = rawInput_ && getenv("XTERM_VERSION") != nullptr,
                                .kitty = terminalType() == "xterm-kitty"});
  } else {
    screenOutput_ = std::make_unique<PlainTextOutput>(utf8);
  }
  if (rawInput_ && tcgetattr(input_, &saved_) == 0) haveModes_ = true;
  gSignals.modesFd = input_;
  gSignals.modes = saved_;
  gSignals.screenFd = output_;
  // Without its handlers the program could not hand the terminal back on a
  // signal or a crash: it does not take it at all (see openSystemTerminal).
  if (!installSignalHandlers()) {
    signalsError_ = errno == 0 ? EINVAL : errno;
    return;
  }
  if (foreground()) {
    takeTerminal();
    checkSize();
  }
}

PosixTerminal::~PosixTerminal() {
  if (!closed_ && holding_) {
    screenOutput_->suspend(out_);
    flush();
    releaseModes(TCSADRAIN);
  }
  gSignals.haveModes = 0;
  gSignals.restoreLength = 0;
  removeSignalHandlers();
}

// A process in the background must not change the terminal's modes (the
// system would stop it) nor paint over the shell's screen. Without job
// control, or without a terminal, it always counts as in the foreground.
bool PosixTerminal::foreground() const {
  if (tty_ < 0) return true;
  pid_t group = tcgetpgrp(tty_);
  return group == -1 || group == getpgrp();
}

void PosixTerminal::takeTerminal() {
  holding_ = true;
  if (haveModes_) {
    termios raw = saved_;
    // Every key as it is typed: no echo, no line editing, no signals from
    // Ctrl-C, Ctrl-Z or Ctrl-\, no flow control, CR kept as CR.
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // The handlers put the saved modes back from before the change until
    // after it is undone: a crash at any point between finds them.
    gSignals.haveModes = 1;
    tcsetattr(input_, TCSADRAIN, &raw);
  }
  prepareRestore();
}

void PosixTerminal::releaseModes(int when) {
  gSignals.restoreLength = 0;
  if (holding_ && haveModes_) tcsetattr(input_, when, &saved_);
  gSignals.haveModes = 0;
  holding_ = false;
}

// The restore sequence changes only with what the terminal reported, so it
// is copied only when it differs; the handlers never see half a copy.
void PosixTerminal::prepareRestore() {
  std::string restore = screenOutput_->restoreSequence();
  if (!holding_ || restore == restore_) return;
  gSignals.restoreLength = 0;
  size_t length = std::min(restore.size(), sizeof gSignals.restore);
  memcpy(gSignals.restore, restore.data(), length);
  gSignals.restoreLength = static_cast<sig_atomic_t>(length);
  restore_ = std::move(restore);
}

void PosixTerminal::close(const TextScreen& screen, const TextScreen::Changes& changes) {
  if (closed_) return;
  closed_ = true;
  // A stopped or background program that is told to end goes quietly: the
  // terminal was handed back when it stopped, or never taken.
  if (!holding_) return;
  if (terminatingSignal_ != 0) {
    // Best effort, and at once: the modes first, then what the terminal
    // takes without waiting.
    releaseModes(TCSANOW);
    screenOutput_->close(screen, changes, out_);
    if (!outputLost_) writeWithoutBlocking(output_, out_.data(), out_.size());
    out_.clear();
    return;
  }
  screenOutput_->close(screen, changes, out_);
  flush();
  releaseModes(TCSADRAIN);
}

std::string PosixTerminal::outputError() const {
  return outputErrno_ == 0 ? std::string() : std::string(strerror(outputErrno_));
}

// ----------------------------------------------------------------------------
// Output

void PosixTerminal::flush() {
  if (outputLost_ || out_.empty()) {
    out_.clear();
    return;
  }
  // A signal that ends the program ends it even while this write is blocked
  // (the handler sees inWrite); one that came just before is acted on first.
  gSignals.inWrite = 1;
  if (terminatingSignalPending()) {
    gSignals.inWrite = 0;
    out_.clear();
    return;
  }
  const char* data = out_.data();
  size_t left = out_.size();
  while (left > 0) {
    ssize_t n = write(output_, data, left);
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
      outputFailed(n < 0 ? errno : EIO);
      break;
    }
  }
  gSignals.inWrite = 0;
  out_.clear();
}

// The screen cannot be written any more: nothing typed can be shown, so the
// program ends as at the end of its input. A reader that went away (a
// closed pipe, a terminal that hung up) is just that; any other error (a
// full disk, a file too large) is reported when the program ends.
void PosixTerminal::outputFailed(int error) {
  if (!(error == EPIPE || (error == EIO && outputIsTerminal_))) outputErrno_ = error;
  outputLost_ = true;
  inputLost();
}

void PosixTerminal::inputLost() {
  inputEnded_ = true;
  partialLine_ = false;
  std::erase_if(keys_, [](Key k) { return k != key::kTerminate; });
}

void PosixTerminal::present(const TextScreen& screen, const TextScreen::Changes& changes) {
  if (!holding_) {
    // Stopped or in the background: the screen is shown whole once the
    // terminal is ours again.
    screenOutput_->invalidate();
    return;
  }
  screenOutput_->present(screen, changes, out_);
  flush();
  prepareRestore();
}

void PosixTerminal::lineStarting(const TextScreen& screen) {
  screenOutput_->lineStarting(screen, out_);
  flush();
}

void PosixTerminal::checkSize() {
  int rows = TextScreen::kRows;
  int columns = TextScreen::kColumns;
  winsize size{};
  if (outputIsTerminal_ && ioctl(output_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
      size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  }
  canShow_ = screenOutput_->resize(rows, columns, out_);
  flush();
}

// ----------------------------------------------------------------------------
// Signals and job control

// Acts on the signals that came since the last look. A signal that ends the
// program wins over everything that came with it: no repaint, no taking the
// terminal back. A stop hands the terminal back and stops the process;
// whether it was stopped or not (the system does not stop a process group
// that no shell controls), it then takes the terminal again and repaints,
// as after a SIGCONT. A resize repaints too: the terminal may have lost
// what it showed.
void PosixTerminal::handleSignals() {
  bool resumed = false;
  bool resized = false;
  while (gSignals.anyPending) {
    gSignals.anyPending = 0;
    bool stop = false;
    for (int signal = 1; signal < kSignalSlots; ++signal) {
      if (!gSignals.pending[signal]) continue;
      gSignals.pending[signal] = 0;
      if (gSignals.terminating[signal]) {
        if (terminatingSignal_ == 0) {
          terminatingSignal_ = signal;
          keys_.push_front(key::kTerminate);
        }
      } else if (signal == SIGINT) {
        keys_.push_back(key::kBreak);
      } else if (signal == SIGTSTP) {
        stop = true;
      } else if (signal == SIGCONT) {
        resumed = true;
      } else if (signal == SIGWINCH) {
        resized = true;
      }
    }
    if (terminatingSignal_ != 0) return;
    if (stop) {
      suspend();  // back here after SIGCONT, whose flag the loop then takes
      resumed = true;
      gSignals.anyPending = 1;
    }
  }
  if (resumed && !holding_ && foreground()) {
    takeTerminal();
    resized = true;
  } else if (resumed && holding_) {
    resized = true;  // continued after SIGSTOP: someone may have written over the screen
  }
  if (resized && holding_) {
    checkSize();
    screenOutput_->invalidate();
    if (keys_.empty()) keys_.push_back(key::kRepaint);
  }
}

void PosixTerminal::suspend() {
  if (holding_) {
    screenOutput_->suspend(out_);
    flush();
    releaseModes(TCSADRAIN);
  }
  struct sigaction action = {};
  struct sigaction old = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, &old);
  raise(SIGTSTP);  // stopped here until SIGCONT
  sigaction(SIGTSTP, &old, nullptr);
}

// ----------------------------------------------------------------------------
// Input

void PosixTerminal::readInput() {
  char bytes[4096];
  ssize_t n = read(input_, bytes, sizeof bytes);
  if (n > 0) {
    std::string_view got(bytes, static_cast<size_t>(n));
    if (rawInput_) {
      decoder_.feed(got);
      while (std::optional<Key> k = decoder_.next()) keys_.push_back(*k);
      sequenceDeadline_.reset();
      // The terminal's answer to the cursor-style request changes what
      // hands it back, the signal path's copy included.
      if (std::optional<int> style = decoder_.reportedCursorStyle()) {
        screenOutput_->cursorStyleReported(*style);
        prepareRestore();
      }
    } else {
      literalLineKeys(got, partialLine_, [this](Key k) { keys_.push_back(k); });
    }
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    if (partialLine_) keys_.push_back(key::kEnter);
    partialLine_ = false;
    inputEnded_ = true;
  }
}

void PosixTerminal::pump(int timeoutMs) {
  // While the terminal is too small, or not ours, its keys stay queued in
  // the terminal, in order; a terminal that goes away meanwhile still ends
  // the program.
  bool readKeys = !inputEnded_ && canShow_ && (holding_ || !rawInput_);
  bool watchHangup = !readKeys && !inputEnded_ && rawInput_ && holding_;
  pollfd fds[2];
  nfds_t count = 0;
  if (gSignals.wakeRead >= 0) fds[count++] = {gSignals.wakeRead, POLLIN, 0};
  const nfds_t inputAt = count;
  if (readKeys || watchHangup) {
    fds[count++] = {input_, static_cast<short>(readKeys ? POLLIN : 0), 0};
  }
  if (gSignals.wakeRead < 0 && (timeoutMs < 0 || timeoutMs > kSignalPollMs)) {
    timeoutMs = kSignalPollMs;
  }
  int ready = poll(fds, count, timeoutMs);
  if (gSignals.wakeRead >= 0 && ready > 0 && (fds[0].revents & POLLIN)) {
    char drain[64];
    while (read(gSignals.wakeRead, drain, sizeof drain) > 0) {
    }
  }
  handleSignals();
  if (ready <= 0 || inputAt == count || terminatingSignal_ != 0) return;
  short events = fds[inputAt].revents;
  if (watchHangup && (events & (POLLHUP | POLLERR | POLLNVAL))) {
    inputLost();
  } else if (readKeys && (events & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
    readInput();
  }
}

bool PosixTerminal::keyQueued() {
  if (keys_.empty() && !inputEnded_ && canShow_) pump(0);
  if (!canShow_) return !keys_.empty() && keys_.front() == key::kTerminate;
  return !keys_.empty() || inputEnded_;
}

Key PosixTerminal::peek() {
  // While the terminal is too small keys wait, in order, until it grows;
  // only a signal that ends the program goes ahead.
  while (keys_.empty() || (!canShow_ && keys_.front() != key::kTerminate)) {
    if (keys_.empty() && inputEnded_) return key::kEndOfInput;
    int wait = -1;
    if (canShow_ && holding_ && decoder_.waitingForMore()) {
      if (!sequenceDeadline_) {
        int ms = decoder_.waitingForCharacter() ? kCharacterWaitMs : kEscWaitMs;
        sequenceDeadline_ = Clock::now() + std::chrono::milliseconds(ms);
      }
      wait = millisecondsUntil(*sequenceDeadline_);
      if (wait == 0) {
        decoder_.timeout();
        while (std::optional<Key> k = decoder_.next()) keys_.push_back(*k);
        sequenceDeadline_.reset();
        continue;
      }
    }
    pump(wait);
  }
  return keys_.front();
}

Key PosixTerminal::next() {
  Key k = peek();
  if (!keys_.empty()) keys_.pop_front();
  return k;
}

void PosixTerminal::discardKeys() {
  std::erase_if(keys_, [](Key k) { return k != key::kTerminate && k != key::kRepaint; });
  decoder_.clear();
  sequenceDeadline_.reset();
  if (rawInput_ && holding_) tcflush(input_, TCIFLUSH);
}

// A fixed deadline: signals that come meanwhile (a resize) are acted on and
// the wait goes on; one that ends the program ends it.
void PosixTerminal::pause(int milliseconds) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (int left = milliseconds; left > 0 && terminatingSignal_ == 0;
       left = millisecondsUntil(deadline)) {
    pollfd wake{gSignals.wakeRead, POLLIN, 0};
    int ready = poll(&wake, gSignals.wakeRead >= 0 ? 1 : 0, std::min(left, kSignalPollMs));
    if (ready > 0) {
      char drain[64];
      while (read(gSignals.wakeRead, drain, sizeof drain) > 0) {
      }
    }
    handleSignals();
  }
}

// ----------------------------------------------------------------------------
// The system terminal

std::unique_ptr<SystemTerminal> openSystemTerminal() {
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
  auto terminal = std::make_unique<PosixTerminal>(STDIN_FILENO, STDOUT_FILENO);
  if (int error = terminal->signalsError(); error != 0) {
    terminal.reset();
    reportError(std::string("varnoka-help: cannot set up its signal handling: ") + strerror(error) +
                "\n");
    _exit(kOsError);
  }
  return terminal;
}

void reportError(std::string_view message) {
  ssize_t ignored = write(STDERR_FILENO, message.data(), message.size());
  (void)ignored;
}

void endProcess(ExitStatus exit) {
  if (exit.signal != 0) dieBy(exit.signal);
  ::exit(exit.status);
}

}  // namespace console
