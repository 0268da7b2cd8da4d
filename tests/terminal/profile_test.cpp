// SPDX-License-Identifier: MIT
#include "terminal/profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using terminal::ColorMode;
using terminal::CursorShapes;
using terminal::Environment;
using terminal::Profile;

// The environment block of a process, as `environ` holds it. Keyboard and
// screen are one terminal unless said otherwise.
Environment environmentOf(std::vector<const char*> variables, bool inputIsTerminal = true,
                          bool outputIsTerminal = true) {
  variables.push_back(nullptr);
  Environment e = terminal::environmentFrom(variables.data());
  e.inputIsTerminal = inputIsTerminal;
  e.outputIsTerminal = outputIsTerminal;
  e.sameTerminal = inputIsTerminal && outputIsTerminal;
  return e;
}

Environment twoTerminals(std::vector<const char*> variables) {
  Environment e = environmentOf(std::move(variables));
  e.sameTerminal = false;
  return e;
}

}  // namespace

namespace terminal {

void PrintTo(const Profile& p, std::ostream* os) {
  *os << "{screen " << p.screen << ", raw " << p.rawInput << ", charset "
      << static_cast<int>(p.charset) << ", colors " << static_cast<int>(p.colors) << ", shapes "
      << static_cast<int>(p.cursorShapes) << ", bce " << p.eraseInBackground << ", keypad "
      << p.keypadModes << ", ask " << p.askCursorStyle << ", meta " << p.metaSendsEscape
      << ", swapped " << p.swappedStyleAnswer << ", shift state " << p.askShiftState
      << ", keypad arrows in SS3 " << p.keypadArrowsInSs3 << "}";
}

}  // namespace terminal

