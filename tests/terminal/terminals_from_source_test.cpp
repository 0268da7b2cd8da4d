// SPDX-License-Identifier: MIT
// What terminals that are not run here send for the keys of the key table,
// read in their own published sources, fed to the decoder as the program
// sets it up (keypad in application mode, cursor keys in normal mode, a
// UTF-8 locale). Each table names the file and the version read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "terminal/input/key_decoder.h"
#include "terminal/profile.h"

namespace terminal {
namespace {

struct Row {
  const char* key;    // the key pressed, as the key table names it
  std::string bytes;  // what the terminal sends for it
  Key want;           // the key the program must take it for
};

// Each row's bytes on their own, and all rows in one read: one key each.
// ctrlArrowsInSs3 is the profile's reading of ESC O and an arrow's letter.
void expectRows(const std::vector<Row>& rows, bool ctrlArrowsInSs3 = true) {
  auto decode = [&](const std::string& bytes) {
    KeyDecoder decoder(Charset::Utf8, ctrlArrowsInSs3);
    decoder.feed(bytes);
    std::vector<Key> keys;
    auto take = [&] {
      while (std::optional<Key> k = decoder.next()) keys.push_back(*k);
    };
    take();
    decoder.timeout();  // a lone Esc stands once the wait is over
    take();
    return keys;
  };
  std::string all;
  std::vector<Key> wanted;
  for (const Row& row : rows) {
    EXPECT_EQ(decode(row.bytes), std::vector<Key>{row.want}) << row.key;
    if (row.bytes != "\x1b") {  // Esc alone only at the end of a read
      all += row.bytes;
      wanted.push_back(row.want);
    }
  }
  EXPECT_EQ(decode(all), wanted) << "all in one read";
}

// The cursor and editing keys, alone, with Shift (the key itself) and with
// Ctrl, as xterm's PC-style function keys send them in normal cursor-key
// mode; both terminals below follow it there.
std::vector<Row> xtermCursorAndEditingKeys() {
  return {
      {"Up", "\x1b[A", key::kUp},
      {"Down", "\x1b[B", key::kDown},
      {"Left", "\x1b[D", key::kLeft},
      {"Right", "\x1b[C", key::kRight},
      {"Home", "\x1b[H", key::kHome},
      {"End", "\x1b[F", key::kEnd},
      {"Ins", "\x1b[2~", key::kIns},
      {"Del", "\x1b[3~", key::kDel},
      {"PgUp", "\x1b[5~", key::kPgUp},
      {"PgDn", "\x1b[6~", key::kPgDn},
      {"Shift-Left", "\x1b[1;2D", key::kLeft},
      {"Shift-Home", "\x1b[1;2H", key::kHome},
      {"Shift-Del", "\x1b[3;2~", key::kDel},
      {"Ctrl-Left", "\x1b[1;5D", key::kCtrlLeft},
      {"Ctrl-Right", "\x1b[1;5C", key::kCtrlRight},
      {"Ctrl-Home", "\x1b[1;5H", key::kCtrlHome},
      {"Ctrl-End", "\x1b[1;5F", key::kCtrlEnd},
      {"Ctrl-PgUp", "\x1b[5;5~", key::kCtrlPgUp},
      {"Ctrl-PgDn", "\x1b[6;5~", key::kCtrlPgDn},
      {"Ctrl-Up", "\x1b[1;5A", key::kIgnored},
      {"Alt-Left", "\x1b[1;3D", key::kIgnored},
      {"Ctrl-Shift-Alt-End", "\x1b[1;8F", key::kIgnored},
      {"F1", "\x1bOP", key::kF1},
      {"F2", "\x1bOQ", key::kF1 + 1},
      {"F3", "\x1bOR", key::kF1 + 2},
      {"F4", "\x1bOS", key::kF1 + 3},
      {"F5", "\x1b[15~", key::kF1 + 4},
      {"F6", "\x1b[17~", key::kF1 + 5},
      {"F7", "\x1b[18~", key::kF1 + 6},
      {"F8", "\x1b[19~", key::kF1 + 7},
      {"F9", "\x1b[20~", key::kF1 + 8},
      {"F10", "\x1b[21~", key::kF1 + 9},
      {"F11", "\x1b[23~", key::kF1 + 10},
      {"F12", "\x1b[24~", key::kF12},
      {"Shift-F1", "\x1b[1;2P", key::kModifiedF},
      {"Ctrl-F4", "\x1b[1;5S", key::kModifiedF},
      {"Alt-F5", "\x1b[15;3~", key::kModifiedF},
      {"Ctrl-Shift-F12", "\x1b[24;6~", key::kModifiedF},
      {"Shift-Tab", "\x1b[Z", key::kShiftTab},
      {"Tab", "\t", key::kTab},
      {"Enter", "\r", key::kEnter},
      {"Backspace", "\x7f", key::kBackspace},
      {"Esc", "\x1b", key::kEsc},
      {"Alt-A",
       "\x1b"
       "a",
       key::kAltKey},
      {"Alt-Shift-Q", "\x1bQ", key::kAltKey},
      {"Alt-7",
       "\x1b"
       "7",
       key::kAltKey},
      {"Ctrl-C", "\x03", key::kCtrlC},
      {"Ctrl-T", "\x14", key::kCtrlT},
  };
}

std::vector<Row> with(std::vector<Row> rows, const std::vector<Row>& more) {
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

// The rows but those of the keys named: keys a terminal keeps, or sends
// otherwise.
std::vector<Row> without(std::vector<Row> rows, const std::vector<std::string>& keys) {
  for (const std::string& k : keys) {
    const auto before = rows.size();
    std::erase_if(rows, [&](const Row& row) { return row.key == k; });
    EXPECT_EQ(rows.size() + 1, before) << "no row " << k;
  }
  return rows;
}

// The profile of a terminal that says who it is, on its own keyboard.
Profile profileOf(std::vector<const char*> variables) {
  variables.push_back(nullptr);
  Environment e = environmentFrom(variables.data());
  e.inputIsTerminal = e.outputIsTerminal = e.sameTerminal = true;
  return profileFor(e);
}

// Windows Terminal and conhost in VT input mode (also what a WSL program
// gets through ConPTY): microsoft/terminal, src/terminal/input/terminalInput.cpp,
// TerminalInput::_initKeyboardMap and _makeCtrlChar, the 2024 version
// before the kitty keyboard protocol (1.21). Modifier parameters count
// Shift, Alt and Ctrl only; the keypad's application keys sit behind a
// feature flag, so its Enter may be CR or SS3 M.
TEST(TerminalsFromSource, WindowsTerminal) {
  expectRows(with(
      xtermCursorAndEditingKeys(),
      {
          {"Ctrl-Shift-Alt-F1", "\x1b[1;8P", key::kModifiedF},
          {"Ctrl-Backspace (BS: the key table's code 127 cannot be had)", "\b", key::kBackspace},
          {"Ctrl-Enter", "\n", key::kCtrlJ},
          {"the keypad's Enter", "\r", key::kEnter},
          {"the keypad's Enter, application keys on", "\x1bOM", key::kEnter},
          {"Ctrl-2", std::string(1, '\0'), key::kCtrl2},
          {"Ctrl-6 (Ctrl-^)", "\x1e", 0x1E},
          {"Ctrl-Shift-- (Ctrl-_)", "\x1f", 0x1F},
          {"Ctrl-]", "\x1d", 0x1D},
          {"Ctrl-\\", "\x1c", 0x1C},
          {"Ctrl-/ (as Ctrl-_)", "\x1f", 0x1F},
      }));
}

// Ghostty: ghostty-org/ghostty, src/input/function_keys.zig (the PC-style
// keys, after foot's keymap), as stored at commit 61a0fdc9. Its F3 with
// modifiers is CSI 13;m ~ (not CSI 1;m R, which a cursor position report
// shares), and Enter and Esc with Shift or Ctrl come in xterm's
// modifyOtherKeys form CSI 27;m;c ~.
TEST(TerminalsFromSource, Ghostty) {
  expectRows(with(
      xtermCursorAndEditingKeys(),
      {
          {"Shift-F3", "\x1b[13;2~", key::kModifiedF},
          {"Ctrl-Shift-Alt-Super-F3", "\x1b[13;16~", key::kModifiedF},
          {"Ctrl-Shift-Alt-Super-F1", "\x1b[1;16P", key::kModifiedF},
          {"Ctrl-Backspace (BS: the key table's code 127 cannot be had)", "\b", key::kBackspace},
          {"Shift-Enter", "\x1b[27;2;13~", key::kEnter},
          {"Ctrl-Enter", "\x1b[27;5;13~", key::kCtrlJ},
          {"Shift-Esc", "\x1b[27;2;27~", key::kEsc},
          {"Ctrl-Tab", "\x1b[27;5;9~", key::kIgnored},
          {"Alt-Enter", "\x1b\r", key::kIgnored},
          {"the keypad's Enter", "\x1bOM", key::kEnter},
          {"the keypad's 7", "\x1bOw", '7'},
          {"the keypad's +", "\x1bOk", '+'},
          {"the keypad's 5 without Num Lock", "\x1b[E", key::kIgnored},
      }));
}

// WezTerm: wez/wezterm at commit 8b6c7004, termwiz/src/input.rs
// (KeyCode::encode, the xterm encoding it uses by default),
// wezterm-gui/src/termwindow/keyevent.rs (what reaches it), and
// window/src/os/xkeysyms.rs at commit 0053fb54 (the keys of X11 and Wayland);
// its default key bindings from docs/config/default-keys.md at commit
// 0f8146b2. It takes no notice of the keypad's application mode: the
// keypad's Enter is CR and its digits the digits, but its arrows without Num
// Lock come as ESC O and the arrow's letter in either cursor-key mode, which
// the profile makes the arrows here, not PuTTY's Ctrl-arrows. Ctrl and Shift
// with Enter send CR, Ctrl-Backspace BS. It keeps Ctrl-PgUp, Ctrl-PgDn,
// Shift-PgUp, Shift-PgDn, Shift-Ins, Ctrl-Ins, Ctrl-Tab, Alt-Enter, Ctrl-Shift
// (and Ctrl-Shift-Alt) with the arrows, and Ctrl-Shift with letters and digits.
TEST(TerminalsFromSource, WezTerm) {
  const Profile wezterm = profileOf(
      {"TERM=xterm-256color", "COLORTERM=truecolor", "TERM_PROGRAM=WezTerm", "LANG=C.UTF-8"});
  expectRows(
      with(without(xtermCursorAndEditingKeys(), {"Ctrl-PgUp", "Ctrl-PgDn"}),
           {
               {"Alt-Shift-F1", "\x1b[1;4P", key::kModifiedF},
               {"Shift-F3 (CSI 1;2R: not a cursor position report)", "\x1b[1;2R", key::kModifiedF},
               {"Ctrl-Backspace (BS: the key table's code 127 cannot be had)", "\b",
                key::kBackspace},
               {"Shift-Backspace", "\x7f", key::kBackspace},
               {"Ctrl-Enter (CR: Ctrl-J is typed as Ctrl-J)", "\r", key::kEnter},
               {"Shift-Enter", "\r", key::kEnter},
               {"Shift-Esc", "\x1b", key::kEsc},
               {"the keypad's Enter, application keys asked for", "\r", key::kEnter},
               {"the keypad's 7 with Num Lock", "7", '7'},
               {"the keypad's + with Num Lock", "+", '+'},
               {"the keypad's Left without Num Lock", "\x1bOD", key::kLeft},
               {"the keypad's Right without Num Lock", "\x1bOC", key::kRight},
               {"the keypad's Up without Num Lock", "\x1bOA", key::kUp},
               {"the keypad's Down without Num Lock", "\x1bOB", key::kDown},
               {"Ctrl with the keypad's Left", "\x1b[1;5D", key::kCtrlLeft},
               {"the keypad's Home without Num Lock", "\x1b[H", key::kHome},
               {"the keypad's 5 without Num Lock", "\x1b[E", key::kIgnored},
               {"the keypad's Del without Num Lock", "\x1b[3~", key::kDel},
               {"Ctrl-2", std::string(1, '\0'), key::kCtrl2},
               {"Ctrl-6 (Ctrl-^)", "\x1e", 0x1E},
               {"Ctrl-/ (as Ctrl-_)", "\x1f", 0x1F},
               {"Ctrl-]", "\x1d", 0x1D},
               {"Ctrl-\\", "\x1c", 0x1C},
           }),
      wezterm.ctrlArrowsInSs3());
}

// iTerm2: gnachman/iTerm2, sources/VT100Output.m at commit 05dd9859 (the
// cursor, editing and function keys), sources/iTermStandardKeyMapper.m at
// commit 04246540 (control codes, Option, the keypad), the default profile's
// key map in plists/DefaultBookmark.plist at commit 0bf3208e and the global
// one in plists/DefaultGlobalKeyMap.plist at commit 4bb15069. With the keypad
// in application mode Home and End are TERM's terminfo keys (xterm-256color:
// ESC O H, ESC O F); Option is Meta for the special keys (modifier 9 and up);
// Option with a letter types what the keyboard layout gives unless the
// profile sets Option to Esc+. macOS keeps Ctrl with the arrows (Mission
// Control); iTerm2 keeps Shift-PgUp, Shift-PgDn and Ctrl-Tab.
TEST(TerminalsFromSource, ITerm2) {
  expectRows(with(
      without(xtermCursorAndEditingKeys(),
              {"Home", "End", "Ctrl-Left", "Ctrl-Right", "Ctrl-Up", "Alt-Left",
               "Ctrl-Shift-Alt-End", "Alt-F5", "Alt-A", "Alt-Shift-Q", "Alt-7"}),
      {
          {"Home, the keypad in application mode", "\x1bOH", key::kHome},
          {"End, the keypad in application mode", "\x1bOF", key::kEnd},
          {"Option-Left (its default key map)", "\x1b\x1b[D", key::kIgnored},
          {"Ctrl-Shift-Left (its default key map)", "\x1b[1;6D", key::kIgnored},
          {"Ctrl-Option-Shift-End", "\x1b[1;14F", key::kIgnored},
          {"Option-F1", "\x1b[1;9P", key::kModifiedF},
          {"Option-F5", "\x1b[15;9~", key::kModifiedF},
          {"Ctrl-Option-Shift-F12", "\x1b[24;14~", key::kModifiedF},
          {"Option-A, Option as Esc+",
           "\x1b"
           "a",
           key::kAltKey},
          {"Option-Shift-Q, Option as Esc+", "\x1bQ", key::kAltKey},
          {"Option-A, Option normal (a US layout types a-ring)", "\xc3\xa5", 0x86},
          {"Ctrl-Backspace (BS: the key table's code 127 cannot be had)", "\b", key::kBackspace},
          {"Ctrl-Option-Backspace", "\x1b[3;7~", key::kIgnored},
          {"Ctrl-Enter (CR: Ctrl-J is typed as Ctrl-J)", "\r", key::kEnter},
          {"the keypad's Enter", "\x1bOM", key::kEnter},
          {"the keypad's 7", "\x1bOw", '7'},
          {"the keypad's =", "\x1bOX", '='},
          {"Ctrl-2", std::string(1, '\0'), key::kCtrl2},
          {"Ctrl-3 (ESC)", "\x1b", key::kEsc},
          {"Ctrl-6 (Ctrl-^)", "\x1e", 0x1E},
          {"Ctrl-- (Ctrl-_)", "\x1f", 0x1F},
          {"Ctrl-8 (DEL)", "\x7f", key::kBackspace},
          {"Ctrl-]", "\x1d", 0x1D},
      }));
}

// macOS Terminal (Apple_Terminal) is not open source: its documented
// defaults only. Apple's keyboard shortcuts for Terminal give Home, End,
// PgUp and PgDn to its scrollback, so they reach a program with Shift;
// the bytes are those ncurses's nsterm entry records for Terminal.app
// (khome ESC [ H, kend ESC [ F, kpp, knp, kdch1, kbs 127, kent ESC O M,
// the function keys); its default profile sends ESC b for Option-Left, and
// Option types characters unless "Use Option as Meta key" is set. macOS
// keeps Ctrl with the arrows (Mission Control).
TEST(TerminalsFromSource, MacOsTerminal) {
  expectRows({
      {"Up", "\x1b[A", key::kUp},
      {"Down", "\x1b[B", key::kDown},
      {"Left", "\x1b[D", key::kLeft},
      {"Right", "\x1b[C", key::kRight},
      {"Shift-Home", "\x1b[H", key::kHome},
      {"Shift-End", "\x1b[F", key::kEnd},
      {"Shift-PgUp", "\x1b[5~", key::kPgUp},
      {"Shift-PgDn", "\x1b[6~", key::kPgDn},
      {"Del (forward delete)", "\x1b[3~", key::kDel},
      {"Backspace", "\x7f", key::kBackspace},
      {"the keypad's Enter", "\x1bOM", key::kEnter},
      {"F1", "\x1bOP", key::kF1},
      {"F4", "\x1bOS", key::kF1 + 3},
      {"F5", "\x1b[15~", key::kF1 + 4},
      {"F10", "\x1b[21~", key::kF1 + 9},
      {"F12", "\x1b[24~", key::kF12},
      {"Shift-Tab", "\x1b[Z", key::kShiftTab},
      {"Tab", "\t", key::kTab},
      {"Enter", "\r", key::kEnter},
      {"Esc", "\x1b", key::kEsc},
      {"Option-Left (ESC b, Alt-B here)",
       "\x1b"
       "b",
       key::kAltKey},
      {"Option-A, Option as Meta",
       "\x1b"
       "a",
       key::kAltKey},
      {"Option-A, the default (a US layout types a-ring)", "\xc3\xa5", 0x86},
      {"Ctrl-C", "\x03", key::kCtrlC},
      {"Ctrl-T", "\x14", key::kCtrlT},
  });
}

}  // namespace
}  // namespace terminal
