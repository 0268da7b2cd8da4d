// SPDX-License-Identifier: MIT
#include "support/key_actions.h"

#include <algorithm>

namespace test {

namespace key = console::key;
using console::Key;

namespace {

int len(std::string_view t) { return static_cast<int>(t.size()); }

// Letters and digits make words; everything else lies between them.
constexpr bool isWordChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool startsWord(std::string_view t, int i) {
  return isWordChar(t[static_cast<std::size_t>(i)]) &&
         (i == 0 || !isWordChar(t[static_cast<std::size_t>(i - 1)]));
}

// Ctrl-M, Ctrl-H and Ctrl-I are the codes of Enter, Backspace and Tab: one
// key each. Enter, Ctrl-J, the moves, Ctrl-End and Esc switch insert mode
// off.
// clang-format off
const KeyAction kKeyActions[] = {
    {"Enter/Ctrl-M", key::kEnter, 0, InsertMode::Off, Action::Accept},
    // At index 0 the first character goes.
    {"Backspace/Ctrl-H", key::kBackspace, 0, InsertMode::Kept, Action::Erase, nullptr,
     [](int n, int c) { return c > 0 ? std::pair{c - 1, 1} : std::pair{0, n > 0 ? 1 : 0}; }},
    {"Del", key::kDel, 0, InsertMode::Kept, Action::Erase, nullptr,
     [](int n, int c) { return std::pair{c, c < n ? 1 : 0}; }},
    {"Tab/Ctrl-I", key::kTab, 0, InsertMode::Kept, Action::Tab},
    {"Ins/Ctrl-R", key::kIns, key::kCtrlR, InsertMode::Toggled, Action::Nothing},
    {"Left/Ctrl-]", key::kLeft, key::kCtrlBracket, InsertMode::Off, Action::Move,
     [](std::string_view, int c) { return std::max(c - 1, 0); }},
    // At the end of the line: a space.
    {"Right/Ctrl-\\", key::kRight, key::kCtrlBackslash, InsertMode::Off, Action::Move,
     [](std::string_view t, int c) { return c < len(t) ? c + 1 : -1; }},
    {"Home/Ctrl-K", key::kHome, key::kCtrlK, InsertMode::Off, Action::Move,
     [](std::string_view, int) { return 0; }},
    {"End/Ctrl-N", key::kEnd, key::kCtrlN, InsertMode::Off, Action::Move,
     [](std::string_view t, int) { return len(t); }},
    // Word left: the last start of a word before the cursor, or 0.
    {"Ctrl-Left/Ctrl-B", key::kCtrlLeft, key::kCtrlB, InsertMode::Off, Action::Move,
     [](std::string_view t, int c) { int s = c - 1; while (s > 0 && !startsWord(t, s)) --s; return std::max(s, 0); }},
    // Word right: the first start of a word after the cursor, or the end.
    {"Ctrl-Right/Ctrl-F", key::kCtrlRight, key::kCtrlF, InsertMode::Off, Action::Move,
     [](std::string_view t, int c) { int s = c + 1; while (s < len(t) && !startsWord(t, s)) ++s; return std::min(s, len(t)); }},
    // Deletes to the end of the line.
    {"Ctrl-End/Ctrl-E", key::kCtrlEnd, key::kCtrlE, InsertMode::Off, Action::Erase, nullptr,
     [](int n, int c) { return std::pair{c, n - c}; }},
    // Deletes the line.
    {"Esc/Ctrl-U", key::kEsc, key::kCtrlU, InsertMode::Off, Action::Erase, nullptr,
     [](int n, int) { return std::pair{0, n}; }},
    {"Ctrl-J", key::kCtrlJ, 0, InsertMode::Off, Action::Nothing},
    {"Ctrl-T", key::kCtrlT, 0, InsertMode::Kept, Action::KeyLabels},
    {"Ctrl-C/Ctrl-Break", key::kCtrlC, key::kBreak, InsertMode::Any, Action::Break},
    {"F1", key::kF1, 0, InsertMode::Kept, Action::Nothing},
    {"F2", key::kF1 + 1, 0, InsertMode::Kept, Action::Nothing},
    {"F3", key::kF1 + 2, 0, InsertMode::Kept, Action::Nothing},
    {"F4", key::kF1 + 3, 0, InsertMode::Kept, Action::Nothing},
    {"F5", key::kF1 + 4, 0, InsertMode::Kept, Action::Nothing},
    {"F6", key::kF1 + 5, 0, InsertMode::Kept, Action::Nothing},
    {"F7", key::kF1 + 6, 0, InsertMode::Kept, Action::Nothing},
    {"F8", key::kF1 + 7, 0, InsertMode::Kept, Action::Nothing},
    {"F9", key::kF1 + 8, 0, InsertMode::Kept, Action::Nothing},
    {"F10", key::kF1 + 9, 0, InsertMode::Kept, Action::Nothing},
    {"F11", key::kF1 + 10, 0, InsertMode::Kept, Action::Nothing},
    {"F12", key::kF12, 0, InsertMode::Kept, Action::Nothing},
    {"Up", key::kUp, 0, InsertMode::Kept, Action::Beep},
    {"Down", key::kDown, 0, InsertMode::Kept, Action::Beep},
    {"Ctrl-^", key::kCtrlCaret, 0, InsertMode::Kept, Action::Beep},
    {"Ctrl-_", key::kCtrlUnderscore, 0, InsertMode::Kept, Action::Beep},
    {"Ctrl-G", key::kCtrlG, 0, InsertMode::Kept, Action::Beep},
    {"Ctrl-L", key::kCtrlL, 0, InsertMode::Kept, Action::Beep},
    {"Ctrl-Home", key::kCtrlHome, 0, InsertMode::Kept, Action::Beep},
    {"PgUp", key::kPgUp, 0, InsertMode::Kept, Action::Beep},
    {"PgDn", key::kPgDn, 0, InsertMode::Kept, Action::Beep},
    {"Ctrl-PgUp", key::kCtrlPgUp, 0, InsertMode::Kept, Action::Beep},
    {"Ctrl-PgDn", key::kCtrlPgDn, 0, InsertMode::Kept, Action::Beep},
    {"Shift-Tab", key::kShiftTab, 0, InsertMode::Kept, Action::Beep},
    {"Ctrl-2", key::kCtrl2, 0, InsertMode::Kept, Action::Beep},
    {"Ctrl-PrtSc", key::kCtrlPrtSc, 0, InsertMode::Kept, Action::Beep},
    {"Alt+letter/digit", key::kAltKey, 0, InsertMode::Kept, Action::Beep},
    {"Shift/Ctrl/Alt+F1..F12", key::kModifiedF, 0, InsertMode::Kept, Action::Beep},
    // A typed character the code page lacks, or a byte that is no character.
    {"bad character", key::kBadChar, 0, InsertMode::Kept, Action::Beep},
};
// clang-format on

}  // namespace

std::span<const KeyAction> keyActions() { return kKeyActions; }

const KeyAction* actionOf(Key k) {
  for (const KeyAction& a : kKeyActions) {
    if (a.key == k || (a.alias != 0 && a.alias == k)) return &a;
  }
  return nullptr;
}

Key otherNameOf(const KeyAction& action, Key k) {
  return action.key == k ? action.alias : action.key;
}

}  // namespace test
