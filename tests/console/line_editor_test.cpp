// SPDX-License-Identifier: MIT
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/key_actions.h"
#include "support/memory_terminal.h"

namespace {

using console::Console;
using console::Key;
using console::LineBuffer;
using console::LineEditor;
namespace key = console::key;
using test::Action;
using test::InsertMode;
using test::KeyAction;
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

// Every name of every row of the key table whose row does this, in table
// order.
std::vector<Key> keysThat(Action action, InsertMode insert) {
  std::vector<Key> result;
  for (const KeyAction& a : test::keyActions()) {
    if (a.action != action || a.insert != insert) continue;
    result.push_back(a.key);
    if (a.alias != 0) result.push_back(a.alias);
  }
  return result;
}

TEST(LineEditor, KeyTable) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    Edited expected;
  };
  const std::string spaces7(7, ' ');
  const std::vector<Key> beeping = keysThat(Action::Beep, InsertMode::Kept);
  std::vector<Key> silent = keysThat(Action::Nothing, InsertMode::Kept);  // F1 to F12
  silent.insert(silent.end(), {key::kIgnored, 'a'});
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
      // One bell each.
      {"beeping keys", beeping, {"", 0, static_cast<unsigned>(beeping.size())}},
      {"silent keys", silent, {"a", 1, 0}},
  };
  for (const Case& c : cases) {
    Edited e = edit(c.keys);
    EXPECT_EQ(e.line, c.expected.line) << c.name;
    EXPECT_EQ(e.cursor, c.expected.cursor) << c.name;
    EXPECT_EQ(e.beeps, c.expected.beeps) << c.name;
  }
}

// A line, where the cursor stands in it and whether insert mode is on.
struct LineState {
  std::string text;
  int cursor;
  bool insert;
};

std::string describe(const LineState& s) {
  return "\"" +
         (s.text.size() > 20 ? s.text.substr(0, 8) + "..." + s.text.substr(s.text.size() - 8)
                             : s.text) +
         "\" (" + std::to_string(s.text.size()) + " characters) cursor " +
         std::to_string(s.cursor) + (s.insert ? ", insert" : "");
}

// A buffer in that state, reached with keys: the text typed, Home, Right
// up to the cursor, Ins.
LineBuffer bufferIn(const LineState& s) {
  LineBuffer buffer;
  if (!s.text.empty()) {
    buffer.enter(std::span(reinterpret_cast<const std::uint8_t*>(s.text.data()), s.text.size()));
  }
  buffer.press(key::kHome);
  for (int i = 0; i < s.cursor; ++i) buffer.press(key::kRight);
  if (s.insert) buffer.press(key::kIns);
  return buffer;
}

// Characters entered at the cursor: over what follows it, or with insert
// mode before it; refused whole (false) when the line would pass 255.
bool enterInto(LineState& s, std::string_view codes) {
  const std::size_t count = codes.size();
  const std::size_t at = static_cast<std::size_t>(s.cursor);
  const std::size_t wouldBe =
      s.insert ? s.text.size() + count : std::max(s.text.size(), at + count);
  if (wouldBe > static_cast<std::size_t>(LineBuffer::kMaxLength)) return false;
  if (s.insert) {
    s.text.insert(at, codes);
  } else {
    s.text.replace(at, count, codes);
  }
  s.cursor += static_cast<int>(count);
  return true;
}

// What the row says a key does from a state: the state after, and whether
// the bell rings.
LineState afterRow(const KeyAction& a, LineState s, bool& beep) {
  beep = a.action == Action::Beep;
  switch (a.action) {
    case Action::Move: {
      const int target = a.target(s.text, s.cursor);
      if (target >= 0) {
        s.cursor = target;
      } else {
        beep = !enterInto(s, " ");
      }
      break;
    }
    case Action::Erase: {
      const auto [from, count] = a.range(static_cast<int>(s.text.size()), s.cursor);
      s.text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(count));
      s.cursor = from;
      break;
    }
    case Action::Tab:
      beep = !enterInto(s, std::string(static_cast<std::size_t>(8 - s.cursor % 8), ' '));
      break;
    case Action::Nothing:
    case Action::Beep:
    case Action::Accept:
    case Action::Break:
    case Action::KeyLabels:
      break;
  }
  if (a.insert == InsertMode::Off) s.insert = false;
  if (a.insert == InsertMode::Toggled) s.insert = !s.insert;
  return s;
}

