// SPDX-License-Identifier: MIT
#include "terminal/output/modes.h"

namespace terminal {

void TerminalModes::enter(std::string& out) {
  out += "\x1b[r\x1b[?6l\x1b[4l\x1b(B\x0f\x1b[?7h";
  if (!profile_.keypadModes) return;
  out += "\x1b=\x1b[?1l";
  if (profile_.metaSendsEscape) out += "\x1b[?1036h";
  // Once: after a stop its answer is no longer awaited, and the style to
  // put back is still the one the terminal reported at the start.
  if (profile_.askCursorStyle && !asked_) out += "\x1bP$q q\x1b\\";
  asked_ = profile_.askCursorStyle;
  set_ = true;
}

void TerminalModes::cursorStyleReported(int style) {
  if (style < 0 || style > kLastCursorStyle) return;
  if (profile_.swappedStyleAnswer && (style == 0 || style == 1)) style = 1 - style;
  reportedStyle_ = style;
}

void TerminalModes::appendHandBack(bool shapeChanged, std::string& out) const {
  if (set_) {
    out += kKeypadBack;
    if (profile_.metaSendsEscape) out += kMetaBack;
  }
  out += kScreenBack;
  if (!shapeChanged) return;
  if (profile_.cursorShapes == CursorShapes::LinuxConsole) {
    out += kLinuxShape;
  } else {
    out += kStyleOpen;
    out += static_cast<char>('0' + reportedStyle_.value_or(0));
    out += kStyleClose;
  }
}

void TerminalModes::handBack(bool shapeChanged, std::string& out) {
  appendHandBack(shapeChanged, out);
  set_ = false;
}

std::string TerminalModes::restoreBytes() const {
  // Whether the shape was changed is not known here: it is put back anyway.
  std::string out;
  out.reserve(kLongestRestore);  // one allocation, not one for each time it grows
  appendHandBack(true, out);
  out += kCursorBelow;
  return out;
}

}  // namespace terminal
