// SPDX-License-Identifier: MIT
// The line editor's key table as its users know it: one row for each entry,
// with what the key does to the line and what it does to insert mode. The
// rows are test data written from the key table, not read from the editor:
// the unit tests and the fuzz target both hold the editor to them.
//
// A key with no row is either a character key (it enters its code) or does
// nothing at all, silently (keys that mean nothing in a line, such as
// Alt-Left).
#pragma once

#include <span>
#include <string_view>
#include <utility>

#include "console/keys.h"

namespace test {

// What a key does to insert mode.
enum class InsertMode {
  Kept,     // as it was
  Off,      // switched off (Enter, the moves, the erases that switch it off)
  Toggled,  // switched over (Ins)
  Any,      // the table says nothing (the break ends the line either way)
};

// What a key does to the line.
enum class Action {
  Nothing,    // no change and no sound
  Beep,       // the bell, no change
  Accept,     // the line is done
  Break,      // the break
  KeyLabels,  // the key-label line on or off
  Move,       // the cursor moves (see KeyAction::target)
  Erase,      // characters go (see KeyAction::range)
  Tab,        // 8 - (i mod 8) spaces are entered at cursor index i
};

// Where a move puts the cursor in this text from this index; -1: it enters
// one space instead (Right at the end of the line).
using MoveTarget = int (*)(std::string_view text, int cursor);
// What an erase removes from a line of this length with the cursor at this
// index: the first index and how many; the cursor ends at the first index.
using EraseRange = std::pair<int, int> (*)(int length, int cursor);

struct KeyAction {
  const char* name;  // as the key table names the key, e.g. "Ins/Ctrl-R"
  console::Key key;
  console::Key alias;  // another key that does the same; 0 for none
  InsertMode insert;
  Action action;
  MoveTarget target = nullptr;  // kMove only
  EraseRange range = nullptr;   // kErase only
};

// Every row of the table.
std::span<const KeyAction> keyActions();

// The row of a key (by either of its names), or nullptr when it has none.
const KeyAction* actionOf(console::Key k);

// The other name of the row's action than k; 0 when it has only one.
console::Key otherNameOf(const KeyAction& action, console::Key k);

}  // namespace test
