// SPDX-License-Identifier: MIT
#include "fuzz/input.h"

#include <algorithm>

namespace fuzz {

namespace {

const std::string_view kPrompts[4] = {
    "               Input Please: ",             // the menu's, 29 characters
    "               Hit enter to continue:",     // a page's, 37 characters
    "",                                          // none: editing starts at the print position
    ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>"   // 80 characters: from column 1 it ends
    ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>",  // in column 81, else it wraps
};

// The terminals: TERM, and what else the environment says of them.
struct Terminal {
  std::string_view term;
  bool xtermVersion = false;
  bool tmux = false;
};
const Terminal kTerminals[8] = {
    {"xterm-256color"},  // the keypad modes, not asked for the cursor style
    {"xterm", true},     // xterm itself: asked, and Alt sends ESC
    {"linux"},           // its own cursor shapes, Ctrl asked of the keyboard
    {"screen"},          // GNU screen: blanks written, not erased in colour
    {"tmux-256color", false, true},
    {"xterm-kitty"},  // asked, and answers the other way round
    {"vt100"},
    {"dumb"},  // plain text, and its own line input
};

}  // namespace

terminal::Profile profileOf(const Setup& setup) {
  const Terminal& t = kTerminals[setup.terminal];
  terminal::Environment e;
  e.term = t.term;
  e.xtermVersion = t.xtermVersion;
  e.tmux = t.tmux;
  e.charset = setup.utf8 ? terminal::Charset::Utf8 : terminal::Charset::Ascii;
  e.inputIsTerminal = !setup.pipe;
  e.outputIsTerminal = true;
  e.sameTerminal = !setup.pipe;
  return terminal::profileFor(e);
}

Setup readSetup(std::span<const std::uint8_t> input) {
  std::uint8_t h[kHeaderSize] = {};
  std::copy_n(input.begin(), std::min(input.size(), kHeaderSize), h);
  Setup s;
  s.utf8 = (h[0] & 0x01) != 0;
  s.insertAtStart = (h[0] & 0x02) != 0;
  s.pipe = (h[0] & 0x04) != 0;
  s.slowTyping = (h[0] & 0x08) != 0;
  s.keyLabels = (h[0] & 0x10) != 0;
  s.prompt = kPrompts[h[0] >> 6];
  s.arrivalMark = h[1];
  s.pauseMark = h[2];
  s.signalMark = h[3];
  s.startRow = h[4] % 24 + 1;
  s.startColumn = h[5] % 80 + 1;
  s.window = h[6] & 7;
  s.terminal = (h[6] >> 3) & 7;
  s.ctrlHeld = (h[6] & 0x40) != 0;
  s.failingWrite = h[7] & 15;
  s.diskFull = (h[7] & 0x10) != 0;
  return s;
}

std::span<const std::uint8_t> bodyOf(std::span<const std::uint8_t> input) {
  return input.size() > kHeaderSize ? input.subspan(kHeaderSize) : input.subspan(input.size());
}

Mark markOf(const Setup& s, std::uint8_t b) {
  if (b == s.pauseMark) return Mark::Pause;
  if (b == s.arrivalMark) return Mark::Arrival;
  if (b == s.signalMark) return Mark::Signal;
  return Mark::None;
}

}  // namespace fuzz
