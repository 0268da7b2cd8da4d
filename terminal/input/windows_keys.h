// SPDX-License-Identifier: MIT
// Keys from the key events of the Windows console (the KEY_EVENT_RECORD that
// ReadConsoleInputW gives). The mapping is a pure function of one event and
// builds on every platform, so its table test runs natively as well as under
// Windows. The constants are the documented Win32 values; the Windows
// terminal layer checks them against <windows.h>.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "terminal/port.h"

namespace terminal {

// One key event as the console reports it.
struct WinKeyEvent {
  std::uint16_t virtualKey = 0;       // wVirtualKeyCode: VK_LEFT, 'A', VK_F5, ...
  std::uint32_t controlKeyState = 0;  // dwControlKeyState: the win::k...Pressed bits
  char16_t character = 0;             // uChar.UnicodeChar: the UTF-16 unit typed, 0 for none
  bool keyDown = true;                // bKeyDown: false when the key is let go
};

namespace win {

// dwControlKeyState bits.
inline constexpr std::uint32_t kRightAltPressed = 0x0001;
inline constexpr std::uint32_t kLeftAltPressed = 0x0002;
inline constexpr std::uint32_t kRightCtrlPressed = 0x0004;
inline constexpr std::uint32_t kLeftCtrlPressed = 0x0008;
inline constexpr std::uint32_t kShiftPressed = 0x0010;
inline constexpr std::uint32_t kNumLockOn = 0x0020;
inline constexpr std::uint32_t kScrollLockOn = 0x0040;
inline constexpr std::uint32_t kCapsLockOn = 0x0080;
inline constexpr std::uint32_t kEnhancedKey = 0x0100;  // a grey key, not the keypad's

// Virtual-key codes. Letters and digits are their ASCII capitals and digits.
inline constexpr std::uint16_t kVkCancel = 0x03;  // Ctrl-Break
inline constexpr std::uint16_t kVkBack = 0x08;
inline constexpr std::uint16_t kVkTab = 0x09;
inline constexpr std::uint16_t kVkClear = 0x0C;  // the keypad's 5 without Num Lock
inline constexpr std::uint16_t kVkReturn = 0x0D;
inline constexpr std::uint16_t kVkShift = 0x10;
inline constexpr std::uint16_t kVkControl = 0x11;
inline constexpr std::uint16_t kVkMenu = 0x12;  // Alt
inline constexpr std::uint16_t kVkPause = 0x13;
inline constexpr std::uint16_t kVkCapital = 0x14;
inline constexpr std::uint16_t kVkEscape = 0x1B;
inline constexpr std::uint16_t kVkSpace = 0x20;
inline constexpr std::uint16_t kVkPrior = 0x21;  // PgUp
inline constexpr std::uint16_t kVkNext = 0x22;   // PgDn
inline constexpr std::uint16_t kVkEnd = 0x23;
inline constexpr std::uint16_t kVkHome = 0x24;
inline constexpr std::uint16_t kVkLeft = 0x25;
inline constexpr std::uint16_t kVkUp = 0x26;
inline constexpr std::uint16_t kVkRight = 0x27;
inline constexpr std::uint16_t kVkDown = 0x28;
inline constexpr std::uint16_t kVkSnapshot = 0x2C;  // PrtSc
inline constexpr std::uint16_t kVkInsert = 0x2D;
inline constexpr std::uint16_t kVkDelete = 0x2E;
inline constexpr std::uint16_t kVkLWin = 0x5B;
inline constexpr std::uint16_t kVkRWin = 0x5C;
inline constexpr std::uint16_t kVkApps = 0x5D;
inline constexpr std::uint16_t kVkNumpad0 = 0x60;  // to kVkNumpad0 + 9
inline constexpr std::uint16_t kVkMultiply = 0x6A;
inline constexpr std::uint16_t kVkAdd = 0x6B;
inline constexpr std::uint16_t kVkSubtract = 0x6D;
inline constexpr std::uint16_t kVkDecimal = 0x6E;
inline constexpr std::uint16_t kVkDivide = 0x6F;
inline constexpr std::uint16_t kVkF1 = 0x70;  // to kVkF1 + 23, F24
inline constexpr std::uint16_t kVkF12 = 0x7B;
inline constexpr std::uint16_t kVkF24 = 0x87;
inline constexpr std::uint16_t kVkNumLock = 0x90;
inline constexpr std::uint16_t kVkScroll = 0x91;
inline constexpr std::uint16_t kVkLShift = 0xA0;  // to kVkRMenu: left and right Shift, Ctrl, Alt
inline constexpr std::uint16_t kVkRMenu = 0xA5;
inline constexpr std::uint16_t kVkOem1 = 0xBA;    // the punctuation keys, kVkOem1 to kVkOem102:
inline constexpr std::uint16_t kVkOem102 = 0xE2;  // where a layout puts its dead keys
inline constexpr std::uint16_t kVkPacket = 0xE7;  // a character sent with no key behind it

}  // namespace win

// The key an event stands for, or nothing when it stands for none: a key
// let go, a modifier alone, a dead key waiting for its letter, a digit of an
// Alt code being typed on the keypad, the second half of a surrogate pair.
// Typed characters become their code page 437 codes (key::kBadChar when the
// code page lacks them); the pictures of codes below 128 (U+263A for 1) come
// as key::kLiteral codes, as from the POSIX decoder. An Alt code arrives with
// the release of Alt, and that release gives its character (WinKeyEvents
// tells whether an Alt code was typed at all).
std::optional<Key> keyFromWinEvent(const WinKeyEvent& event);

// Keys from a console's key events in the order they come: keyFromWinEvent,
// and what one event alone cannot tell. The character in Alt's release is
// an Alt code's only when digits were typed on the keypad while Alt was
// held; otherwise it is dropped: Wine's console window puts the letter of
// Alt+A there too, after the key event that was already Alt+A.
class WinKeyEvents {
 public:
  std::optional<Key> key(const WinKeyEvent& event);

