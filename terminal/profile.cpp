// SPDX-License-Identifier: MIT
#include "terminal/profile.h"

#include <cstring>
#include <iterator>

namespace terminal {

Environment environmentFrom(const char* const* variables) {
  Environment e;
  // The locale's character set: LC_ALL, else LC_CTYPE, else LANG; an empty
  // value counts as unset.
  // As getenv, the first of two variables of one name counts.
  constexpr std::string_view kNames[] = {
      "TERM",   "COLORTERM", "XTERM_VERSION", "TMUX", "VTE_VERSION", "KONSOLE_VERSION",
      "MLTERM", "LC_ALL",    "LC_CTYPE",      "LANG", "TERM_PROGRAM"};
  std::string_view values[std::size(kNames)];
  bool seen[std::size(kNames)] = {};
  for (; variables != nullptr && *variables != nullptr; ++variables) {
    // Only the name is looked at, up to its '=': the values of the others
    // (PATH, LS_COLORS) can be long, and are never read.
    const char* equals = std::strchr(*variables, '=');
    if (equals == nullptr) continue;
    const std::string_view name(*variables, static_cast<std::size_t>(equals - *variables));
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
      if (seen[i] || name != kNames[i]) continue;
      seen[i] = true;
      values[i] = std::string_view(equals + 1);
    }
  }
  e.term = values[0];
  e.colorterm = values[1];
  e.xtermVersion = seen[2];
  e.tmux = seen[3];
  e.vte = seen[4];
  e.konsole = seen[5];
  e.mlterm = seen[6];
  e.termProgram = values[10];
  const std::string_view* locale = values + 7;
  for (int i = 0; i < 3; ++i) {
    if (locale[i].empty()) continue;
    e.charset = charsetOfLocale(locale[i]);
    break;
  }
  return e;
}

namespace {

// The terminals that say who they are in TERM_PROGRAM and are known to
// answer the cursor-style request: VS Code's xterm.js (measured), Ghostty
// (from its source). Not asked: WezTerm, which answers that it does not
// know the request (DCS 0 $ r), iTerm2, which has no answer for it, and
// Apple's Terminal.
bool answersByName(std::string_view termProgram) {
  return termProgram == "vscode" || termProgram == "ghostty";
}

// Direct colour where COLORTERM says so (truecolor or 24bit), or where TERM
// names a direct-colour terminfo entry (xterm-direct and the like); the
// 256-colour cube where TERM says "256color", or in xterm itself (xterm has
// had 256 colours for two decades, and its TERM is often plain "xterm");
// the terminal's 16 colours otherwise. The Linux console keeps its 16: they
// are the PC's own palette there, and it maps anything else onto them.
//
// A multiplexer (GNU screen, tmux) passes on what its TERM says, whatever
// the terminal around it can do: the variables of that outer terminal leak
// in (XTERM_VERSION, COLORTERM), and screen 4 drops 24-bit colour.
ColorMode colorModeFor(const Environment& e, bool multiplexer) {
  if (e.term == "linux") return ColorMode::Ansi16;
  if (e.term.ends_with("-direct")) return ColorMode::Direct;
  if (!multiplexer && (e.colorterm == "truecolor" || e.colorterm == "24bit")) {
    return ColorMode::Direct;
  }
  if (e.term.find("256color") != e.term.npos || (!multiplexer && e.xtermVersion)) {
    return ColorMode::Indexed256;
  }
  return ColorMode::Ansi16;
}

}  // namespace

Profile profileFor(const Environment& e) {
  // A terminal that cannot place the cursor (an editor's shell buffer, or
  // no TERM at all) gets plain text, as a file does, and its own line input.
  const bool addressable = !e.term.empty() && e.term != "dumb";
  Profile p;
  p.charset = e.charset;
  p.screen = e.outputIsTerminal && addressable;
  p.rawInput = e.inputIsTerminal && (!e.outputIsTerminal || addressable);
  if (!p.screen) return p;
  const bool multiplexer = e.term.starts_with("screen") || e.term.starts_with("tmux");
  // GNU screen erases in the terminal's default colours unless told
  // otherwise (defbce), and sends the payload of a request it does not know
  // on to the terminal around it; tmux, whose TERM may be screen too, does
  // neither.
  const bool gnuScreen = e.term.starts_with("screen") && !e.tmux;
  p.colors = colorModeFor(e, multiplexer);
  p.eraseInBackground = !gnuScreen;
  // The Linux console sends distinct keys without the keypad mode and
  // answers no cursor-style request; its cursor shapes are its own. The
  // modes are the keyboard's, so they are set only where the keys are read
  // from the terminal that shows the screen.
  const bool linuxConsole = e.term == "linux";
  const bool ownKeyboard = p.rawInput && e.sameTerminal;
  p.cursorShapes = linuxConsole ? CursorShapes::LinuxConsole : CursorShapes::Decscusr;
  p.keypadModes = ownKeyboard && !linuxConsole;
  // Terminals that answer no such request print its payload (PuTTY, Eterm,
  // qterminal: it then stays in the scrollback). Of those that call
  // themselves xterm, only the ones that say who they are are asked. tmux
  // and GNU screen answer none; inside them the variables of the terminal
  // around them leak in, so that TERM_PROGRAM is not theirs (tmux sets its
  // own).
  const bool answers = e.term.starts_with("xterm")
                           ? e.xtermVersion || e.vte || e.konsole || e.term == "xterm-kitty" ||
                                 answersByName(e.termProgram)
                           : !e.term.starts_with("Eterm");
  p.askCursorStyle = p.keypadModes && !multiplexer && !e.tmux && answers;
  // mlterm sends Alt with a key as the key's character with the eighth bit
  // set unless asked for ESC first, as xterm is.
  p.metaSendsEscape = p.keypadModes && (e.xtermVersion || e.mlterm) && !multiplexer;
  p.swappedStyleAnswer = e.term == "xterm-kitty";
  p.askShiftState = ownKeyboard && linuxConsole;
  p.keypadArrowsInSs3 = p.keypadModes && !multiplexer && !e.tmux && e.termProgram == "WezTerm";
  return p;
}

Profile windowsConsoleProfile() {
  // Direct colour: the console's 16 are its colour scheme's (Windows 10's
  // Campbell blue is (0,55,218)), while 24-bit SGR, which conhost and
  // Windows Terminal take since Windows 10 1703 (and Wine 8 too), shows the
  // PC's own.
  Profile p;
  p.screen = true;
  p.rawInput = true;
  p.charset = Charset::Utf8;
  p.colors = ColorMode::Direct;
  return p;
}

}  // namespace terminal
