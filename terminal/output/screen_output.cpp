// SPDX-License-Identifier: MIT
#include "terminal/output/screen_output.h"

#include "terminal/output/plain_text.h"

namespace terminal {

// ----------------------------------------------------------------------------
// An ECMA-48 terminal

void Ecma48Output::present(const TextScreen& screen, const TextScreen::Changes& changes,
                           std::string& out) {
  if (tooSmall_) return;
  if (!entered_) modes_.enter(out);
  entered_ = true;
  renderer_.render(screen, changes, out);
}

void Ecma48Output::setView(const View& view, std::string& out) {
  renderer_.setView(view);
  tooSmall_ = !view.fits;
  if (tooSmall_) renderer_.tooSmall(tooSmallMessage(view), out);
}

void Ecma48Output::close(const TextScreen& screen, const TextScreen::Changes& changes, Place cursor,
                         std::string& out) {
  if (!tooSmall_) renderer_.render(screen, changes, out);
  handBack(cursor, out);
}

void Ecma48Output::suspend(Place cursor, std::string& out) { handBack(cursor, out); }

void Ecma48Output::handBack(Place cursor, std::string& out) {
  modes_.handBack(renderer_.shapeChanged(), out);
  renderer_.handBackCursor(cursor, out);
  entered_ = false;
}

// ----------------------------------------------------------------------------
// Plain text

void PlainTextOutput::lineStarting(const TextScreen& screen, std::string& out) {
  lastText_.clear();
  appendPlainText(screen, charset_, lastText_);
  out += lastText_;
}

void PlainTextOutput::close(const TextScreen& screen, const TextScreen::Changes&, Place,
                            std::string& out) {
  std::string last;
  appendPlainText(screen, charset_, last);
  if (last != lastText_) out += last;
}

}  // namespace terminal
