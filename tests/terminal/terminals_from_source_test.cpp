// What terminals that are not run here send for the keys of the key table,
// read in their own published sources, fed to the decoder as the program
// sets it up (keypad in application mode, cursor keys in normal mode, a
// UTF-8 locale). Each table names the file and the version read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "terminal/input/key_decoder.h"

namespace console {
namespace {

struct Row {
  const char* key;    // the key pressed, as the key table names it
  std::string bytes;  // what the terminal sends for it
  Key want;           // the key the program must take it for
};

// Each row's bytes on their own, and all rows in one read: one key each.
void expectRows(const std::vector<Row>& rows) {
  auto decode = [](const std::string& bytes) {
    KeyDecoder decoder(Charset::Utf8, true);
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

}  // namespace
}  // namespace console
