#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/memory_terminal.h"

namespace {

using console::Console;
using console::Key;
using console::LineEditor;
namespace key = console::key;
using test::MemoryTerminal;
using test::trimmedRow;

// ----------------------------------------------------------------------------
// The key table

struct Edited {
  std::string line;
  int cursor;
  unsigned beeps;
};

// Runs the keys through one line editor as the console does: each key taken
// from the queue, characters typed ahead grouped with the one before them.
void run(MemoryTerminal& terminal, LineEditor& editor) {
  while (terminal.keyQueued()) {
    Key k = terminal.next();
    if (console::isCharacterKey(k)) {
      std::uint8_t group[LineEditor::kGroupSize];
      editor.type(std::span(group, console::takeTypedAhead(terminal, k, group)));
    } else if (editor.press(k).accepted) {
      break;
    }
  }
}

Edited edit(const std::vector<Key>& keys) {
  MemoryTerminal terminal;
  console::TextScreen screen;
  screen.clearScreen();
  LineEditor editor(screen);
  for (Key k : keys) terminal.press(k);
  run(terminal, editor);
  return {std::string(editor.line().text()), editor.line().cursor(), screen.changes().beeps};
}

std::vector<Key> keys(std::string_view typed, std::initializer_list<Key> more = {},
                      std::string_view after = "") {
  std::vector<Key> result(typed.begin(), typed.end());
  result.insert(result.end(), more);
  result.insert(result.end(), after.begin(), after.end());
  return result;
}

TEST(LineEditor, KeyTable) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    Edited expected;
  };
  const std::string spaces7(7, ' ');
  const Case cases[] = {
      {"typing", keys("abc"), {"abc", 3, 0}},
      {"overwrite", keys("abc", {key::kLeft, key::kLeft}, "X"), {"aXc", 2, 0}},
      {"insert", keys("abc", {key::kHome, key::kIns}, "XY"), {"XYabc", 2, 0}},
      {"ctrl-r toggles insert", keys("abc", {key::kHome, key::kCtrlR}, "X"), {"Xabc", 1, 0}},
      {"cursor keys end insert",
       keys("ab", {key::kHome, key::kIns, key::kRight}, "X"),
       {"aX", 2, 0}},
      {"ctrl-j ends insert", keys("ab", {key::kHome, key::kIns, key::kCtrlJ}, "X"), {"Xb", 1, 0}},
      {"backspace", keys("abc", {key::kBackspace}), {"ab", 2, 0}},
      {"backspace mid", keys("abc", {key::kLeft, key::kBackspace}), {"ac", 1, 0}},
      {"backspace at 0 deletes first", keys("abc", {key::kHome, key::kBackspace}), {"bc", 0, 0}},
      {"backspace on empty line", keys("", {key::kBackspace}), {"", 0, 0}},
      {"del", keys("abc", {key::kHome, key::kDel}), {"bc", 0, 0}},
      {"del at end", keys("abc", {key::kDel}), {"abc", 3, 0}},
      {"right at end adds a space", keys("ab", {key::kRight}), {"ab ", 3, 0}},
      {"ctrl-backslash is right", keys("ab", {key::kHome, key::kCtrlBackslash}), {"ab", 1, 0}},
      {"left at 0", keys("a", {key::kHome, key::kLeft, key::kCtrlBracket}), {"a", 0, 0}},
      {"home end", keys("abc", {key::kCtrlK}, "X"), {"Xbc", 1, 0}},
      {"end", keys("abc", {key::kHome, key::kCtrlN}, "d"), {"abcd", 4, 0}},
      {"tab from 1", keys("a", {key::kTab}), {"a" + spaces7, 8, 0}},
      {"tab from 8", keys("abcdefgh", {key::kTab}), {"abcdefgh        ", 16, 0}},
      {"tab overwrites", keys("abcdefghij", {key::kHome, key::kTab}), {"        ij", 8, 0}},
      {"word left", keys("hello big world", {key::kCtrlLeft}), {"hello big world", 10, 0}},
      {"word left twice", keys("hello, big", {key::kCtrlLeft, key::kCtrlB}), {"hello, big", 0, 0}},
      {"word right",
       keys("hello, big world", {key::kHome, key::kCtrlRight}),
       {"hello, big world", 7, 0}},
      {"word right to end", keys("ab..", {key::kHome, key::kCtrlF, key::kCtrlF}), {"ab..", 4, 0}},
      {"delete to end",
       keys("abcdef", {key::kLeft, key::kLeft, key::kLeft, key::kCtrlEnd}),
       {"abc", 3, 0}},
      {"ctrl-e", keys("abcdef", {key::kHome, key::kCtrlE}), {"", 0, 0}},
      {"esc", keys("abc", {key::kEsc}), {"", 0, 0}},
      {"ctrl-u", keys("abc", {key::kLeft, key::kCtrlU}, "z"), {"z", 1, 0}},
      {"character controls",
       keys("\x01\x04\x0f\x10\x11\x13\x16\x1a"),
       {"\x01\x04\x0f\x10\x11\x13\x16\x1a", 8, 0}},
      {"literal input", {key::kLiteral | 8, key::kLiteral | 27}, {"\x08\x1b", 2, 0}},
      {"beeping keys",
       {key::kUp, key::kDown, key::kCtrlCaret, key::kCtrlUnderscore, key::kCtrlG, key::kCtrlL,
        key::kCtrlHome, key::kPgUp, key::kPgDn, key::kCtrlPgUp, key::kCtrlPgDn, key::kShiftTab,
        key::kCtrl2, key::kAltKey, key::kModifiedF, key::kBadChar},
       {"", 0, 16}},
      {"silent keys", {key::kF1, key::kF1 + 11, key::kIgnored, 'a'}, {"a", 1, 0}},
  };
  for (const Case& c : cases) {
    Edited e = edit(c.keys);
    EXPECT_EQ(e.line, c.expected.line) << c.name;
    EXPECT_EQ(e.cursor, c.expected.cursor) << c.name;
    EXPECT_EQ(e.beeps, c.expected.beeps) << c.name;
  }
}

