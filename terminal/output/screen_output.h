// SPDX-License-Identifier: MIT
// How the screen model becomes the bytes of the output: ECMA-48 for a
// terminal that can place the cursor, plain text for anything else (a file,
// a pipe, a terminal without cursor addressing). The terminal layer writes
// what these append; they make no system calls.
#pragma once

#include <memory>
#include <string>

#include "terminal/output/ecma48.h"
#include "terminal/output/modes.h"
#include "terminal/port.h"
#include "terminal/view.h"

namespace terminal {

class ScreenOutput {
 public:
  virtual ~ScreenOutput() = default;

  // The console is about to wait for a key: the screen as it stands.
  virtual void present(const TextScreen& screen, const TextScreen::Changes& changes,
                       std::string& out) = 0;
  // A line is about to be read.
  virtual void lineStarting(const TextScreen& screen, std::string& out) = 0;
  // Where the screen stands in the window from now on (at the start, and
  // when the window or the rows in use change), or the message that asks
  // for a larger window instead.
  virtual void setView(const View& view, std::string& out) = 0;
  // False for an output that writes each screen whole wherever the terminal
  // puts it: any window takes it, and its keys never wait for a larger one.
  virtual bool placesScreen() const { return true; }
  // What the output shows was lost: the next present shows everything.
  virtual void invalidate() = 0;
  // True once the output can no longer show anything (the console it draws
  // on is gone). An output that only appends bytes says so through the
  // session's write instead.
  virtual bool lost() const { return false; }
  // The program is done: the screen's last state, then the output handed
  // back with the cursor at `cursor` in the window.
  virtual void close(const TextScreen& screen, const TextScreen::Changes& changes, Place cursor,
                     std::string& out) = 0;
  // The program stops for a while (job control): the output handed back as
  // it stands, the cursor at `cursor` in the window.
  virtual void suspend(Place cursor, std::string& out) = 0;
  // What hands the output back when the program is killed; empty when
  // nothing needs handing back.
  virtual std::string restoreBytes() const = 0;
  // The terminal answered the request for its cursor style (a DECSCUSR
  // number): the style to put back when the program ends.
  virtual void cursorStyleReported(int style) = 0;
};

// An ECMA-48 terminal, the screen where the view puts it, or the view's
// message alone. The terminal's modes are set with the first screen shown
// and again with the first one after a stop.
class Ecma48Output final : public ScreenOutput {
 public:
  explicit Ecma48Output(const Profile& profile) : modes_(profile), renderer_(profile) {}

  void present(const TextScreen& screen, const TextScreen::Changes& changes,
               std::string& out) override;
  void lineStarting(const TextScreen&, std::string&) override {}
  void setView(const View& view, std::string& out) override;
  void invalidate() override { renderer_.invalidate(); }
  void close(const TextScreen& screen, const TextScreen::Changes& changes, Place cursor,
             std::string& out) override;
  void suspend(Place cursor, std::string& out) override;
  std::string restoreBytes() const override { return modes_.restoreBytes(); }
  void cursorStyleReported(int style) override { modes_.cursorStyleReported(style); }

 private:
  void handBack(Place cursor, std::string& out);

  TerminalModes modes_;
  Ecma48Renderer renderer_;
  bool entered_ = false;   // the modes are set for the program's run
  bool tooSmall_ = false;  // the message is shown instead of the screen
};

// Each screen as plain text, written when a line is about to be read and
// once more at the end if the last screen differs: no control bytes at all.
class PlainTextOutput final : public ScreenOutput {
 public:
  explicit PlainTextOutput(Charset charset) : charset_(charset) {}

  void present(const TextScreen&, const TextScreen::Changes&, std::string&) override {}
  void lineStarting(const TextScreen& screen, std::string& out) override;
  void setView(const View&, std::string&) override {}
  bool placesScreen() const override { return false; }
  void invalidate() override {}
  void close(const TextScreen& screen, const TextScreen::Changes& changes, Place,
             std::string& out) override;
  void suspend(Place, std::string&) override {}
  std::string restoreBytes() const override { return {}; }
  void cursorStyleReported(int) override {}

 private:
  Charset charset_;       // of the glyphs
  std::string lastText_;  // the text of the screen last written
};

}  // namespace terminal
