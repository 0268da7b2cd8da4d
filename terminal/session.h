// SPDX-License-Identifier: MIT
// The terminal as the console sees it, on any platform: the rules of a run
// live here once, and a platform's Backend only waits, reads, writes and
// sets modes.
//
// The session owns the keys read and not yet taken, the gate that holds
// them while the terminal is too small, what the current update writes (one
// write when the console next waits for a key), and the restore bytes that
// the platform's last-resort paths (a signal, a crash, the console closing)
// write. Its rules: a last line without a newline counts as entered; where
// the screen stands in the window, or whether it can be shown at all
// (view.h); keys wait, in order, while it cannot, and only a termination
// goes ahead of them; a resize repaints; a break drops the keys typed so
// far; a terminal that is gone, or an output that can no longer be written,
// ends the input.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/input/key_decoder.h"
#include "terminal/output/screen_output.h"
#include "terminal/port.h"
#include "terminal/profile.h"
#include "terminal/view.h"

namespace terminal {

class Session;

// What the session needs of a platform.
class Backend {
 public:
  virtual ~Backend() = default;

  // What a wait is for.
  struct Watch {
    bool keys = false;    // read the input: keys are wanted now
    bool hangup = false;  // keys are not wanted, but a terminal that goes away is noticed
  };

  // Waits up to timeoutMs (-1: as long as it takes; 0: not at all) for input
  // or an event, and tells the session what came through its report calls.
  virtual void wait(int timeoutMs, Watch watch, Session& session) = 0;
  // Reports what came without waiting for anything (signals, control events).
  virtual void checkEvents(Session& session) = 0;

  enum class Written { All, ReaderGone, Failed };
  // Writes all of the bytes, waiting while the output is slow; a reader that
  // went away (a closed pipe, a hung-up terminal) is not a failure.
  virtual Written write(std::string_view bytes, int& error) = 0;
  // Writes what the output takes at once; the rest is dropped. For the
  // last bytes of a program that is being ended.
  virtual void writeNow(std::string_view bytes) = 0;
  // Drops the input typed so far that the session has not read.
  virtual void discardInput() = 0;
  // True when Ctrl is held down now (asked only where the profile says the
  // keyboard can tell, after a cursor key).
  virtual bool ctrlHeld() { return false; }

  // The window's size, rows and columns; nothing when it is not known.
  using Size = WindowSize;
  virtual std::optional<Size> size() = 0;

  // True while the terminal is the program's (not stopped, not in the
  // background): only then is the screen shown.
  virtual bool holding() const = 0;
  // Hands the terminal's modes back once the output written has gone (at
  // the end, or a stop). `cursor` is where that output left the cursor in
  // the window, when the program ends normally: a console that keeps a
  // cursor of its own beside the terminal's (Windows) puts it there.
  using Place = terminal::Place;
  virtual void handBack(std::optional<Place> cursor) = 0;
  // The same at once, without waiting for output that may never go: the
  // program is being ended.
  virtual void handBackNow() = 0;
  // The bytes the platform's last-resort paths write to hand the screen back.
  virtual void publishRestore(std::string_view bytes) = 0;

  // Milliseconds on a clock that only goes forward.
  virtual std::int64_t nowMs() = 0;
  // How the program ends once it is told to end from outside.
  virtual ExitStatus terminationExit() const = 0;
  // The text of a write error.
  virtual std::string errorText(int error) const = 0;

  // The output that shows the screen when the platform draws it itself (the
  // Windows console API) instead of writing the session's bytes; nothing
  // for the ECMA-48 or plain-text output the profile asks for.
  virtual std::unique_ptr<ScreenOutput> screenOutput(const Profile&) { return nullptr; }
};

class Session final : public console::Terminal {
 public:
  // How long a lone Esc waits for the rest of a sequence, and the first
  // bytes of a UTF-8 character for the rest of it (over a slow link a
  // character may come in two reads; it cannot turn out to be anything
  // else). Deadlines: events that come meanwhile do not extend them.
  static constexpr int kEscWaitMs = 40;
  static constexpr int kCharacterWaitMs = 500;
  // How long the rest of a control string is waited for: the terminal's
  // answer to a request, which a slow link may deliver in pieces. ESC and
  // a string's introducer alone wait this long only while an answer is
  // awaited; otherwise they may well be Alt with a key.
  static constexpr int kStringWaitMs = 1000;
  // How long after the first screen the answer to the cursor-style request
  // is awaited (a terminal that does not answer, tmux, never sends it); a
  // later one is still taken out of the input, as any control string is.
  static constexpr int kAnswerWaitMs = 500;

