// SPDX-License-Identifier: MIT
// The terminal's modes while the program runs, and handing them back. Every
// byte that sets a mode, asks the terminal something or undoes a mode is
// built here, once, so that leaving by Q, by a stop and by a signal cannot
// disagree:
//
//   DECSTBM ESC [ r, DECOM ESC [ ? 6 l, IRM ESC [ 4 l, SCS ESC ( B with SI 0x0F,
//   DECAWM ESC [ ? 7 h        what a program before may have left set: a scrolling
//                             region, origin mode, insert mode, the line-drawing
//                             set, no autowrap (reverse video, the user's, stays)
//   DECKPAM  ESC =  /  DECKPNM  ESC >          keypad in application mode / back to normal
//   DECCKM   ESC [ ? 1 l       cursor keys in normal mode (see enter())
//   xterm's metaSendsEscape  ESC [ ? 1036 h / l   Alt with a key sends ESC and the key
//   DECRQSS  ESC P $ q SP q ESC \             asks for the cursor style; the answer
//                                             comes with the keys
//   DECSCUSR ESC [ n SP q   on leaving, the cursor style the terminal reported, else 0
//                           (its default)
//   Linux console: ESC [ ? 0 c   on leaving, its default cursor shape
//   DECSTBM  ESC [ r        the whole screen scrolls again
//   SGR 0    ESC [ 0 m      the terminal's own colours
//   DECTCEM  ESC [ ? 25 h   the cursor shown
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/profile.h"

namespace terminal {

class TerminalModes {
  // The pieces of handing back, in the order they go.
  static constexpr std::string_view kKeypadBack = "\x1b>\x1b[?1l";  // DECKPNM, DECCKM
  static constexpr std::string_view kMetaBack = "\x1b[?1036l";      // metaSendsEscape off
  static constexpr std::string_view kScreenBack = "\x1b[r\x1b[0m";  // DECSTBM, SGR 0
  static constexpr std::string_view kLinuxShape = "\x1b[?0c";       // the Linux console's own shape
  static constexpr std::string_view kStyleOpen = "\x1b[";           // DECSCUSR: a digit between
  static constexpr std::string_view kStyleClose = " q";
  static constexpr std::string_view kCursorBelow = "\x1b[?25h\x1b[999;1H\r\n";  // DECTCEM, CUP

 public:
  // The cursor styles DECSCUSR sets, and so the ones put back: 0 to 6, one
  // digit.
  static constexpr int kLastCursorStyle = 6;
  // The longest restoreBytes() can be, for those who hold a copy.
  static constexpr std::size_t kLongestRestore =
      kKeypadBack.size() + kMetaBack.size() + kScreenBack.size() +
      std::max(kLinuxShape.size(), kStyleOpen.size() + 1 + kStyleClose.size()) +
      kCursorBelow.size();

  explicit TerminalModes(const Profile& profile) : profile_(profile) {}

  // Sets the modes for the program's run (with the first screen, and again
  // after a stop): what a program before may have left set is reset; the
  // keypad in application mode, so that its keys (Ins, Del, Ctrl-End on st)
  // come as sequences the decoder knows; the cursor keys in normal mode,
  // where PuTTY and Eterm send Ctrl with an arrow apart from the arrow
  // alone (in application mode both are ESC O D); Alt as an ESC prefix; and
  // asks for the cursor style, the first time only, whose answer is not
  // waited for.
  void enter(std::string& out);

  // The cursor style (a DECSCUSR number) the terminal reported; handing back
  // puts it back instead of the terminal's default. A number that is no
  // style is ignored.
  void cursorStyleReported(int style);

  // Hands the terminal's modes back: those of enter() reset, the whole
  // screen scrolling, the terminal's own colours, and its own cursor shape
  // when the program changed it. The cursor's place and visibility are the
  // renderer's.
  void handBack(bool shapeChanged, std::string& out);

  // What hands the terminal back when the program is ended from outside,
  // wherever the cursor is: as handBack(), the cursor shown at the start of the
  // line below the bottom row. A signal handler writes it, so it is built in
  // advance; it changes with enter(), handBack() and the reported style.
  std::string restoreBytes() const;

 private:
  void appendHandBack(bool shapeChanged, std::string& out) const;

  Profile profile_;
  bool set_ = false;                  // enter() has set the modes, handBack() not yet reset them
  bool asked_ = false;                // the cursor style was asked for
  std::optional<int> reportedStyle_;  // the cursor style the terminal reported
};

}  // namespace terminal