// Every name of every row of the key table, from lines and cursor places
// where the rows tell apart, each with insert mode off and on.
TEST(LineEditor, EveryKeyDoesWhatItsRowSays) {
  const std::string words = "hello, big world";
  const std::string nearlyFull = std::string(250, 'x') + " end";  // 254 characters
  const std::string full = nearlyFull + "x";
  std::vector<LineState> places = {
      {"", 0, false},            // an empty line
      {"ab..", 2, false},        // no word after the cursor
      {"   lead", 2, false},     // no word before it
      {nearlyFull, 246, false},  // a Tab of 2 fits over the line, not pushed in
      {nearlyFull, 254, false},  // one more space fits
      {full, 0, false},          // 255: a Tab goes over it, but not pushed in
      {full, 250, false},        // a Tab of 6 would run past the limit
      {full, 255, false},        // the space of Right is refused
  };
  // Every place in a line of words and punctuation: in words, at their
  // starts and ends, between them, at every distance from a tab stop.
  for (int i = 0; i <= static_cast<int>(words.size()); ++i) places.push_back({words, i, false});
  for (const KeyAction& a : test::keyActions()) {
    for (const Key k : {a.key, a.alias}) {
      if (k == 0) continue;
      for (LineState from : places) {
        for (const bool insert : {false, true}) {
          from.insert = insert;
          LineBuffer buffer = bufferIn(from);
          ASSERT_EQ(buffer.text(), from.text) << describe(from);
          ASSERT_EQ(buffer.cursor(), from.cursor) << describe(from);
          ASSERT_EQ(buffer.insertMode(), from.insert) << describe(from);

          bool beep = false;
          const LineState want = afterRow(a, from, beep);
          const LineBuffer::Change change = buffer.press(k);
          const std::string where =
              std::string(a.name) + " (key " + std::to_string(k) + ") from " + describe(from);
          EXPECT_EQ(buffer.text(), want.text) << where;
          EXPECT_EQ(buffer.cursor(), want.cursor) << where;
          if (a.insert != InsertMode::Any) {
            EXPECT_EQ(buffer.insertMode(), want.insert) << where;
          }
          EXPECT_EQ(change.beep, beep) << where;
          EXPECT_EQ(change.accepted, a.action == Action::Accept) << where;
          EXPECT_EQ(change.breakKey, a.action == Action::Break) << where;
          EXPECT_EQ(change.toggleKeyLabels, a.action == Action::KeyLabels) << where;
        }
      }
    }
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

// Where the line leaves the print position when it ends: at the cursor's
// cell (Enter) or right after its last character (the break). An index just
// past column 80 stays at column 81 of its row instead of the next row's
// column 1, so that whatever is printed next decides whether a row ends
// there; index 0 is always where the line began.
TEST(LineEditorScreen, PrintPositionWhenTheLineEnds) {
  struct Case {
    const char* name;
    int row, column;  // where editing began
    std::vector<Key> keys;
    bool atEnd;  // as for the break: after the last character
    int wantRow, wantColumn;
  };
  const Case cases[] = {
      {"empty line", 5, 1, {}, false, 5, 1},
      {"empty line, its end", 5, 1, {}, true, 5, 1},
      {"empty line from column 80", 5, 80, {}, false, 5, 80},
      {"cursor inside the line", 5, 10, keys("abc", {key::kLeft}), false, 5, 12},
      {"the end of that line", 5, 10, keys("abc", {key::kLeft}), true, 5, 13},
      {"a row filled from column 1", 5, 1, keys(std::string(80, 'x')), false, 5, 81},
      // The line began in column 80: index 1 is the first past the row.
      {"one character from column 80", 5, 80, keys("a"), false, 5, 81},
      {"one character from column 80, its end", 5, 80, keys("a"), true, 5, 81},
      {"cursor after the first of two", 5, 80, keys("ab", {key::kLeft}), false, 5, 81},
      {"the end of those two", 5, 80, keys("ab", {key::kLeft}), true, 6, 2},
      // The cursor's cell on row 25 scrolled the text area up one row.
      {"one character from column 80 of row 24", 24, 80, keys("a"), false, 23, 81},
      {"81 characters from column 80, their end", 5, 80, keys(std::string(81, 'y')), true, 6, 81},
  };
  for (const Case& c : cases) {
    Screenful s;
    s.type(c.row, c.column, c.keys).placePrintPosition(c.atEnd);
    EXPECT_EQ(s.console.screen().row(), c.wantRow) << c.name;
    EXPECT_EQ(s.console.screen().column(), c.wantColumn) << c.name;
  }
}

}  // namespace
