// SPDX-License-Identifier: MIT
#include "terminal/input/windows_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "terminal/input/key_decoder.h"

namespace terminal {
namespace {

using namespace win;
using Keys = std::vector<Key>;

constexpr std::uint32_t kCtrl = kLeftCtrlPressed;
constexpr std::uint32_t kRCtrl = kRightCtrlPressed;
constexpr std::uint32_t kAlt = kLeftAltPressed;
constexpr std::uint32_t kShift = kShiftPressed;
constexpr std::uint32_t kGrey = kEnhancedKey;
constexpr std::uint32_t kNum = kNumLockOn;
// AltGr, as Windows reports it on European layouts: right Alt with a left Ctrl.
constexpr std::uint32_t kAltGr = kRightAltPressed | kLeftCtrlPressed;

// The punctuation keys of the layouts used below.
constexpr std::uint16_t kVkOem3 = 0xC0;      // US ` ~
constexpr std::uint16_t kVkOem5 = 0xDC;      // US \ |; German ^ (dead)
constexpr std::uint16_t kVkOem6 = 0xDD;      // US ] }; French ^ (dead); German ´ (dead)
constexpr std::uint16_t kVkOem7 = 0xDE;      // US ' "
constexpr std::uint16_t kVkOemMinus = 0xBD;  // US - _
constexpr std::uint16_t kVkOemComma = 0xBC;

constexpr WinKeyEvent down(std::uint16_t vk, char16_t c = 0, std::uint32_t state = 0) {
  return {vk, state, c, true};
}
constexpr WinKeyEvent up(std::uint16_t vk, char16_t c = 0, std::uint32_t state = 0) {
  return {vk, state, c, false};
}

constexpr Key literal(int code) { return key::kLiteral | code; }

// The keys of events that come one after another.
Keys keysOf(const std::vector<WinKeyEvent>& events) {
  WinKeyEvents mapping;
  Keys keys;
  for (const WinKeyEvent& e : events) {
    if (std::optional<Key> k = mapping.key(e)) keys.push_back(*k);
  }
  return keys;
}

struct Case {
  const char* what;
  std::vector<WinKeyEvent> events;
  Keys keys;
};

const Case kCases[] = {
    // Characters, and the control codes that are entered as characters.
    {"letters, digits, space",
     {down('A', 'a'), down('Z', 'Z', kShift), down('7', '7'), down(kVkSpace, ' ')},
     {'a', 'Z', '7', ' '}},
    {"punctuation", {down(kVkOem3, '~', kShift), down(kVkOem7, '"', kShift)}, {'~', '"'}},
    {"Caps Lock changes nothing but the character", {down('Q', 'Q', kCapsLockOn)}, {'Q'}},
    {"Ctrl-A, D, O, P, Q, S",
     {down('A', 1, kCtrl), down('D', 4, kCtrl), down('O', 15, kRCtrl), down('P', 16, kCtrl),
      down('Q', 17, kCtrl), down('S', 19, kCtrl | kShift)},
     {1, 4, 15, 16, 17, 19}},
    {"Ctrl-V to Ctrl-Z",
     {down('V', 22, kCtrl), down('W', 23, kCtrl), down('X', 24, kCtrl), down('Y', 25, kCtrl),
      down('Z', 26, kCtrl)},
     {22, 23, 24, 25, 26}},
    {"Ctrl-Backspace is code 127", {down(kVkBack, 0x7F, kCtrl)}, {127}},
    {"accented letters in code page 437",
     {down(kVkOem7, u'é'), down('S', u'ß'), down('N', u'Ñ', kShift)},
     {130, 225, 165}},
    {"a glyph of a control code is a character, not the key",
     {down(kVkPacket, u'☺'), down(kVkPacket, u'♪'), down(kVkPacket, u'⌂')},
     {literal(1), literal(13), literal(127)}},
    {"characters code page 437 lacks",
     {down('E', u'€', kAltGr), down(kVkPacket, u'ő')},
     {key::kBadChar, key::kBadChar}},
    {"a character outside the BMP beeps once",
     {down(kVkPacket, 0xD83D), down(kVkPacket, 0xDE00)},
     {key::kBadChar}},

    // Enter, Backspace, Tab and their Ctrl letters.
    {"Enter, keypad Enter, Ctrl-M",
     {down(kVkReturn, '\r'), down(kVkReturn, '\r', kGrey), down('M', '\r', kCtrl)},
     {key::kEnter, key::kEnter, key::kEnter}},
    {"Backspace, Shift-Backspace, Ctrl-H",
     {down(kVkBack, '\b'), down(kVkBack, '\b', kShift), down('H', '\b', kCtrl)},
     {key::kBackspace, key::kBackspace, key::kBackspace}},
    {"Tab, Ctrl-I", {down(kVkTab, '\t'), down('I', '\t', kCtrl)}, {key::kTab, key::kTab}},
    {"Shift-Tab", {down(kVkTab, '\t', kShift)}, {key::kShiftTab}},
    {"Ctrl-Tab and Alt-Tab mean nothing",
     {down(kVkTab, 0, kCtrl), down(kVkTab, '\t', kAlt)},
     {key::kIgnored, key::kIgnored}},
    {"Ctrl-J, Ctrl-Enter",
     {down('J', '\n', kCtrl), down(kVkReturn, '\n', kCtrl)},
     {key::kCtrlJ, key::kCtrlJ}},
    {"Esc, Ctrl-[, Ctrl-U",
     {down(kVkEscape, 27), down(0xDB, 27, kCtrl), down('U', 21, kCtrl)},
     {key::kEsc, key::kEsc, key::kCtrlU}},

    // The grey editing keys.
    {"Del, Ins", {down(kVkDelete, 0, kGrey), down(kVkInsert, 0, kGrey)}, {key::kDel, key::kIns}},
    {"cursor keys",
     {down(kVkLeft, 0, kGrey), down(kVkRight, 0, kGrey), down(kVkUp, 0, kGrey),
      down(kVkDown, 0, kGrey)},
     {key::kLeft, key::kRight, key::kUp, key::kDown}},
    {"Home, End, PgUp, PgDn",
     {down(kVkHome, 0, kGrey), down(kVkEnd, 0, kGrey), down(kVkPrior, 0, kGrey),
      down(kVkNext, 0, kGrey)},
     {key::kHome, key::kEnd, key::kPgUp, key::kPgDn}},
    {"Shift alone gives the key itself",
     {down(kVkLeft, 0, kGrey | kShift), down(kVkHome, 0, kGrey | kShift),
      down(kVkDelete, 0, kGrey | kShift), down(kVkNext, 0, kGrey | kShift)},
     {key::kLeft, key::kHome, key::kDel, key::kPgDn}},
    {"the Ctrl forms",
     {down(kVkLeft, 0, kGrey | kCtrl), down(kVkRight, 0, kGrey | kRCtrl),
      down(kVkHome, 0, kGrey | kCtrl), down(kVkEnd, 0, kGrey | kCtrl),
      down(kVkPrior, 0, kGrey | kCtrl), down(kVkNext, 0, kGrey | kCtrl)},
     {key::kCtrlLeft, key::kCtrlRight, key::kCtrlHome, key::kCtrlEnd, key::kCtrlPgUp,
      key::kCtrlPgDn}},
    {"the Ctrl letters of the moves",
     {down(0xDD, 29, kCtrl), down(0xDC, 28, kCtrl), down('K', 11, kCtrl), down('N', 14, kCtrl),
      down('B', 2, kCtrl), down('F', 6, kCtrl), down('E', 5, kCtrl), down('R', 18, kCtrl)},
     {key::kCtrlBracket, key::kCtrlBackslash, key::kCtrlK, key::kCtrlN, key::kCtrlB, key::kCtrlF,
      key::kCtrlE, key::kCtrlR}},
    {"keys with no Ctrl form, and other combinations",
     {down(kVkUp, 0, kGrey | kCtrl), down(kVkDelete, 0, kGrey | kCtrl),
      down(kVkInsert, 0, kGrey | kCtrl), down(kVkLeft, 0, kGrey | kCtrl | kShift),
      down(kVkLeft, 0, kGrey | kAlt), down(kVkPrior, 0, kGrey | kAlt),
      down(kVkHome, 0, kGrey | kCtrl | kAlt)},
     Keys(7, key::kIgnored)},

    // Ctrl-T, the break.
    {"Ctrl-T", {down('T', 20, kCtrl)}, {key::kCtrlT}},
    {"Ctrl-C is code 3",
     {down('C', 3, kCtrl), down('C', 3, kRCtrl | kShift)},
     {key::kCtrlC, key::kCtrlC}},
    {"Ctrl-Break",
     {down(kVkCancel, 3, kCtrl | kGrey), down(kVkCancel, 0, kRCtrl | kGrey)},
     {key::kBreak, key::kBreak}},
    {"Ctrl-Break as Wine's console window sends it (released as Pause)",
     {down(kVkControl, 0, kCtrl), down(kVkCancel, 0, kCtrl), up(kVkControl), up(kVkPause)},
     {key::kBreak}},

    // Function keys.
    {"F1 to F12",
     {down(kVkF1), down(kVkF1 + 1), down(kVkF1 + 2), down(kVkF1 + 3), down(kVkF1 + 4),
      down(kVkF1 + 5), down(kVkF1 + 6), down(kVkF1 + 7), down(kVkF1 + 8), down(kVkF1 + 9),
      down(kVkF1 + 10), down(kVkF12)},
     {key::kF1, key::kF1 + 1, key::kF1 + 2, key::kF1 + 3, key::kF1 + 4, key::kF1 + 5, key::kF1 + 6,
      key::kF1 + 7, key::kF1 + 8, key::kF1 + 9, key::kF1 + 10, key::kF12}},
    {"a function key with Shift, Ctrl or Alt, and F13 to F24",
     {down(kVkF1, 0, kShift), down(kVkF1 + 4, 0, kCtrl), down(kVkF12, 0, kAlt),
      down(kVkF1 + 10, 0, kRCtrl), down(kVkF12, 0, kShift | kCtrl), down(kVkF1 + 3, 0, kAltGr),
      down(kVkF12 + 1), down(kVkF24)},
     Keys(8, key::kModifiedF)},

    // The keys that beep.
    {"Ctrl-^, Ctrl-_, Ctrl-G, Ctrl-L",
     {down('6', 30, kCtrl | kShift), down(kVkOemMinus, 31, kCtrl | kShift), down('G', 7, kCtrl),
      down('L', 12, kCtrl)},
     {key::kCtrlCaret, key::kCtrlUnderscore, key::kCtrlG, key::kCtrlL}},
    {"Ctrl-2, Ctrl-@, Ctrl-Space",
     {down('2', 0, kCtrl), down('2', 0, kCtrl | kShift), down(kVkSpace, 0, kCtrl),
      down(kVkSpace, ' ', kCtrl)},
     Keys(4, key::kCtrl2)},
    {"Ctrl-PrtSc, and PrtSc alone",
     {down(kVkSnapshot, 0, kCtrl), down(kVkSnapshot)},
     {key::kCtrlPrtSc, key::kIgnored}},
    {"Alt with a letter or a digit key",
     {down('A', 'a', kAlt), down('X', 'X', kAlt | kShift), down('5', '5', kAlt),
      down('0', 0, kRightAltPressed), down('1', '!', kAlt | kShift), down('1', '&', kAlt)},
     Keys(6, key::kAltKey)},
    {"Alt with another key",
     {down(kVkOemComma, ',', kAlt), down(kVkBack, '\b', kAlt), down(kVkReturn, '\r', kAlt),
      down(kVkOemMinus, '-', kAlt)},
     Keys(4, key::kIgnored)},

    // AltGr: a character of the layout, never an Alt key.
    {"AltGr characters (German Q, 7, 2; French 0)",
     {down('Q', '@', kAltGr), down('7', '{', kAltGr), down('2', u'²', kAltGr),
      down('0', '@', kAltGr)},
     {'@', '{', 253, '@'}},
    {"left Ctrl and left Alt together type the same", {down('Q', '@', kCtrl | kAlt)}, {'@'}},
    {"AltGr characters code page 437 lacks (Polish a, German e)",
     {down('A', u'ą', kAltGr | kShiftPressed), down('E', u'€', kAltGr)},
     {key::kBadChar, key::kBadChar}},
    {"Ctrl-Alt with a letter the layout has nothing for",
     {down('A', 0, kCtrl | kAlt), down('C', 3, kCtrl | kAlt)},
     {key::kIgnored, key::kIgnored}},

    // Dead keys: nothing until the composed character.
    {"German ^ then e", {down(kVkOem5), up(kVkOem5), down('E', u'ê'), up('E', u'ê')}, {136}},
    {"French ^ then space gives ^ itself", {down(kVkOem6), down(kVkSpace, '^')}, {'^'}},
    {"German acute then Shift-e",
     {down(kVkOem6), down(kVkShift, 0, kShift), down('E', u'É', kShift)},
     {144}},

    // Alt codes on the keypad.
    {"Alt+130 with Num Lock",
     {down(kVkMenu, 0, kAlt | kNum), down(kVkNumpad0 + 1, 0, kAlt | kNum),
      up(kVkNumpad0 + 1, 0, kAlt | kNum), down(kVkNumpad0 + 3, 0, kAlt | kNum),
      up(kVkNumpad0 + 3, 0, kAlt | kNum), down(kVkNumpad0, 0, kAlt | kNum),
      up(kVkNumpad0, 0, kAlt | kNum), up(kVkMenu, u'é', kNum)},
     {130}},
    {"Alt+130 without Num Lock (the keypad's End, Down, Ins)",
     {down(kVkMenu, 0, kAlt), down(kVkEnd, 0, kAlt), down(kVkDown, 0, kAlt),
      down(kVkInsert, 0, kAlt), up(kVkMenu, u'é')},
     {130}},
    {"Alt+1 gives the smiley, a character",
     {down(kVkMenu, 0, kAlt), down(kVkNumpad0 + 1, 0, kAlt | kNum), up(kVkMenu, u'☺')},
     {literal(1)}},
    {"Alt+0128 gives a character code page 437 lacks",
     {down(kVkNumpad0, 0, kAlt | kNum), down(kVkNumpad0 + 1, 0, kAlt | kNum),
      down(kVkNumpad0 + 2, 0, kAlt | kNum), down(kVkNumpad0 + 8, 0, kAlt | kNum),
      up(kVkMenu, u'€')},
     {key::kBadChar}},
    {"the keypad's 5 and + with Alt",
     {down(kVkClear, 0, kAlt), down(kVkAdd, 0, kAlt | kNum), up(kVkMenu)},
     {}},
    {"Alt+A as Wine's console window sends it: the letter again in Alt's release",
     {down(kVkMenu, 0, kAlt), down('A', 'a', kAlt), up(kVkMenu, 'a'), up('A')},
     {key::kAltKey}},
    {"Alt let go with a character and no digit typed",
     {down(kVkMenu, 0, kAlt), up(kVkMenu, u'é')},
     {}},
    {"the keypad's + alone with Alt is no Alt code",
     {down(kVkMenu, 0, kAlt), down(kVkAdd, 0, kAlt | kNum), up(kVkMenu, '+', kNum)},
     {}},
    {"an Alt code, then Alt+X: only the code's release types",
     {down(kVkMenu, 0, kAlt | kNum), down(kVkNumpad0 + 6, 0, kAlt | kNum),
      up(kVkNumpad0 + 6, 0, kAlt | kNum), up(kVkMenu, u'♠', kNum), down(kVkMenu, 0, kAlt),
      down('X', 'x', kAlt), up(kVkMenu, 'x')},
     {literal(6), key::kAltKey}},
    {"Alt+X, then an Alt code",
     {down(kVkMenu, 0, kAlt), down('X', 'x', kAlt), up(kVkMenu, 'x'), down(kVkMenu, 0, kAlt),
      down(kVkEnd, 0, kAlt), down(kVkDown, 0, kAlt), down(kVkInsert, 0, kAlt), up(kVkMenu, u'é')},
     {key::kAltKey, 130}},

    // The keypad.
    {"keypad with Num Lock",
     {down(kVkNumpad0 + 7, '7', kNum), down(kVkNumpad0, '0', kNum), down(kVkDecimal, '.', kNum),
      down(kVkMultiply, '*', kNum), down(kVkAdd, '+', kNum), down(kVkSubtract, '-', kNum),
      down(kVkDivide, '/', kNum | kGrey)},
     {'7', '0', '.', '*', '+', '-', '/'}},
    {"keypad without Num Lock",
     {down(kVkHome), down(kVkUp), down(kVkPrior), down(kVkLeft), down(kVkClear), down(kVkRight),
      down(kVkEnd), down(kVkDown), down(kVkNext), down(kVkInsert), down(kVkDelete)},
     {key::kHome, key::kUp, key::kPgUp, key::kLeft, key::kIgnored, key::kRight, key::kEnd,
      key::kDown, key::kPgDn, key::kIns, key::kDel}},
    {"keypad with Ctrl, without Num Lock",
     {down(kVkLeft, 0, kCtrl), down(kVkHome, 0, kCtrl)},
     {key::kCtrlLeft, key::kCtrlHome}},

    // What makes no key.
    {"modifiers alone",
     {down(kVkShift, 0, kShift), down(kVkControl, 0, kCtrl), down(kVkMenu, 0, kAlt),
      down(kVkCapital, 0, kCapsLockOn), down(kVkNumLock, 0, kNum),
      down(kVkScroll, 0, kScrollLockOn), down(kVkLWin), down(kVkRWin), down(kVkLShift, 0, kShift),
      down(kVkRMenu, 0, kAltGr)},
     {}},
    {"key releases",
     {up('A', 'a'), up(kVkReturn, '\r'), up(kVkF1), up(kVkLeft, 0, kGrey), up(kVkCancel, 0, kCtrl),
      up('C', 3, kCtrl), up(kVkMenu, 0)},
     {}},
    {"keys that mean nothing",
     {down(kVkApps), down(kVkPause), down('1', 0, kCtrl)},
     {key::kIgnored, key::kIgnored, key::kIgnored}},
};

TEST(WindowsKeys, Table) {
  for (const Case& c : kCases) {
    EXPECT_EQ(keysOf(c.events), c.keys) << c.what;
  }
}

// The release of any key but Alt gives nothing, whatever it carries; so does
// the release of Alt with no Alt code typed, and any release at all when
// nothing was pressed before it.
TEST(WindowsKeys, ReleasesGiveNothing) {
  for (const Case& c : kCases) {
    WinKeyEvents mapping;
    for (WinKeyEvent e : c.events) {
      e.keyDown = false;
      EXPECT_EQ(mapping.key(e), std::nullopt) << c.what << ": virtual key " << e.virtualKey;
      if (e.virtualKey == kVkMenu && e.character != 0) continue;
      EXPECT_EQ(keyFromWinEvent(e), std::nullopt) << c.what << ": virtual key " << e.virtualKey;
    }
  }
}

// The same key pressed on Windows and in an xterm gives the same key.
struct SameKey {
  WinKeyEvent event;
  std::string xtermBytes;
};

const SameKey kSameKeys[] = {
    {down('A', 'a'), "a"},
    {down(kVkOem7, u'é'), "\xc3\xa9"},
    {down(kVkPacket, u'☺'), "\xe2\x98\xba"},
    {down(kVkPacket, u'€'), "\xe2\x82\xac"},
    {down(kVkReturn, '\r'), "\r"},
    {down(kVkBack, '\b'), "\x7f"},
    {down(kVkTab, '\t', kShift), "\033[Z"},
    {down(kVkEscape, 27), "\033"},
    {down(kVkLeft, 0, kGrey | kCtrl), "\033[1;5D"},
    {down(kVkRight, 0, kGrey | kCtrl), "\033[1;5C"},
    {down(kVkHome, 0, kGrey), "\033[H"},
    {down(kVkEnd, 0, kGrey | kCtrl), "\033[1;5F"},
    {down(kVkHome, 0, kGrey | kCtrl), "\033[1;5H"},
    {down(kVkPrior, 0, kGrey | kCtrl), "\033[5;5~"},
    {down(kVkNext, 0, kGrey), "\033[6~"},
    {down(kVkInsert, 0, kGrey), "\033[2~"},
    {down(kVkDelete, 0, kGrey | kShift), "\033[3;2~"},
    {down(kVkUp, 0, kGrey | kCtrl), "\033[1;5A"},
    {down(kVkLeft, 0, kGrey | kAlt), "\033[1;3D"},
    {down(kVkF1), "\033OP"},
    {down(kVkF12), "\033[24~"},
    {down(kVkF1 + 4, 0, kCtrl), "\033[15;5~"},
    {down(kVkF1, 0, kShift), "\033[1;2P"},
    {down('A', 'a', kAlt), "\033a"},
    {down('7', '7', kAlt), "\0337"},
    {down(kVkOemComma, ',', kAlt), "\033,"},
    {down('2', 0, kCtrl), std::string(1, '\0')},
    {down('C', 3, kCtrl), "\x03"},
    {down('T', 20, kCtrl), "\x14"},
    {down(0xDD, 29, kCtrl), "\x1d"},
};

TEST(WindowsKeys, SameAsTheTerminalDecoder) {
  for (const SameKey& s : kSameKeys) {
    KeyDecoder decoder(terminal::Charset::Utf8);
    decoder.feed(s.xtermBytes);
    decoder.timeout();
    std::optional<Key> fromTerminal = decoder.next();
    ASSERT_TRUE(fromTerminal.has_value()) << "virtual key " << s.event.virtualKey;
    EXPECT_EQ(keyFromWinEvent(s.event), fromTerminal) << "virtual key " << s.event.virtualKey;
  }
}

// Presses of Ctrl-C or Ctrl-Break as they reach the program: 'k' a key
// event read at a time, 'c' a control event (CTRL_C_EVENT,
// CTRL_BREAK_EVENT) raised at a time; and which of them count as a press of
// their own, each being one break.
struct Arrival {
  char way;
  std::uint64_t ms;
  bool counts;
};

struct PressCase {
  const char* what;
  std::vector<Arrival> arrivals;
};

constexpr std::uint64_t kWindow = BreakPresses::kSamePressMs;

const PressCase kPressCases[] = {
    {"a key alone (Ctrl-C on Windows; Ctrl-Break in Wine's window)", {{'k', 1000, true}}},
    {"an event alone (Ctrl-C under Wine in a terminal; another program)", {{'c', 1000, true}}},
    {"key then event: one press", {{'k', 1000, true}, {'c', 1010, false}}},
    {"event then key: one press", {{'c', 1000, true}, {'k', 1010, false}}},
    {"the event raised before the key was read", {{'k', 1000, true}, {'c', 990, false}}},
    {"just inside the window", {{'c', 1000, true}, {'k', 1000 + kWindow - 1, false}}},
    {"a window apart: two presses", {{'k', 1000, true}, {'c', 1000 + kWindow, true}}},
    {"two keys: two presses", {{'k', 1000, true}, {'k', 1050, true}}},
    {"two events: two presses", {{'c', 1000, true}, {'c', 1050, true}}},
    {"two presses, each both ways, halves in turn",
     {{'k', 1000, true}, {'c', 1001, false}, {'k', 1100, true}, {'c', 1101, false}}},
    {"two presses, each both ways, keys first",
     {{'k', 1000, true}, {'k', 1100, true}, {'c', 1001, false}, {'c', 1101, false}}},
    {"a half is matched once",
     {{'k', 1000, true}, {'c', 1010, false}, {'c', 1020, true}, {'k', 1030, false}}},
    {"a stale half matches nothing later",
     {{'c', 1000, true},
      {'c', 1000 + kWindow + 100, true},
      {'k', 1000 + kWindow + 110, false},
      {'k', 1000 + kWindow + 120, true}}},
};

TEST(BreakPresses, OneBreakPerPress) {
  for (const PressCase& c : kPressCases) {
    BreakPresses presses;
    for (std::size_t i = 0; i < c.arrivals.size(); ++i) {
      const Arrival& a = c.arrivals[i];
      bool counted = a.way == 'k' ? presses.keyEvent(a.ms) : presses.controlEvent(a.ms);
      EXPECT_EQ(counted, a.counts) << c.what << ": arrival " << i;
    }
  }
}

}  // namespace
}  // namespace terminal
