// SPDX-License-Identifier: MIT
// The Windows console reports every key press and release with its
// virtual-key code, the modifier state and the character the keyboard layout
// made of it. The rules below give the same keys as the POSIX decoder gives
// for the bytes a terminal sends for the same key presses:
//
//   Shift alone on a cursor or editing key    the key itself, as on the PC's grey keys
//   Ctrl alone on a cursor or editing key     the Ctrl key where the keyboard has one
//                                             (Ctrl-Left, Ctrl-Home, ...), key::kIgnored
//                                             otherwise; other combinations key::kIgnored
//   a function key with Shift, Ctrl or Alt    key::kModifiedF; F13 to F24 as well
//   Alt with a letter or digit key            key::kAltKey, by the key, whatever Shift or
//                                             the layout make of it (Alt-Shift-1, AZERTY's
//                                             Alt-&); Alt with anything else key::kIgnored
//   Ctrl and Alt with a printable character   the character: AltGr on European layouts
//                                             is reported as right Alt with left Ctrl
//   Ctrl with a character key                 the control code the layout made (Ctrl-C 3)
//   Ctrl-2, Ctrl-@, Ctrl-Space                key::kCtrl2 (a terminal sends NUL for them)
//   Ctrl-Break (VK_CANCEL)                    key::kBreak
//
// Where the Windows keyboard tells apart what a terminal cannot, the Windows
// key follows the line editor's key table: Ctrl-Backspace is code 127 (a
// terminal sends 127 for Backspace itself), and the keypad's 5 without Num
// Lock is ignored.
//
// Alt codes: with Alt held, the keypad's digits (VK_NUMPAD0-9 with Num Lock,
// the keypad's cursor keys without it) make no key; when Alt is let go the
// console reports the character in that release (Alt+130 is é). A
// character in a release of Alt with no digit typed is not an Alt code and
// is dropped (WinKeyEvents).

#include "terminal/input/windows_keys.h"

#include "terminal/cp437.h"
#include "terminal/input/key_decoder.h"