 private:
  bool altCodeDigits_ = false;  // keypad digits typed since Alt went down
};

// A break can reach the program by two ways: as its key event and as the
// console's control event.
//
// Ctrl-C: its key event (code 3) and CTRL_C_EVENT. Windows itself, with
// processed input off, sends only the key; the event then stands for
// another program on the console asking for the break
// (GenerateConsoleCtrlEvent), as kill -INT does on POSIX. Wine in a Unix
// terminal sends only the event (the terminal turns Ctrl-C into SIGINT).
//
// Ctrl-Break: its key event (VK_CANCEL) and CTRL_BREAK_EVENT. Windows sends
// both; Wine's console window sends only the key.
//
// A console that sent both would have the break run twice, its second half
// taken for the key that ends it, so a key and an event less than
// kSamePressMs apart, in either order, are one press: the first to arrive
// counts and the other is dropped. Two keys, or two events, are always two
// presses. Times are milliseconds on any one clock. One of these for each
// of the two keys.
class BreakPresses {
 public:
  static constexpr std::uint64_t kSamePressMs = 500;

  // The key's event read at `ms`: true when it is a press of its own.
  bool keyEvent(std::uint64_t ms) { return arrived(ms, keys_, controls_); }
  // The control event raised at `ms`: true when it is a press of its own.
  bool controlEvent(std::uint64_t ms) { return arrived(ms, controls_, keys_); }

 private:
  static bool arrived(std::uint64_t ms, std::deque<std::uint64_t>& mine,
                      std::deque<std::uint64_t>& other) {
    // The other way's presses too old to be this one's other half.
    while (!other.empty() && other.front() + kSamePressMs <= ms) other.pop_front();
    if (!other.empty() && ms + kSamePressMs > other.front()) {
      other.pop_front();  // the other half of a press already counted
      return false;
    }
    mine.push_back(ms);
    while (!mine.empty() && mine.front() + kSamePressMs <= ms) mine.pop_front();
    return true;
  }

  // The presses that counted, by the way they came, not yet matched.
  std::deque<std::uint64_t> keys_;
  std::deque<std::uint64_t> controls_;
};

}  // namespace terminal
