// SPDX-License-Identifier: MIT
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_terminal.h"

namespace {

using console::Console;
namespace key = console::key;
using test::MemoryTerminal;
using test::trimmedRow;

TEST(InputString, ReturnsTheItemWithoutALineEnd) {
  MemoryTerminal terminal;
  Console console(terminal);
  console.clearScreen();
  terminal.type("  h  \r");
  EXPECT_EQ(console.inputString("Input: ").item, "h");
  EXPECT_EQ(trimmedRow(console, 1), "Input:   h");
  EXPECT_EQ(console.screen().row(), 1);
  EXPECT_EQ(console.screen().column(), 13);  // the cursor's place, not a new row
  ASSERT_EQ(terminal.lines().size(), 1u);
  EXPECT_EQ(terminal.lines()[0].column(), 8);  // the line starts after the prompt
}

TEST(InputString, MoreThanOneItemRedoesFromStart) {
  MemoryTerminal terminal;
  Console console(terminal);
  console.clearScreen();
  terminal.type("a,b\r\"a\"x\rok\r");
  EXPECT_EQ(console.inputString("? ").item, "ok");
  EXPECT_EQ(trimmedRow(console, 1), "? a,b");
  EXPECT_EQ(trimmedRow(console, 2), "Redo from start");
  EXPECT_EQ(trimmedRow(console, 3), "? \"a\"x");
  EXPECT_EQ(trimmedRow(console, 4), "Redo from start");
  EXPECT_EQ(trimmedRow(console, 5), "? ok");
}

TEST(InputString, PromptEndingInColumn80StartsTheLineOnTheNextRow) {
  MemoryTerminal terminal;
  Console console(terminal);
  console.clearScreen();
  console.screen().setPosition(24, 1);
  terminal.type("z\r");
  console.inputString(std::string(80, '>'));
  EXPECT_EQ(trimmedRow(console, 23), std::string(80, '>'));
  EXPECT_EQ(trimmedRow(console, 24), "z");
}

TEST(InputString, CursorIsShownOnlyWhileWaiting) {
  MemoryTerminal terminal;
  Console console(terminal);
  console.clearScreen();
  terminal.type("a");
  EXPECT_EQ(console.waitKey(console::CursorShape::Underline), 'a');
  EXPECT_TRUE(terminal.presents().empty());  // a key was queued: no wait, nothing shown

  console.screen().setPosition(3, 7);
  EXPECT_EQ(console.waitKey(console::CursorShape::LowerHalfBlock), key::kEndOfInput);
  ASSERT_EQ(terminal.presents().size(), 1u);
  const console::TextScreen& shown = terminal.presents()[0];
  EXPECT_TRUE(shown.cursorVisible());
  EXPECT_EQ(shown.cursorShape(), console::CursorShape::LowerHalfBlock);
  EXPECT_EQ(shown.cursorRow(), 3);
  EXPECT_EQ(shown.cursorColumn(), 7);
  EXPECT_FALSE(console.screen().cursorVisible());  // hidden again once the key came
}

TEST(InputString, InsertModeShowsTheLowerHalfBlock) {
  MemoryTerminal terminal;
  Console console(terminal);
  console.clearScreen();
  terminal.type("a");
  terminal.press(key::kIns);
  EXPECT_EQ(console.inputString("> ").end, console::LineEnd::EndOfInput);
  ASSERT_FALSE(terminal.presents().empty());
  const console::TextScreen& shown = terminal.presents().back();
  EXPECT_EQ(shown.cursorShape(), console::CursorShape::LowerHalfBlock);
  EXPECT_EQ(shown.cursorColumn(), 4);
}

TEST(InputString, CtrlTTogglesTheKeyLabelLine) {
  MemoryTerminal terminal;
  Console console(terminal);
  console.clearScreen();
  terminal.press(key::kCtrlT);
  terminal.type("x\r");
  console.inputString("> ");
  EXPECT_EQ(trimmedRow(console, 25).substr(0, 9), "1       2");
  terminal.press(key::kCtrlT);
  terminal.type("\r");
  console.inputString("> ");
  EXPECT_EQ(trimmedRow(console, 25), "");
}

TEST(InputString, BreakEndsTheProgramWithStatus0) {
  MemoryTerminal terminal;
  Console console(terminal);
  console.setColor(7, 9);
  console.clearScreen();
  console.screen().toggleKeyLabels();
  terminal.type("abc");
  terminal.press(key::kHome);
  terminal.press(key::kCtrlC);
  terminal.type("typed ahead, discarded");
  EXPECT_EQ(console.inputString("> ").end, console::LineEnd::Break);
  console::ExitStatus exit = console.exitFor(console::LineEnd::Break);
  EXPECT_EQ(exit.status, 0);
  EXPECT_EQ(exit.signal, 0);
  EXPECT_EQ(trimmedRow(console, 1), "> abc*Break*");
  EXPECT_EQ(trimmedRow(console, 2), "Hit any key to return to system");
  EXPECT_EQ(trimmedRow(console, 25), "");  // closing turned the key labels off
  EXPECT_EQ(console.screen().row(), 3);
  EXPECT_EQ(console.screen().column(), 1);
  EXPECT_TRUE(terminal.closed());
  EXPECT_EQ(terminal.pauses(), std::vector<int>{console::kBreakPauseMs});
  // Both lines were on the screen before the pause began.
  ASSERT_EQ(terminal.presentsBeforePauses().size(), 1u);
  ASSERT_GE(terminal.presentsBeforePauses()[0], 1u);
  const console::TextScreen& beforePause =
      terminal.presents()[terminal.presentsBeforePauses()[0] - 1];
  EXPECT_EQ(trimmedRow(beforePause, 1), "> abc*Break*");
  EXPECT_EQ(trimmedRow(beforePause, 2), "Hit any key to return to system");
  // The terminal was told the program is ending before it showed the lines.
  ASSERT_TRUE(terminal.presentsBeforeEnding().has_value());
  EXPECT_LT(*terminal.presentsBeforeEnding(), terminal.presentsBeforePauses()[0]);
  EXPECT_EQ(terminal.keysLeft(), 0u);
}

TEST(InputString, BreakOnRow24WritesItsLastLineOnRow25AndScrollsTheWholeScreen) {
  MemoryTerminal terminal;
  Console console(terminal);
  console.clearScreen();
  console.printText("first row");
  console.screen().setPosition(24, 1);
  terminal.press(key::kBreak);
  EXPECT_EQ(console.inputString("> ").end, console::LineEnd::Break);
  // "*Break*" on row 24, the message on row 25, then the final line end
  // scrolled all 25 rows.
  EXPECT_EQ(trimmedRow(console, 1), "");
  EXPECT_EQ(trimmedRow(console, 23), "> *Break*");
  EXPECT_EQ(trimmedRow(console, 24), "Hit any key to return to system");
  EXPECT_EQ(trimmedRow(console, 25), "");
}

TEST(InputString, BreakFromInputThatIsNotAKeyboardSkipsTheWait) {
  MemoryTerminal terminal;
  terminal.interactiveInput = false;
  Console console(terminal);
  console.clearScreen();
  terminal.press(key::kBreak);
  terminal.type("more\n");
  EXPECT_EQ(console.inputString("> ").end, console::LineEnd::Break);
  EXPECT_TRUE(terminal.pauses().empty());
  EXPECT_EQ(trimmedRow(console, 2), "Hit any key to return to system");
}

TEST(InputString, EndOfInputAndTerminationEndTheLine) {
  MemoryTerminal terminal;
  Console console(terminal);
  console.clearScreen();
  terminal.type("partial");
  EXPECT_EQ(console.inputString("> ").end, console::LineEnd::EndOfInput);
  EXPECT_FALSE(terminal.closed());  // the viewer quits through its own path

  terminal.press(key::kTerminate);
  EXPECT_EQ(console.inputString("> ").end, console::LineEnd::Signal);
  EXPECT_TRUE(terminal.closed());
}

}  // namespace
