// The console: the text screen and the keyboard of the viewer. The screen
// rules live in TextScreen; this adds reading a line and ending the program.
#pragma once

#include <string>
#include <string_view>

#include "console/keys.h"
#include "console/terminal.h"
#include "console/text_screen.h"

namespace console {

// Thrown to end the program with a status; main() catches it. The console
// has already been closed when it is thrown. A signal other than 0 means
// the program ends by that signal once the terminal is handed back.
struct ProgramExit {
  int status = 0;
  int signal = 0;
};

// Thrown by inputString when the input has ended (end of file, a keyboard
// that is gone): the viewer then quits as if Q had been chosen.
struct InputEnded {};

class Console : public TextScreen {
 public:
  explicit Console(Terminal& terminal) : terminal_(terminal) {}

  // Shows the prompt, edits one line, and returns its one item; a line of
  // more than one item gets "Redo from start" and the prompt again.
  std::string inputString(std::string_view prompt);

  // Hands the terminal back; the screen's contents stay. Runs once.
  void close();

  // --- Keyboard services of the line editor -------------------------------------
  // The next key, showing the screen and the cursor first when none is queued.
  Key waitKey(CursorShape shape);
  bool keyQueued() { return terminal_.keyQueued(); }
  Key peekKey() { return terminal_.peek(); }
  Key takeKey() { return terminal_.next(); }
  // The break: "*Break*" after the line, "Hit any key to return to system",
  // one key, and the end of the program with status 0.
  [[noreturn]] void runBreak();
  // The end of the program for key::kTerminate or key::kEndOfInput.
  [[noreturn]] void endFor(Key key);

 private:
  Terminal& terminal_;
  bool closed_ = false;
};

// Pause before the break's last key is read, so that keys still arriving
// from the same press are not taken for it.
inline constexpr int kBreakPauseMs = 300;

}  // namespace console