namespace terminal {

namespace {

using namespace win;

constexpr bool pressed(const WinKeyEvent& e, std::uint32_t bits) {
  return (e.controlKeyState & bits) != 0;
}

// A cursor or editing key and its Ctrl form.
struct EditingKey {
  std::uint16_t virtualKey;
  Key key;
  Key ctrlKey = key::kIgnored;
};

constexpr EditingKey kEditingKeys[] = {
    {kVkUp, key::kUp},
    {kVkDown, key::kDown},
    {kVkLeft, key::kLeft, key::kCtrlLeft},
    {kVkRight, key::kRight, key::kCtrlRight},
    {kVkHome, key::kHome, key::kCtrlHome},
    {kVkEnd, key::kEnd, key::kCtrlEnd},
    {kVkPrior, key::kPgUp, key::kCtrlPgUp},
    {kVkNext, key::kPgDn, key::kCtrlPgDn},
    {kVkInsert, key::kIns},
    {kVkDelete, key::kDel},
    {kVkClear, key::kIgnored},  // the keypad's 5 without Num Lock
};

constexpr bool isModifierKey(std::uint16_t vk) {
  return vk == kVkShift || vk == kVkControl || vk == kVkMenu || vk == kVkCapital ||
         vk == kVkNumLock || vk == kVkScroll || vk == kVkLWin || vk == kVkRWin ||
         (vk >= kVkLShift && vk <= kVkRMenu);
}

constexpr bool isLetterOrDigitKey(std::uint16_t vk) {
  return vk < 'a' && isLetterOrDigit(vk);  // from 'a' (0x61) on lie the keypad's keys
}

// A key of the numeric keypad that types a digit of an Alt code: the digits
// with Num Lock, the cursor keys that share them without it (those are not
// marked enhanced), and the keypad's + that starts a hexadecimal one.
constexpr bool isAltCodeDigit(const WinKeyEvent& e) {
  const std::uint16_t vk = e.virtualKey;
  if (vk >= kVkNumpad0 && vk <= kVkNumpad0 + 9) return true;
  if (vk == kVkClear) return true;
  if (pressed(e, kEnhancedKey)) return false;
  return vk == kVkInsert || vk == kVkEnd || vk == kVkDown || vk == kVkNext || vk == kVkLeft ||
         vk == kVkRight || vk == kVkHome || vk == kVkUp || vk == kVkPrior;
}

constexpr bool isAltCodeKey(const WinKeyEvent& e) {
  return e.virtualKey == kVkAdd || isAltCodeDigit(e);
}

constexpr bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A typed character by its glyph. Control codes and 127 are the keys that
// share their codes (Ctrl-C is 3); the pictures of codes below 128 are
// characters to enter, never editing keys.
std::optional<Key> characterKey(char16_t c) {
  if (isLowSurrogate(c)) return std::nullopt;    // its high half gave the key
  if (isHighSurrogate(c)) return key::kBadChar;  // no glyph of code page 437 lies there
  if (c <= 0x7F) return static_cast<Key>(c);     // ASCII, control codes and 127 included
  return glyphKey(c);
}

std::optional<Key> editingKey(const WinKeyEvent& e, bool shift, bool ctrl, bool alt) {
  for (const EditingKey& entry : kEditingKeys) {
    if (entry.virtualKey != e.virtualKey) continue;
    if (alt) return key::kIgnored;
    if (ctrl) return shift ? key::kIgnored : entry.ctrlKey;
    return entry.key;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Key> keyFromWinEvent(const WinKeyEvent& e) {
  if (!e.keyDown) {
    // Letting Alt go ends an Alt code typed on the keypad: its character comes here.
    if (e.virtualKey == kVkMenu && e.character != 0) return characterKey(e.character);
    return std::nullopt;
  }
  const std::uint16_t vk = e.virtualKey;
  if (isModifierKey(vk)) return std::nullopt;

  const bool shift = pressed(e, kShiftPressed);
  const bool ctrl = pressed(e, kLeftCtrlPressed | kRightCtrlPressed);
  const bool alt = pressed(e, kLeftAltPressed | kRightAltPressed);

  if (vk == kVkCancel) return key::kBreak;

  // AltGr, or Ctrl and Alt together, making a character of the layout.
  if (ctrl && alt && e.character >= 0x20 && e.character != 0x7F) return characterKey(e.character);

  if (vk >= kVkF1 && vk <= kVkF24) {
    if (vk > kVkF12 || shift || ctrl || alt) return key::kModifiedF;
    return key::kF1 + (vk - kVkF1);
  }

  if (alt && isAltCodeKey(e)) return std::nullopt;
  if (std::optional<Key> k = editingKey(e, shift, ctrl, alt)) return k;

  if (vk == kVkTab) {
    if (ctrl || alt) return key::kIgnored;
    return shift ? key::kShiftTab : key::kTab;
  }
  if (vk == kVkSnapshot) return ctrl && !alt ? key::kCtrlPrtSc : key::kIgnored;

  if (alt) return !ctrl && isLetterOrDigitKey(vk) ? key::kAltKey : key::kIgnored;

  if (ctrl && (vk == '2' || vk == kVkSpace)) return key::kCtrl2;

  if (e.character != 0) return characterKey(e.character);
  // No character: a dead key on a punctuation key waits for the letter that
  // completes it; any other key with no character means nothing here.
  if (vk == 0 || (!ctrl && vk >= kVkOem1 && vk <= kVkOem102)) return std::nullopt;
  return key::kIgnored;
}

std::optional<Key> WinKeyEvents::key(const WinKeyEvent& e) {
  const bool alt = pressed(e, kLeftAltPressed | kRightAltPressed);
  if (e.keyDown && alt && isAltCodeDigit(e)) altCodeDigits_ = true;
  if (!e.keyDown && e.virtualKey == kVkMenu) {
    const bool altCode = altCodeDigits_;
    altCodeDigits_ = false;
    if (!altCode) return std::nullopt;
  }
  return keyFromWinEvent(e);
}

}  // namespace terminal
