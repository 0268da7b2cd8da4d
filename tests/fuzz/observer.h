// SPDX-License-Identifier: MIT
// The console's terminal in the fuzz target: the real session, watched from
// the console's side. Every call goes through to the session; on the way
// the observer checks the screen at every key it hands out and every screen
// shown, follows the line being edited with a line buffer of its own, fed
// the keys the console took as the console grouped them, and holds the
// console's screen to that line. After each screen shown it checks what the
// terminal shows of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "console/line_editor.h"
#include "console/terminal.h"
#include "console/text_screen.h"
#include "fuzz/checks.h"
#include "fuzz/input.h"
#include "fuzz/script.h"
#include "terminal/session.h"

namespace fuzz {

class Observer final : public console::Terminal {
 public:
  Observer(const terminal::Profile& profile, Script& script, terminal::Session& session)
      : profile_(profile), script_(script), session_(session) {}

  // The screen of the console that uses this terminal.
  void watch(const console::TextScreen& screen) { screen_ = &screen; }
  // An inputString call with this prompt begins.
  void beginInput(std::string_view prompt);
  // ... and gave this back: checks what the keys it took must have left.
  void lineEnded(const console::Answer& answer);

  int closes() const { return closes_; }

  void present(const console::TextScreen& screen,
               const console::TextScreen::Changes& changes) override;
  void lineStarting(const console::TextScreen& screen) override;
  bool keyQueued() override;
  console::Key peek() override;
  console::Key next() override;
  void discardKeys() override;
  void pause(int milliseconds) override;
  void ending() override;
  bool interactive() const override { return session_.interactive(); }
  console::ExitStatus terminationExit() const override { return session_.terminationExit(); }
  void close(const console::TextScreen& screen,
             const console::TextScreen::Changes& changes) override;

 private:
  // Where a group of typed characters stands: the console takes the keys
  // queued behind the first, asking keyQueued, then peek, then next for
  // each, and stops at 16, at an empty queue or before another kind of key.
  enum class Group { None, Ask, Peek, Take, Done };

  void settle();
  void enterGroup();
  unsigned beeps() const { return beepsTaken_ + screen_->changes().beeps; }
  const console::TextScreen& screen() const { return *screen_; }

  const terminal::Profile& profile_;
  Script& script_;
  terminal::Session& session_;
  const console::TextScreen* screen_ = nullptr;

  std::string_view prompt_;              // of the inputString call under way
  int lineStarts_ = 0;                   // lines started in that call
  std::vector<int> pauses_;              // pauses asked for in that call
  std::vector<console::Key> taken_;      // keys handed out in that call, repaints left out
  std::optional<std::size_t> breakKey_;  // where the break key is in taken_
  unsigned long presents_ = 0;
  unsigned beepsTaken_ = 0;  // the beeps of the changes shown
  int closes_ = 0;
  bool ending_ = false;        // the break waits for its last key
  bool breakTaken_ = false;    // a break key was handed out to this console
  bool repaintTaken_ = false;  // a repaint was handed out: the screen is shown next
  bool queuedAtWait_ = true;   // keyQueued's answer when the console last waited for a key
  unsigned long presentsAtWait_ = 0;

  // The line being edited, as the keys taken make it.
  bool editing_ = false;
  console::LineBuffer line_;
  LineOnScreen onScreen_;
  Group group_ = Group::None;
  std::vector<std::uint8_t> codes_;  // of the group
  // The change the console made with the last keys, which the screen shows
  // by the console's next call.
  bool pending_ = false;
  console::LineBuffer before_;
  console::LineBuffer::Change change_;
  unsigned beepsBefore_ = 0;
  bool labelsBefore_ = false;
  // How the line ended.
  std::optional<int> enteredCursor_;  // where the cursor was at Enter
  std::string enteredText_;
  std::optional<int> breakColumn_;  // where "*Break*" was to start
  BandSeen band_;
  int bandWindowChanges_ = 0;  // the script's window changes when band_ was last looked at
  // The message was shown instead of the screen, in the window as it was
  // after this many changes (Script::windowChanges).
  std::optional<int> messageShown_;
};

}  // namespace fuzz
