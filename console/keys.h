// SPDX-License-Identifier: MIT
// One key is one integer. Codes 1 to 255 are the character codes the keyboard
// produces, control codes included (Ctrl-A is 1, Enter is 13, Esc is 27); the
// named keys that produce no character code sit above 255, so the line editor
// reads its key table as one switch.
#pragma once

#include <cstdint>

namespace console {

using Key = std::int32_t;

namespace key {

// Control codes as the keyboard produces them.
inline constexpr Key kCtrlA = 1;
inline constexpr Key kCtrlB = 2;
inline constexpr Key kCtrlC = 3;
inline constexpr Key kCtrlE = 5;
inline constexpr Key kCtrlF = 6;
inline constexpr Key kCtrlG = 7;
inline constexpr Key kBackspace = 8;  // Ctrl-H; the terminal's 127 arrives as this too
inline constexpr Key kTab = 9;        // Ctrl-I
inline constexpr Key kCtrlJ = 10;     // line feed
inline constexpr Key kCtrlK = 11;
inline constexpr Key kCtrlL = 12;
inline constexpr Key kEnter = 13;  // Ctrl-M
inline constexpr Key kCtrlN = 14;
inline constexpr Key kCtrlR = 18;
inline constexpr Key kCtrlT = 20;
inline constexpr Key kCtrlU = 21;
inline constexpr Key kEsc = 27;
inline constexpr Key kCtrlBackslash = 28;
inline constexpr Key kCtrlBracket = 29;  // Ctrl-]
inline constexpr Key kCtrlCaret = 30;    // Ctrl-^
inline constexpr Key kCtrlUnderscore = 31;

// Named keys: no character code.
inline constexpr Key kUp = 0x100;
inline constexpr Key kDown = 0x101;
inline constexpr Key kLeft = 0x102;
inline constexpr Key kRight = 0x103;
inline constexpr Key kHome = 0x104;
inline constexpr Key kEnd = 0x105;
inline constexpr Key kIns = 0x106;
inline constexpr Key kDel = 0x107;
inline constexpr Key kPgUp = 0x108;
inline constexpr Key kPgDn = 0x109;
inline constexpr Key kCtrlLeft = 0x10A;
inline constexpr Key kCtrlRight = 0x10B;
inline constexpr Key kCtrlHome = 0x10C;
inline constexpr Key kCtrlEnd = 0x10D;
inline constexpr Key kCtrlPgUp = 0x10E;
inline constexpr Key kCtrlPgDn = 0x10F;
inline constexpr Key kShiftTab = 0x110;
inline constexpr Key kCtrl2 = 0x111;      // arrives as NUL
inline constexpr Key kCtrlPrtSc = 0x112;  // the Windows console reports it; no terminal sends it
inline constexpr Key kF1 = 0x120;         // F1 to F12 are kF1 + 0 .. kF1 + 11
inline constexpr Key kF12 = kF1 + 11;
inline constexpr Key kModifiedF = 0x130;  // a function key with Shift, Ctrl or Alt
inline constexpr Key kAltKey = 0x131;     // Alt with a letter or a digit
inline constexpr Key kBadChar = 0x132;    // a typed character code page 437 lacks, or invalid UTF-8
inline constexpr Key kIgnored = 0x133;    // a key that means nothing here (Alt-Left, Ctrl-Up, ...)
inline constexpr Key kBreak = 0x140;      // Ctrl-Break: a SIGINT sent to the process
inline constexpr Key kEndOfInput = 0x141;  // the keyboard is gone or the input file ended
inline constexpr Key kTerminate = 0x142;   // a signal asked the program to end
inline constexpr Key kRepaint = 0x143;  // the terminal lost what it showed: show the screen again

// A character code taken literally, never as an editing key: input that is
// not a keyboard (a pipe, a file) enters every byte of a line this way.
inline constexpr Key kLiteral = 0x10000;

}  // namespace key

constexpr bool isFunctionKey(Key k) { return k >= key::kF1 && k <= key::kF12; }

// The characters 0 to 9, A to Z and a to z: what words are made of, and
// the keys that Alt makes a key of its own.
constexpr bool isLetterOrDigit(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace console
