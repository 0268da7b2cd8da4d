// varnoka-help: the help viewer of Varnoka, on the PC text screen.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string_view>

#include "console/console.h"
#include "console/posix_terminal.h"
#include "viewer/menu.h"

namespace {

// A programming error, not a result: the status says so.
constexpr int kInternalError = 70;

void report(std::string_view message) {
  ssize_t ignored = write(STDERR_FILENO, message.data(), message.size());
  (void)ignored;
}

// A standard descriptor that was closed when the program started becomes
// /dev/null: otherwise the next descriptor opened (the signal pipe) would
// take its number and be read as the keyboard or written as the screen.
void openStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) {
      int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
      }
    }
  }
}

}  // namespace

int main() {
  openStandardDescriptors();
  console::PosixTerminal terminal(STDIN_FILENO, STDOUT_FILENO);
  console::Console screen(terminal);
  int status = 0;
  int signal = 0;
  try {
    viewer::runHelpViewer(screen);
  } catch (const console::ProgramExit& exit) {
    status = exit.status;
    signal = exit.signal;
  } catch (const console::IllegalFunctionCall&) {
    screen.close();
    report("Illegal function call\n");
    status = kInternalError;
  } catch (...) {
    screen.close();
    report("varnoka-help: internal error\n");
    status = kInternalError;
  }
  if (signal != 0) {
    // Ended by a signal: hand the terminal back first (done), then end the
    // way the signal would have.
    ::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
  }
  return status;
}
