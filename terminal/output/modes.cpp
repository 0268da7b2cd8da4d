#include "terminal/output/modes.h"

#include "terminal/output/ecma48_bytes.h"

namespace console {

void TerminalModes::enter(std::string& out) {
  out += "\x1b[r\x1b[?6l\x1b[4l\x1b(B\x0f\x1b[?7h";
  if (!profile_.keypadModes) return;
  out += "\x1b=\x1b[?1l";
  if (profile_.metaSendsEscape) out += "\x1b[?1036h";
  if (profile_.askCursorStyle) out += "\x1bP$q q\x1b\\";
  set_ = true;
}

void TerminalModes::cursorStyleReported(int style) {
  if (profile_.swappedStyleAnswer && (style == 0 || style == 1)) style = 1 - style;
  reportedStyle_ = style;
}

void TerminalModes::appendHandBack(bool shapeChanged, std::string& out) const {
  if (set_) {
    out += "\x1b>\x1b[?1l";
    if (profile_.metaSendsEscape) out += "\x1b[?1036l";
  }
  out += "\x1b[r\x1b[0m";
  if (!shapeChanged) return;
  if (profile_.cursorShapes == CursorShapes::LinuxConsole) {
    out += "\x1b[?0c";
  } else {
    out += "\x1b[";
    appendNumber(reportedStyle_.value_or(0), out);
    out += " q";
  }
}

void TerminalModes::handBack(bool shapeChanged, std::string& out) {
  appendHandBack(shapeChanged, out);
  set_ = false;
}

std::string TerminalModes::restoreBytes() const {
  // Whether the shape was changed is not known here: it is put back anyway.
  std::string out;
  appendHandBack(true, out);
  out += "\x1b[?25h\x1b[999;1H\r\n";
  return out;
}

}  // namespace console
