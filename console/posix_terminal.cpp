#include "console/posix_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "console/plain_text.h"

namespace console {

namespace {

// How long a lone Esc waits for the rest of a sequence, and the first bytes
// of a UTF-8 character for the rest of it (over a slow link a character may
// come in two reads; it cannot turn out to be anything else).
constexpr int kEscWaitMs = 40;
constexpr int kCharacterWaitMs = 500;

// Shown alone on the first row while the terminal is below 80 by 25: the
// longest that fits, cut to the width if even the last does not, so that
// it never wraps.
constexpr std::string_view kTooSmall[] = {
    "Please make the terminal at least 80 columns by 25 rows.",
    "Please make the terminal at least 80x25.",
    "Needs 80x25.",
};

// ----------------------------------------------------------------------------
// Signals. The handlers only note the signal in a pipe that the key wait also
// watches; the crash handler alone touches the terminal, with async-signal-
// safe calls on data prepared in advance.

int gSignalPipe[2] = {-1, -1};
int gModesFd = -1;                       // the keyboard's descriptor, for tcsetattr
int gScreenFd = -1;                      // where the restoring sequence goes
termios gSavedModes;                     // the modes to hand back
volatile sig_atomic_t gHaveModes = 0;    // gSavedModes is valid
char gRestore[64];                       // the sequence that hands the screen back
volatile sig_atomic_t gRestoreLength = 0;

constexpr int kNotedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void noteSignal(int signal) {
  int savedErrno = errno;
  unsigned char byte = static_cast<unsigned char>(signal);
  ssize_t ignored = write(gSignalPipe[1], &byte, 1);
  (void)ignored;
  errno = savedErrno;
}

void restoreAndDie(int signal) {
  if (gRestoreLength > 0) {
    ssize_t ignored = write(gScreenFd, gRestore, static_cast<size_t>(gRestoreLength));
    (void)ignored;
  }
  if (gHaveModes) tcsetattr(gModesFd, TCSANOW, &gSavedModes);
  // The handler was reset to the default on entry and the signal is not
  // blocked, so this ends the process with the same signal.
  raise(signal);
}

void install(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal, &action, nullptr);
}

// A signal ignored when the program started stays ignored: nohup's hangup,
// the interrupt of a background job started without job control.
bool ignoredOnEntry(int signal) {
  struct sigaction old {};
  return sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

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

bool isLinuxConsole() {
  const char* term = getenv("TERM");
  return term != nullptr && std::string_view(term) == "linux";
}

}  // namespace

// ----------------------------------------------------------------------------
// Taking the terminal and handing it back

PosixTerminal::PosixTerminal(int input, int output)
    : input_(input),
      output_(output),
      inputIsTerminal_(isatty(input) == 1),
      outputIsTerminal_(isatty(output) == 1),
      utf8_(localeIsUtf8()),
      decoder_(utf8_),
      renderer_({utf8_, isLinuxConsole()}) {
  if (inputIsTerminal_ && tcgetattr(input_, &saved_) == 0) {
    haveModes_ = true;
    gSavedModes = saved_;
    gModesFd = input_;
    gHaveModes = 1;
  }
  if (outputIsTerminal_) {
    std::string_view restore = isLinuxConsole()
                                   ? "\x1b[r\x1b[0m\x1b[?0c\x1b[?25h\x1b[999;1H\r\n"
                                   : "\x1b[r\x1b[0m\x1b[0 q\x1b[?25h\x1b[999;1H\r\n";
    memcpy(gRestore, restore.data(), restore.size());
    gScreenFd = output_;
    gRestoreLength = static_cast<sig_atomic_t>(restore.size());
  }
  if (pipe2(gSignalPipe, O_NONBLOCK | O_CLOEXEC) == 0) {
    for (int signal : kNotedSignals) {
      if (!ignoredOnEntry(signal)) install(signal, noteSignal, SA_RESTART);
    }
  }
  for (int signal : kCrashSignals) install(signal, restoreAndDie, SA_RESETHAND | SA_NODEFER);
  install(SIGPIPE, SIG_IGN, 0);
  takeTerminal();
  checkSize();
}

PosixTerminal::~PosixTerminal() {
  if (!closed_) releaseTerminal(nullptr);
}

void PosixTerminal::takeTerminal() {
  if (!haveModes_) return;
  termios raw = saved_;
  // Every key as it is typed: no echo, no line editing, no signals from
  // Ctrl-C, Ctrl-Z or Ctrl-\, no flow control, CR kept as CR.
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(input_, TCSADRAIN, &raw);
}

void PosixTerminal::releaseTerminal(const TextScreen* screen) {
  if (outputIsTerminal_) {
    int row = screen ? screen->row() : TextScreen::kRows;
    int column = screen ? std::min(screen->column(), TextScreen::kColumns) : 1;
    renderer_.leave(row, column, out_);
    flush();
  }
  if (haveModes_) tcsetattr(input_, TCSADRAIN, &saved_);
}

void PosixTerminal::close(TextScreen& screen) {
  if (closed_) return;
  closed_ = true;
  if (outputIsTerminal_) {
    if (!tooSmall_) renderer_.render(screen, out_);
    releaseTerminal(&screen);
  } else {
    std::string last;
    appendPlainText(screen, utf8_, last);
    if (last != lastDump_) out_ += last;
    flush();
    releaseTerminal(&screen);
  }
  gRestoreLength = 0;
  gHaveModes = 0;
  screen_ = nullptr;
}

// ----------------------------------------------------------------------------
// Output

void PosixTerminal::flush() {
  if (outputLost_) {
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
    } else if (n < 0 && errno == EAGAIN) {
      pollfd out{output_, POLLOUT, 0};
      poll(&out, 1, 100);
    } else {
      terminalGone();
      break;
    }
  }
  out_.clear();
}

