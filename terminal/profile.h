// SPDX-License-Identifier: MIT
// What a terminal gets, decided in one place from what the program finds
// when it starts: the environment's variables and whether the keyboard and
// the screen are terminals. Every output routine asks the profile instead
// of looking at TERM itself.
#pragma once

#include <string_view>

#include "terminal/cp437.h"
#include "terminal/output/pc_palette.h"

namespace terminal {

// What the program finds at start-up. The views point into the process's
// environment, which outlives the program's use of them.
struct Environment {
  std::string_view term;             // TERM; empty when unset
  std::string_view colorterm;        // COLORTERM; empty when unset
  std::string_view termProgram;      // TERM_PROGRAM (vscode, ghostty, iTerm.app, tmux, ...)
  bool xtermVersion = false;         // XTERM_VERSION is set: the terminal is xterm itself
  bool tmux = false;                 // TMUX is set: inside tmux, whatever TERM says
  bool vte = false;                  // VTE_VERSION: GNOME Terminal, xfce4-terminal and the like
  bool konsole = false;              // KONSOLE_VERSION
  bool mlterm = false;               // MLTERM
  Charset charset = Charset::Ascii;  // the locale's (LC_ALL, LC_CTYPE, LANG: the first set)
  bool inputIsTerminal = false;
  bool outputIsTerminal = false;
  bool sameTerminal = false;  // the keyboard and the screen are one terminal
};

// How the cursor's shape is set.
enum class CursorShapes : unsigned char {
  Decscusr,      // ESC [ n SP q, and the style asked for with DECRQSS put back on leaving
  LinuxConsole,  // the Linux console's ESC [ ? n c
};

// How one terminal is driven.
struct Profile {
  bool screen = false;    // ECMA-48 screens; otherwise plain text, as for a file
  bool rawInput = false;  // keys decoded from the keyboard in raw mode; otherwise literal lines
  Charset charset = Charset::Ascii;      // of the glyphs shown and the characters typed
  ColorMode colors = ColorMode::Ansi16;  // how the PC's colours are asked for
  CursorShapes cursorShapes = CursorShapes::Decscusr;
  // Erases (ED, EL, ECH) fill in the current background colour; otherwise
  // blanks are written as spaces.
  bool eraseInBackground = true;
  // While running: the keypad in application mode, the cursor keys in
  // normal mode, and a request for the cursor style to put back on leaving
  // (its answer comes with the keys, so only where it can come back).
  bool keypadModes = false;
  bool askCursorStyle = false;
  // xterm's metaSendsEscape while running (xterm alone: the others send
  // ESC already, and VTE would lose its own setting when it is reset).
  bool metaSendsEscape = false;
  // kitty answers the cursor-style request with 1 for its own default shape
  // and 0 for a blinking block: the other way round from the numbers that
  // set them.
  bool swappedStyleAnswer = false;
  // The Linux console sends the same bytes for a cursor key with Ctrl and
  // without; it tells the shift state when asked.
  bool askShiftState = false;
  // WezTerm sends the keypad's arrows (Num Lock off) as ESC O and the
  // arrow's letter whatever the cursor-key mode: there they are the arrows,
  // not PuTTY's Ctrl-arrows.
  bool keypadArrowsInSs3 = false;

  // With the cursor keys in normal mode, ESC O and an arrow's letter comes
  // from PuTTY for Ctrl with that arrow, unless the keypad sends it.
  bool ctrlArrowsInSs3() const { return keypadModes && !keypadArrowsInSs3; }

  friend bool operator==(const Profile&, const Profile&) = default;
};

// The variables that matter, from an environment block (NAME=value strings,
// ended by a null pointer: the process's `environ`), in one pass. The
// descriptors are the caller's to look at.
Environment environmentFrom(const char* const* variables);

// The profile of a POSIX terminal in this environment.
Profile profileFor(const Environment& environment);

// The Windows console with virtual-terminal output: UTF-8 glyphs, the PC's
// colours exact, key events instead of bytes.
Profile windowsConsoleProfile();

}  // namespace terminal