TEST(LineEditor, LimitOf255IsRefusedWholeWithOneBeep) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::size_t length;
    unsigned beeps;
  };
  auto typed = [](int n, std::initializer_list<Key> more = {}, std::string_view after = "") {
    return keys(std::string(n, 'a'), more, after);
  };
  const Case cases[] = {
      {"255 fit", typed(255), 255, 0},
      {"256th refused", typed(255, {key::kEnd}, "b"), 255, 1},
      // Typed ahead, the 256th goes in the same group as the 15 before it.
      {"256 typed ahead", typed(256), 240, 1},
      // 240 in groups of 16, then a group of 16 that would pass the limit.
      {"group refused whole", typed(240, {}, std::string(16, 'b')), 240, 1},
      {"tab that would pass", typed(250, {key::kTab}), 250, 1},
      {"tab that fits", typed(247, {key::kTab}), 248, 0},
      {"overwrite at the limit", typed(255, {key::kHome}, "xyz"), 255, 0},
      {"insert at the limit", typed(255, {key::kHome, key::kIns}, "x"), 255, 1},
      {"right at the limit", typed(255, {key::kRight}), 255, 1},
  };
  for (const Case& c : cases) {
    Edited e = edit(c.keys);
    EXPECT_EQ(e.line.size(), c.length) << c.name;
    EXPECT_EQ(e.beeps, c.beeps) << c.name;
  }
}

// ----------------------------------------------------------------------------
// The line on the screen

struct Screenful {
  MemoryTerminal terminal;
  Console console{terminal};
  Screenful() {
    console.setColor(7, 9);
    console.clearScreen();
  }
  // Runs an editor from (row, column) over the keys.
  LineEditor& type(int row, int column, const std::vector<Key>& keys) {
    console.screen().setPosition(row, column);
    editor.emplace(console.screen());
    press(keys);
    return *editor;
  }
  // More keys for the editor already running.
  void press(const std::vector<Key>& keys) {
    for (Key k : keys) terminal.press(k);
    run(terminal, *editor);
  }
  std::optional<LineEditor> editor;
};

TEST(LineEditorScreen, RedrawShowsTheLineAndBlanksWhatItLost) {
  Screenful s;
  s.console.printText("P: ");
  s.type(1, 4, keys("abcdef", {key::kHome, key::kDel, key::kEnd, key::kBackspace}));
  EXPECT_EQ(trimmedRow(s.console, 1), "P: bcde");
  EXPECT_EQ(s.console.screen().row(), 1);
  EXPECT_EQ(s.console.screen().column(), 8);  // the print position follows the cursor
}

TEST(LineEditorScreen, LineWrapsAfterColumn80AndScrollsTheTextArea) {
  Screenful s;
  s.console.screen().setPosition(1, 1);
  s.console.printText("top row");
  s.type(24, 30, keys(std::string(60, 'x')));
  // 51 characters fill row 24 from column 30; the rest scrolled it up.
  EXPECT_EQ(trimmedRow(s.console, 1), "");
  EXPECT_EQ(trimmedRow(s.console, 23), std::string(29, ' ') + std::string(51, 'x'));
  EXPECT_EQ(trimmedRow(s.console, 24), std::string(9, 'x'));
  EXPECT_EQ(s.console.screen().row(), 24);
  EXPECT_EQ(s.console.screen().column(), 10);

  // Deleting back onto the row above leaves the lower row blank.
  s.press(std::vector<Key>(10, key::kBackspace));
  EXPECT_EQ(trimmedRow(s.console, 24), "");
  EXPECT_EQ(trimmedRow(s.console, 23), std::string(29, ' ') + std::string(50, 'x'));
  EXPECT_EQ(s.console.screen().row(), 23);
  EXPECT_EQ(s.console.screen().column(), 80);

  // Word left back over the row boundary is a cursor move only.
  s.press({key::kHome});
  EXPECT_EQ(s.console.screen().row(), 23);
  EXPECT_EQ(s.console.screen().column(), 30);
}

TEST(LineEditorScreen, CursorOnColumn81MovesToTheNextRow) {
  Screenful s;
  s.type(24, 1, keys(std::string(80, 'y')));
  EXPECT_EQ(trimmedRow(s.console, 23), std::string(80, 'y'));
  EXPECT_EQ(s.console.screen().row(), 24);
  EXPECT_EQ(s.console.screen().column(), 1);
  EXPECT_EQ(s.console.screen().cell(25, 1).code, ' ');  // row 25 untouched
}

}  // namespace
