// SPDX-License-Identifier: MIT
// The console: the text screen and the keyboard of the viewer. The screen
// rules live in TextScreen and the editing rules in LineEditor; the console
// reads the keys, shows the screen when it waits for one, and reports how
// a line ended. It never ends the program itself: its callers decide.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/exit_status.h"
#include "console/item.h"
#include "console/keys.h"
#include "console/terminal.h"
#include "console/text_screen.h"

namespace console {

// The group a character key starts: `first`, then the character keys
// already queued behind it, up to LineEditor::kGroupSize in all. Returns
// how many codes it put in `group`.
int takeTypedAhead(Terminal& terminal, Key first, std::span<std::uint8_t> group);

// How reading a line ended.
enum class LineEnd {
  Entered,     // Enter: the line is there
  Break,       // Ctrl-C or Ctrl-Break: the break has run and the console is closed
  EndOfInput,  // the input ended or the keyboard is gone; the console is still open
  Signal,      // a signal asked the program to end; the console is closed
};

// What inputString gives back: the item, when the line was entered.
struct Answer {
  LineEnd end = LineEnd::Entered;
  std::string item;

  bool entered() const { return end == LineEnd::Entered; }
};

class Console {
 public:
  explicit Console(Terminal& terminal) : terminal_(terminal) {}

  // --- The screen operations of the viewer -------------------------------------
  void setColor(std::optional<ColorNumber> foreground, std::optional<ColorNumber> background,
                std::optional<ColorNumber> border = std::nullopt) {
    screen_.setColor(foreground, background, border);
  }
  void clearScreen() { screen_.clearScreen(); }
  void tabTo(int column) { screen_.tabTo(column); }
  void printText(std::string_view text) { screen_.printText(text); }
  void printLine(std::string_view text) { screen_.printLine(text); }

  // Shows the prompt, edits one line, and returns its one item; a line of
  // more than one item gets "Redo from start" and the prompt again. A break
  // runs here ("*Break*", "Hit any key to return to system", one key) and
  // closes the console.
  Answer inputString(std::string_view prompt);

  // Hands the terminal back; the screen's contents stay. Runs once.
  void close();

  // How the program ends after a line ended this way: a break ends with 0, a
  // signal as the terminal says. Closes the console if it is still open.
  ExitStatus exitFor(LineEnd end);

  // The next key, showing the screen (and the cursor in this shape, if one
  // is given) first when none is queued. Repaints the terminal asks for are
  // done here.
  Key waitKey(std::optional<CursorShape> shape);

  TextScreen& screen() { return screen_; }
  const TextScreen& screen() const { return screen_; }

 private:
  // Edits one line from the print position; the line is left in `line`.
  LineEnd edit(std::string& line);
  LineEnd runBreak();
  void present();

  Terminal& terminal_;
  TextScreen screen_;
  bool closed_ = false;
};

// Pause before the break's last key is read, so that keys still arriving
// from the same press are not taken for it.
inline constexpr int kBreakPauseMs = 300;

}  // namespace console
