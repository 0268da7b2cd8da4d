// SPDX-License-Identifier: MIT
#include "fuzz/session.h"

#include <string>
#include <string_view>

#include "console/console.h"
#include "console/text_screen.h"
#include "fuzz/checks.h"
#include "fuzz/observer.h"
#include "fuzz/script.h"
#include "terminal/session.h"

namespace fuzz {

using console::Answer;
using console::Console;
using console::LineEnd;
using console::TextScreen;

namespace {

class Run {
 public:
  Run(const Setup& setup, std::span<const std::uint8_t> body)
      : setup_(setup), profile_(profileOf(setup)), script_(setup, body) {}

  void run() {
    while (program()) {
    }
  }

 private:
  // One program, until its input ends (false) or a break or a signal ends
  // it (true).
  bool program() {
    terminal::Session session(profile_, script_.backend());
    Observer observer(profile_, script_, session);
    Console console(observer);
    observer.watch(console.screen());
    showOnFailure(&console.screen());
    if (setup_.keyLabels) console.screen().toggleKeyLabels();
    console.setColor(7, 9);
    startScreen(console);
    for (;;) {
      observer.beginInput(setup_.prompt);
      const Answer answer = console.inputString(setup_.prompt);
      observer.lineEnded(answer);
      if (answer.entered()) {
        nextLine(console, answer.item);
        continue;
      }
      checkExit(console, observer, session, answer.end);
      showOnFailure(nullptr);
      return answer.end != LineEnd::EndOfInput;
    }
  }

  void startScreen(Console& console) {
    console.clearScreen();
    for (int i = 1; i < setup_.startRow; ++i) console.printLine("");
    console.tabTo(setup_.startColumn);
    FUZZ_CHECK(console.screen().row() == setup_.startRow);
    FUZZ_CHECK(console.screen().column() == setup_.startColumn);
  }

  // After an accepted line: an empty answer starts a fresh screen, any other
  // goes on on the next row.
  void nextLine(Console& console, std::string_view item) {
    if (item.empty()) {
      startScreen(console);
    } else {
      console.screen().lineEnd();
    }
  }

  // The console is closed (once) after a break or a signal, open after the
  // end of input; exitFor closes it and gives the status. The terminal is
  // handed back once, unless the program was stopped; a write that failed
  // other than by the reader going away is reported.
  void checkExit(Console& console, const Observer& observer, const terminal::Session& session,
                 LineEnd end) {
    const TextScreen& s = console.screen();
    checkScreen(s);
    FUZZ_CHECK(observer.closes() == (end == LineEnd::EndOfInput ? 0 : 1));
    const console::ExitStatus exit = console.exitFor(end);
    FUZZ_CHECK(observer.closes() == 1);
    FUZZ_CHECK(!s.keyLabels());
    FUZZ_CHECK(!s.cursorVisible());
    FUZZ_CHECK(script_.handBacks() == (script_.holding() ? 1 : 0));
    if (end == LineEnd::Signal) {
      FUZZ_CHECK(exit.signal == kSignalOfTerminate);
      FUZZ_CHECK(exit.status == 128 + kSignalOfTerminate);
    } else {
      FUZZ_CHECK(exit.signal == 0 && exit.status == 0);
    }
    const bool diskFull = script_.writeFailed() && setup_.diskFull;
    FUZZ_CHECK(session.outputError() == (diskFull ? "error " + std::to_string(kDiskFull) : ""));
  }

  const Setup& setup_;
  const terminal::Profile profile_;
  Script script_;
};

}  // namespace

void runSession(const Setup& setup, std::span<const std::uint8_t> body) { Run(setup, body).run(); }

}  // namespace fuzz