  Session(const Profile& profile, std::unique_ptr<Backend> backend);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // --- The port --------------------------------------------------------------
  void present(const TextScreen& screen, const TextScreen::Changes& changes) override;
  void lineStarting(const TextScreen& screen) override;
  bool keyQueued() override;
  Key peek() override;
  Key next() override;
  void discardKeys() override;
  void pause(int milliseconds) override;
  void ending() override { ending_ = true; }
  bool interactive() const override { return profile_.rawInput; }
  ExitStatus terminationExit() const override { return backend_->terminationExit(); }
  void close(const TextScreen& screen, const TextScreen::Changes& changes) override;

  // The text of a write error that was not the reader going away (a full
  // disk, a file too large), or empty. The program then ends with kIoError.
  std::string outputError() const;

  // --- What the backend reports ----------------------------------------------
  void bytesRead(std::string_view bytes);  // from the keyboard, or a pipe's lines
  void keyRead(Key k);                     // a key the platform decoded itself
  void inputEnded();                       // end of file: a last partial line is entered
  void inputLost();                        // the keyboard is gone: the keys typed go too
  void breakRequested();                   // the break came as an event, not as a key
  void terminationRequested();             // the program is told to end
  void resized();                          // the window changed size, or was written over
  void handingBack();                      // the terminal is about to be handed back (a stop)
  void takenBack();                        // the terminal is the program's (again): set it afresh

  bool inputOpen() const { return !inputEnded_; }
  bool terminating() const { return terminating_; }

 private:
  void pump(int timeoutMs);
  void checkSize();
  void updateView();
  bool smallWindow() const;
  void noteRowsInUse(const TextScreen& screen);
  bool passesGate(Key k) const;
  Place shownCursor() const;
  void flush();
  void publishRestore();
  void decoded();
  int sequenceWaitMs() const;
  void answerWait();

  Profile profile_;
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<ScreenOutput> output_;          // the backend's, ECMA-48 or plain text
  KeyDecoder decoder_;                            // bytes to keys, when rawInput
  std::optional<std::int64_t> sequenceDeadline_;  // when a cut-short sequence stands as it is
  std::optional<std::int64_t> answerDeadline_;    // when the cursor-style answer is awaited no more
  std::deque<Key> keys_;                          // keys read and not yet taken
  WindowSize window_;                             // as the backend last told it
  RowsInUse used_;                                // of the screen last shown
  bool usedKnown_ = true;         // used_ is that screen's (nothing shown yet: none)
  std::optional<int> endingRow_;  // the print row while the program ends
  bool ending_ = false;           // the break waits for its last key
  View view_;                     // where the screen stands in the window
  bool presented_ = false;        // the console has had a screen shown
  bool viewGiven_ = false;        // the output was given view_
  std::optional<Place> cursor_;   // the cursor as last shown, on the screen
  bool canShow_ = true;           // view_ fits: keys are read
  bool inputEnded_ = false;       // end of file, or a keyboard that is gone
  bool partialLine_ = false;      // literal input: bytes since the last newline
  bool terminating_ = false;      // key::kTerminate is queued or taken
  bool outputLost_ = false;       // the screen can no longer be written
  int outputErrorCode_ = 0;       // a write error to report, 0 for none
  std::string out_;               // what the current update writes, sent in one write
  // Room for a full screen's update, so that it grows at most rarely.
  static constexpr std::size_t kUpdateBytes = 2048;
  std::string published_;  // the restore bytes last handed to the backend
  bool closed_ = false;
};

}  // namespace terminal