// The screen cannot be written any more, or the keyboard is gone while its
// keys wait (the terminal hung up, the reader of a pipe went away): nothing
// typed can be shown, so the program ends as at the end of its input. A
// signal that asked it to end still counts.
void PosixTerminal::terminalGone() {
  outputLost_ = true;
  inputEnded_ = true;
  partialLine_ = false;
  std::erase_if(keys_, [](Key k) { return k != key::kTerminate; });
}

void PosixTerminal::present(TextScreen& screen) {
  screen_ = &screen;
  if (!outputIsTerminal_ || tooSmall_) {
    screen.forgetChanges();
    return;
  }
  renderer_.render(screen, out_);
  flush();
}

void PosixTerminal::lineStarting(TextScreen& screen) {
  screen_ = &screen;
  if (!outputIsTerminal_) {
    lastDump_.clear();
    appendPlainText(screen, utf8_, lastDump_);
    out_ += lastDump_;
    flush();
  } else if (!inputIsTerminal_) {
    present(screen);
  }
}

void PosixTerminal::checkSize() {
  if (!outputIsTerminal_) return;
  winsize size{};
  int rows = TextScreen::kRows;
  int columns = TextScreen::kColumns;
  if (ioctl(output_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  }
  renderer_.setSize(rows, columns);
  tooSmall_ = rows < TextScreen::kRows || columns < TextScreen::kColumns;
  if (tooSmall_) {
    std::string_view message = kTooSmall[std::size(kTooSmall) - 1];
    for (std::string_view m : kTooSmall) {
      if (m.size() <= static_cast<size_t>(columns)) {
        message = m;
        break;
      }
    }
    out_ += "\x1b[r\x1b[0m\x1b[?25l\x1b[2J\x1b[H";
    out_ += message.substr(0, static_cast<size_t>(columns));
    flush();
    renderer_.invalidate();
  }
}

void PosixTerminal::repaint() {
  if (screen_ == nullptr || tooSmall_ || !outputIsTerminal_) return;
  renderer_.invalidate();
  renderer_.render(*screen_, out_);
  flush();
}

// ----------------------------------------------------------------------------
// Input

void PosixTerminal::decodeInput(const char* bytes, long count) {
  if (inputIsTerminal_) {
    decoder_.feed(std::string_view(bytes, static_cast<size_t>(count)));
    while (std::optional<Key> k = decoder_.next()) keys_.push_back(*k);
    return;
  }
  literalLineKeys(std::string_view(bytes, static_cast<size_t>(count)), partialLine_,
                  [this](Key k) { keys_.push_back(k); });
}

// Acts on the signals noted since the last look, in the order they came. A
// stop hands the terminal back and stops the process; whether it was
// stopped or not (the system does not stop a process group that no shell
// controls), it then takes the terminal again and repaints everything, as
// after a SIGCONT. A resize repaints too: the terminal may have lost what
// it showed.
void PosixTerminal::handleSignals() {
  bool stop = false;
  bool resume = false;
  bool resized = false;
  auto drain = [&] {
    unsigned char signals[16];
    ssize_t n;
    while ((n = read(gSignalPipe[0], signals, sizeof signals)) > 0) {
      for (ssize_t i = 0; i < n; ++i) {
        switch (signals[i]) {
          case SIGINT:
            keys_.push_back(key::kBreak);
            break;
          case SIGTERM:
          case SIGHUP:
          case SIGQUIT:
            terminatingSignal_ = signals[i];
            keys_.push_front(key::kTerminate);
            break;
          case SIGWINCH:
            resized = true;
            break;
          case SIGTSTP:
            stop = true;
            break;
          case SIGCONT:
            resume = true;
            break;
          default:
            break;
        }
      }
    }
  };
  drain();
  while (stop && terminatingSignal_ == 0) {
    stop = false;
    suspend();
    resume = true;
    drain();  // the SIGCONT, and whatever came while stopped
  }
  if (resume) takeTerminal();
  if (resume || resized) {
    checkSize();
    repaint();
  }
}

void PosixTerminal::suspend() {
  releaseTerminal(screen_);
  install(SIGTSTP, SIG_DFL, 0);
  raise(SIGTSTP);  // stopped here until SIGCONT
  install(SIGTSTP, noteSignal, SA_RESTART);
}

void PosixTerminal::pump(int timeoutMs) {
  bool readInput = !inputEnded_ && !tooSmall_;
  // While the terminal is too small its keys stay queued in the terminal,
  // in order; a terminal that goes away meanwhile still ends the program.
  bool watchHangup = !readInput && !inputEnded_ && inputIsTerminal_;
  pollfd fds[2] = {{gSignalPipe[0], POLLIN, 0},
                   {input_, static_cast<short>(readInput ? POLLIN : 0), 0}};
  int ready = poll(fds, readInput || watchHangup ? 2 : 1, timeoutMs);
  if (ready < 0) return;  // interrupted: the caller looks again
  if (ready == 0) {
    if (timeoutMs > 0 && decoder_.waitingForMore()) {
      decoder_.timeout();
      while (std::optional<Key> k = decoder_.next()) keys_.push_back(*k);
    }
    return;
  }
  if (fds[0].revents & POLLIN) handleSignals();
  if (watchHangup && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) {
    terminalGone();
  } else if (readInput && (fds[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
    char bytes[4096];
    ssize_t n = read(input_, bytes, sizeof bytes);
    if (n > 0) {
      decodeInput(bytes, n);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      if (partialLine_) keys_.push_back(key::kEnter);
      partialLine_ = false;
      inputEnded_ = true;
    }
  }
}

bool PosixTerminal::keyQueued() {
  if (tooSmall_) return false;
  if (keys_.empty() && !inputEnded_) pump(0);
  return !keys_.empty() || inputEnded_;
}

Key PosixTerminal::peek() {
  // While the terminal is too small keys wait, in order, until it grows;
  // only a signal that ends the program goes ahead.
  while (keys_.empty() || (tooSmall_ && keys_.front() != key::kTerminate)) {
    if (keys_.empty() && inputEnded_) return key::kEndOfInput;
    int wait = -1;
    if (!tooSmall_ && decoder_.waitingForMore()) {
      wait = decoder_.waitingForCharacter() ? kCharacterWaitMs : kEscWaitMs;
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
  std::erase_if(keys_, [](Key k) { return k != key::kTerminate; });
  decoder_.clear();
  if (inputIsTerminal_) tcflush(input_, TCIFLUSH);
}

void PosixTerminal::pause(int milliseconds) { poll(nullptr, 0, milliseconds); }

}  // namespace console