namespace {

// What each terminal gets, from the variables it really sets (and what
// leaks in from the terminal around a multiplexer).
TEST(Profile, RealEnvironments) {
  struct Case {
    const char* name;
    Environment environment;
    Profile want;
  };
  const Profile screenDefaults{
      .screen = true, .rawInput = true, .charset = terminal::Charset::Utf8};
  auto with = [&](auto change) {
    Profile p = screenDefaults;
    change(p);
    return p;
  };
  auto keypad = [](Profile& p) { p.keypadModes = p.askCursorStyle = true; };
  const Case cases[] = {
      {"xterm, its TERM plain xterm",
       environmentOf({"TERM=xterm", "XTERM_VERSION=XTerm(379)", "LANG=en_US.UTF-8"}),
       with([&](Profile& p) {
         keypad(p);
         p.colors = ColorMode::Indexed256;
         p.metaSendsEscape = true;
       })},
      {"kitty", environmentOf({"TERM=xterm-kitty", "COLORTERM=truecolor", "LANG=en_US.UTF-8"}),
       with([&](Profile& p) {
         keypad(p);
         p.colors = ColorMode::Direct;
         p.swappedStyleAnswer = true;
       })},
      {"GNOME Terminal (VTE)",
       environmentOf(
           {"TERM=xterm-256color", "COLORTERM=truecolor", "VTE_VERSION=7006", "LC_ALL=C.UTF-8"}),
       with([&](Profile& p) {
         keypad(p);
         p.colors = ColorMode::Direct;
       })},
      {"konsole",
       environmentOf({"TERM=xterm-256color", "COLORTERM=truecolor", "KONSOLE_VERSION=221203",
                      "LANG=C.UTF-8"}),
       with([&](Profile& p) {
         keypad(p);
         p.colors = ColorMode::Direct;
       })},
      {"qterminal: answers no cursor-style request, names itself nowhere",
       environmentOf(
           {"TERM=xterm-256color", "COLORTERM=truecolor", "COLORFGBG=15;0", "LANG=C.UTF-8"}),
       with([&](Profile& p) {
         p.keypadModes = true;
         p.colors = ColorMode::Direct;
       })},
      {"PuTTY's pterm", environmentOf({"TERM=xterm", "WINDOWID=0", "LANG=C.UTF-8"}),
       with([&](Profile& p) { p.keypadModes = true; })},
      {"Eterm", environmentOf({"TERM=Eterm", "LANG=C.UTF-8"}),
       with([&](Profile& p) { p.keypadModes = true; })},
      {"mlterm: Alt as ESC asked for",
       environmentOf({"TERM=mlterm", "MLTERM=3.9.0", "COLORTERM=truecolor", "LANG=C.UTF-8"}),
       with([&](Profile& p) {
         keypad(p);
         p.colors = ColorMode::Direct;
         p.metaSendsEscape = true;
       })},
      {"urxvt", environmentOf({"TERM=rxvt-unicode-256color", "LANG=en_GB.utf8"}),
       with([&](Profile& p) {
         keypad(p);
         p.colors = ColorMode::Indexed256;
       })},
      {"st", environmentOf({"TERM=st-256color", "LANG=C.UTF-8"}), with([&](Profile& p) {
         keypad(p);
         p.colors = ColorMode::Indexed256;
       })},
      {"xterm with TERM=xterm-direct",
       environmentOf({"TERM=xterm-direct", "XTERM_VERSION=XTerm(379)", "LANG=C.UTF-8"}),
       with([&](Profile& p) {
         keypad(p);
         p.colors = ColorMode::Direct;
         p.metaSendsEscape = true;
       })},
      // tmux answers no cursor-style request: asked, it would hold back ESC P typed after it.
      {"tmux", environmentOf({"TERM=tmux-256color", "LANG=C.UTF-8"}), with([&](Profile& p) {
         p.keypadModes = true;
         p.colors = ColorMode::Indexed256;
       })},
      {"GNU screen inside GNOME Terminal: no bce, no answers, no 24-bit colour",
       environmentOf({"TERM=screen", "COLORTERM=truecolor", "STY=1.pts-0", "LANG=C.UTF-8"}),
       with([&](Profile& p) {
         p.keypadModes = true;
         p.eraseInBackground = false;
       })},
      {"GNU screen inside xterm", environmentOf({"TERM=screen-256color", "XTERM_VERSION=1"}),
       Profile{.screen = true,
               .rawInput = true,
               .colors = ColorMode::Indexed256,
               .eraseInBackground = false,
               .keypadModes = true}},
      {"tmux with its default TERM=screen, inside GNOME Terminal",
       environmentOf(
           {"TERM=screen", "TMUX=/tmp/tmux-0/default,1,0", "COLORTERM=truecolor", "LANG=C.UTF-8"}),
       with([&](Profile& p) { p.keypadModes = true; })},
      {"tmux-256color inside xterm",
       environmentOf({"TERM=tmux-256color", "TMUX=/tmp/t,1,0", "XTERM_VERSION=1",
                      "COLORTERM=truecolor", "LANG=C.UTF-8"}),
       with([&](Profile& p) {
         p.keypadModes = true;
         p.colors = ColorMode::Indexed256;
       })},
      {"tmux told its TERM is xterm-256color, inside VS Code (tmux sets TERM_PROGRAM)",
       environmentOf({"TERM=xterm-256color", "TMUX=/tmp/t,1,0", "TERM_PROGRAM=tmux",
                      "COLORTERM=truecolor", "LANG=C.UTF-8"}),
       with([&](Profile& p) {
         p.keypadModes = true;
         p.colors = ColorMode::Direct;
       })},
      {"GNU screen inside VS Code: VS Code's TERM_PROGRAM leaks in",
       environmentOf(
           {"TERM=screen-256color", "TERM_PROGRAM=vscode", "COLORTERM=truecolor", "LANG=C.UTF-8"}),
       with([&](Profile& p) {
         p.keypadModes = true;
         p.colors = ColorMode::Indexed256;
         p.eraseInBackground = false;
       })},
      // Terminals that say who they are in TERM_PROGRAM.
      {"VS Code (xterm.js): answers the cursor-style request",
       environmentOf({"TERM=xterm-256color", "COLORTERM=truecolor", "TERM_PROGRAM=vscode",
                      "TERM_PROGRAM_VERSION=1.96.2", "LANG=en_US.UTF-8"}),
       with([&](Profile& p) {
         keypad(p);
         p.colors = ColorMode::Direct;
       })},
      {"Ghostty: answers the cursor-style request",
       environmentOf({"TERM=xterm-ghostty", "COLORTERM=truecolor", "TERM_PROGRAM=ghostty",
                      "TERM_PROGRAM_VERSION=1.1.3", "LANG=en_US.UTF-8"}),
       with([&](Profile& p) {
         keypad(p);
         p.colors = ColorMode::Direct;
       })},
      // WezTerm answers the request as unknown (DCS 0 $ r), and its keypad's
      // arrows come as ESC O and the arrow's letter.
      {"WezTerm",
       environmentOf({"TERM=xterm-256color", "COLORTERM=truecolor", "TERM_PROGRAM=WezTerm",
                      "TERM_PROGRAM_VERSION=20240203-110809-5046fc22", "LANG=en_US.UTF-8"}),
       with([&](Profile& p) {
         p.keypadModes = true;
         p.colors = ColorMode::Direct;
         p.keypadArrowsInSs3 = true;
       })},
      {"tmux inside WezTerm: WezTerm's TERM_PROGRAM leaks in, tmux sends its own arrows",
       environmentOf({"TERM=tmux-256color", "TMUX=/tmp/t,1,0", "TERM_PROGRAM=WezTerm",
                      "COLORTERM=truecolor", "LANG=C.UTF-8"}),
       with([&](Profile& p) {
         p.keypadModes = true;
         p.colors = ColorMode::Indexed256;
       })},
      {"GNU screen inside WezTerm", environmentOf({"TERM=screen", "TERM_PROGRAM=WezTerm"}),
       Profile{.screen = true, .rawInput = true, .eraseInBackground = false, .keypadModes = true}},
      // iTerm2 has no answer to the request.
      {"iTerm2",
       environmentOf({"TERM=xterm-256color", "COLORTERM=truecolor", "TERM_PROGRAM=iTerm.app",
                      "TERM_PROGRAM_VERSION=3.5.10", "LC_TERMINAL=iTerm2", "LC_CTYPE=UTF-8"}),
       with([&](Profile& p) {
         p.keypadModes = true;
         p.colors = ColorMode::Direct;
       })},
      {"macOS Terminal: no 24-bit colour",
       environmentOf({"TERM=xterm-256color", "TERM_PROGRAM=Apple_Terminal",
                      "TERM_PROGRAM_VERSION=455", "LANG=en_US.UTF-8"}),
       with([&](Profile& p) {
         p.keypadModes = true;
         p.colors = ColorMode::Indexed256;
       })},
      {"Windows Terminal, a WSL shell",
       environmentOf({"TERM=xterm-256color", "WT_SESSION=0f2c",
                      "WSLENV=WT_SESSION:WT_PROFILE_ID::", "LANG=C.UTF-8"}),
       with([&](Profile& p) {
         p.keypadModes = true;
         p.colors = ColorMode::Indexed256;
       })},
      {"the Linux console, XTERM_VERSION leaking in",
       environmentOf({"TERM=linux", "XTERM_VERSION=XTerm(379)", "COLORTERM=truecolor"}),
       Profile{.screen = true,
               .rawInput = true,
               .cursorShapes = CursorShapes::LinuxConsole,
               .askShiftState = true}},
      {"keyboard on one terminal, the screen on another",
       twoTerminals({"TERM=xterm-256color", "LANG=C.UTF-8"}),
       Profile{.screen = true,
               .rawInput = true,
               .charset = terminal::Charset::Utf8,
               .colors = ColorMode::Indexed256}},
      {"a plain 16-colour terminal in the C locale", environmentOf({"TERM=vt220", "LANG=C"}),
       Profile{.screen = true, .rawInput = true, .keypadModes = true, .askCursorStyle = true}},
      {"an editor's shell buffer", environmentOf({"TERM=dumb", "LANG=C.UTF-8"}),
       Profile{.charset = terminal::Charset::Utf8}},
      {"no TERM at all", environmentOf({"LANG=C.UTF-8"}),
       Profile{.charset = terminal::Charset::Utf8}},
      {"the screen redirected to a file",
       environmentOf({"TERM=xterm-256color", "LANG=C.UTF-8"}, true, false),
       Profile{.rawInput = true, .charset = terminal::Charset::Utf8}},
      {"the keys from a pipe", environmentOf({"TERM=xterm-256color", "LANG=C.UTF-8"}, false, true),
       Profile{
           .screen = true, .charset = terminal::Charset::Utf8, .colors = ColorMode::Indexed256}},
      {"both redirected", environmentOf({"TERM=xterm", "XTERM_VERSION=1"}, false, false),
       Profile{}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminal::profileFor(c.environment), c.want) << c.name;
  }
}

// ESC O and an arrow's letter in normal cursor-key mode: PuTTY's Ctrl with
// the arrow, except from WezTerm, whose keypad sends the arrows so.
TEST(Profile, Ss3ArrowsAreCtrlArrowsUnlessTheKeypadSendsThem) {
  struct Case {
    const char* name;
    Environment environment;
    bool ctrlArrows;
  };
  const Case cases[] = {
      {"PuTTY's pterm", environmentOf({"TERM=xterm", "LANG=C.UTF-8"}), true},
      {"WezTerm", environmentOf({"TERM=xterm-256color", "TERM_PROGRAM=WezTerm"}), false},
      {"tmux inside WezTerm",
       environmentOf({"TERM=tmux-256color", "TMUX=/tmp/t,1,0", "TERM_PROGRAM=WezTerm"}), true},
      {"the keys from a pipe", environmentOf({"TERM=xterm", "TERM_PROGRAM=WezTerm"}, false, true),
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminal::profileFor(c.environment).ctrlArrowsInSs3(), c.ctrlArrows) << c.name;
  }
}

TEST(Profile, TheCharsetIsTheFirstSetOfLcAllLcCtypeAndLang) {
  using terminal::Charset;
  struct Case {
    std::vector<const char*> variables;
    Charset charset;
  };
  const Case cases[] = {
      {{"LANG=en_US.UTF-8"}, Charset::Utf8},
      {{"LC_ALL=C", "LANG=en_US.UTF-8"}, Charset::Ascii},
      {{"LANG=en_US.UTF-8", "LC_CTYPE=de_DE.ISO-8859-1"}, Charset::Latin1},
      {{"LC_ALL=", "LC_CTYPE=C.utf8", "LANG=C"}, Charset::Utf8},  // empty counts as unset
      {{"LANG=en_US.ISO-8859-15"}, Charset::Latin9},
      {{"LANG=fr_FR@euro"}, Charset::Latin9},
      {{"LANG=de_DE.iso88591"}, Charset::Latin1},
      {{"LANG=POSIX"}, Charset::Ascii},
      {{}, Charset::Ascii},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const char* v : c.variables) shown += std::string(v) + " ";
    EXPECT_EQ(environmentOf(c.variables).charset, c.charset) << shown;
  }
}

TEST(Profile, EnvironmentIsReadAsGetenvWouldReadIt) {
  Environment e = environmentOf({"TERMINAL=kitty", "TERM_PROGRAM=tmux", "NOEQUALS", "TERM=st",
                                 "TERM=xterm", "COLORTERM=", "XTERM_VERSIONS=1",
                                 "TERM_PROGRAM=vscode", "TERM_PROGRAM_VERSION=1"});
  EXPECT_EQ(e.term, "st");  // the first of two wins; longer names are other variables
  EXPECT_EQ(e.termProgram, "tmux");
  EXPECT_EQ(e.colorterm, "");
  EXPECT_FALSE(e.xtermVersion);
  EXPECT_TRUE(environmentOf({"XTERM_VERSION="}).xtermVersion);  // set, though empty
  // The name ends at the first '='; the value may hold more of them.
  EXPECT_EQ(environmentOf({"COLORTERM=a=b"}).colorterm, "a=b");
  EXPECT_FALSE(environmentOf({"TMU=1", "=TMUX", "TMUX"}).tmux);
  EXPECT_EQ(terminal::environmentFrom(nullptr).term, "");
}

}  // namespace
