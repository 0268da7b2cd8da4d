// SPDX-License-Identifier: MIT
#include "terminal/session.h"

#include <algorithm>

#include "terminal/input/literal_lines.h"

namespace terminal {

namespace {

std::unique_ptr<ScreenOutput> outputFor(const Profile& profile, Backend& backend) {
  if (std::unique_ptr<ScreenOutput> own = backend.screenOutput(profile)) return own;
  if (profile.screen) return std::make_unique<Ecma48Output>(profile);
  return std::make_unique<PlainTextOutput>(profile.charset);
}

}  // namespace

Session::Session(const Profile& profile, std::unique_ptr<Backend> backend)
    : profile_(profile),
      backend_(std::move(backend)),
      output_(outputFor(profile, *backend_)),
      decoder_(profile.charset, profile.ctrlArrowsInSs3()) {
  decoder_.awaitCursorStyle(profile.askCursorStyle);
  out_.reserve(kUpdateBytes);
  if (!backend_->holding()) return;  // shown once the terminal is the program's
  publishRestore();
  checkSize();
}

Session::~Session() {
  if (!closed_ && backend_->holding()) {
    output_->suspend(shownCursor(), out_);
    flush();
    backend_->handBack(std::nullopt);
  }
}

// ----------------------------------------------------------------------------
// Output

void Session::present(const TextScreen& screen, const TextScreen::Changes& changes) {
  presented_ = true;
  if (!backend_->holding()) {
    // Stopped or in the background: the screen is shown whole once the
    // terminal is the program's again.
    output_->invalidate();
    return;
  }
  noteRowsInUse(screen);
  updateView();
  output_->present(screen, changes, out_);
  if (screen.cursorVisible()) cursor_ = Place{screen.cursorRow(), screen.cursorColumn()};
  flush();
  publishRestore();
  if (!answerDeadline_) answerDeadline_ = backend_->nowMs() + kAnswerWaitMs;
}

void Session::lineStarting(const TextScreen& screen) {
  output_->lineStarting(screen, out_);
  flush();
}

// The screen cannot be written any more: nothing typed can be shown, so the
// program ends as at the end of its input. A reader that went away, or a
// console the output can no longer draw on, is just that; any other error (a
// full disk, a file too large) is reported when the program ends.
void Session::flush() {
  if (!outputLost_ && output_->lost()) {
    outputLost_ = true;
    inputLost();
  }
  if (!outputLost_ && !out_.empty()) {
    int error = 0;
    const Backend::Written written = backend_->write(out_, error);
    if (written != Backend::Written::All) {
      if (written == Backend::Written::Failed) outputErrorCode_ = error;
      outputLost_ = true;
      inputLost();
    }
  }
  out_.clear();
}

// The restore bytes change only with what the terminal reported and with
// its modes, so they are handed over only when they differ.
void Session::publishRestore() {
  if (!backend_->holding()) return;
  std::string restore = output_->restoreBytes();
  if (restore == published_) return;
  backend_->publishRestore(restore);
  published_ = std::move(restore);
}

// A size the backend cannot tell, or one with no rows or no columns, is
// taken for 80 by 25.
void Session::checkSize() {
  const std::optional<Backend::Size> size = backend_->size();
  window_ = size && size->rows > 0 && size->columns > 0 ? *size : WindowSize{};
  if (smallWindow() && !usedKnown_) {
    // The view waits for the screen's next present, which goes ahead of the
    // keys (resized()).
    canShow_ = !output_->placesScreen();
    return;
  }
  updateView();
  flush();
}

bool Session::smallWindow() const {
  return window_.rows < TextScreen::kRows || window_.columns < TextScreen::kColumns;
}

// The rows in use decide the view only in a window smaller than the screen:
// elsewhere they are not looked for, and a window that shrinks asks for the
// screen again before it shows anything.
void Session::noteRowsInUse(const TextScreen& screen) {
  usedKnown_ = smallWindow();
  if (usedKnown_) used_ = rowsInUse(screen);
  if (ending_) endingRow_ = screen.row();
}

// While the screen cannot be shown, keys wait; a termination goes ahead of
// them, and so does the repaint that tells whether it can.
bool Session::passesGate(Key k) const {
  return k == key::kTerminate || (k == key::kRepaint && smallWindow() && !usedKnown_);
}

void Session::updateView() {
  const View view = viewFor(window_, used_, endingRow_, view_.top);
  canShow_ = view.fits || !output_->placesScreen();
  if (viewGiven_ && view == view_) return;
  view_ = view;
  viewGiven_ = true;
  output_->setView(view, out_);
}

// Where the cursor was last shown, in the window.
Place Session::shownCursor() const {
  const Place cursor = cursor_.value_or(Place{TextScreen::kRows, 1});
  return handBackPlace(view_, cursor.row, cursor.column, false);
}

void Session::close(const TextScreen& screen, const TextScreen::Changes& changes) {
  if (closed_) return;
  closed_ = true;
  // A stopped or background program that is told to end goes quietly: the
  // terminal was handed back when it stopped, or never taken.
  if (!backend_->holding()) return;
  noteRowsInUse(screen);
  updateView();
  const Place cursor = handBackPlace(view_, screen.row(), screen.column(), true);
  if (terminating_) {
    // Best effort, and at once: the modes first, then what the terminal
    // takes without waiting.
    backend_->handBackNow();
    published_.clear();
    output_->close(screen, changes, cursor, out_);
    if (!outputLost_) backend_->writeNow(out_);
    out_.clear();
    return;
  }
  output_->close(screen, changes, cursor, out_);
  flush();
  backend_->handBack(outputLost_ ? std::nullopt : std::optional<Place>(cursor));
  published_.clear();
}

std::string Session::outputError() const {
  return outputErrorCode_ == 0 ? std::string() : backend_->errorText(outputErrorCode_);
}

// ----------------------------------------------------------------------------
// What the backend reports

void Session::bytesRead(std::string_view bytes) {
  if (inputEnded_) return;  // read with the event that ended the input
  if (!profile_.rawInput) {
    literalLineKeys(bytes, partialLine_, [this](Key k) { keys_.push_back(k); });
    return;
  }
  answerWait();
  decoder_.feed(bytes);
  decoded();
  sequenceDeadline_.reset();
  // The terminal's answer to the cursor-style request changes what hands it
  // back, the last-resort paths' copy included.
  if (std::optional<int> style = decoder_.reportedCursorStyle()) {
    output_->cursorStyleReported(*style);
    publishRestore();
  }
}

namespace {

// The key with Ctrl, for the cursor keys whose bytes on the Linux console are
// the same with Ctrl and without.
std::optional<Key> withCtrl(Key k) {
  switch (k) {
    case key::kLeft:
      return key::kCtrlLeft;
    case key::kRight:
      return key::kCtrlRight;
    case key::kHome:
      return key::kCtrlHome;
    case key::kEnd:
      return key::kCtrlEnd;
    case key::kPgUp:
      return key::kCtrlPgUp;
    case key::kPgDn:
      return key::kCtrlPgDn;
    default:
      return std::nullopt;
  }
}

}  // namespace

// The keys decoded so far. Where the keyboard tells its shift state, it is
// asked once for the cursor keys of one read: the key is still held then.
void Session::decoded() {
  std::optional<bool> ctrl;
  while (std::optional<Key> k = decoder_.next()) {
    if (profile_.askShiftState) {
      if (std::optional<Key> ctrlKey = withCtrl(*k)) {
        if (!ctrl) ctrl = backend_->ctrlHeld();
        if (*ctrl) k = ctrlKey;
      }
    }
    keys_.push_back(*k);
  }
}

void Session::keyRead(Key k) {
  if (!inputEnded_) keys_.push_back(k);
}

void Session::inputEnded() {
  if (partialLine_) keys_.push_back(key::kEnter);
  partialLine_ = false;
  inputEnded_ = true;
}

void Session::inputLost() {
  inputEnded_ = true;
  partialLine_ = false;
  std::erase_if(keys_, [](Key k) { return k != key::kTerminate; });
  // A sequence held for its rest goes too: it would be a key when its wait ran out.
  decoder_.clear();
  sequenceDeadline_.reset();
}

void Session::breakRequested() { keys_.push_back(key::kBreak); }

// A termination wins over everything queued.
void Session::terminationRequested() {
  if (terminating_) return;
  terminating_ = true;
  keys_.push_front(key::kTerminate);
}

// The terminal may have lost what it showed: it is shown whole again.
void Session::resized() {
  if (terminating_ || !backend_->holding()) return;
  viewGiven_ = false;  // the message too, where it stands, is shown again
  checkSize();
  if (!presented_) return;  // nothing was shown yet to show again
  output_->invalidate();
  if (!canShow_ && !usedKnown_) {
    if (keys_.empty() || keys_.front() != key::kRepaint) keys_.push_front(key::kRepaint);
  } else if (keys_.empty()) {
    keys_.push_back(key::kRepaint);
  }
}

void Session::handingBack() {
  output_->suspend(shownCursor(), out_);
  flush();
  published_.clear();
}

// Whoever had the terminal meanwhile may have changed its modes and what it
// shows, whether the program handed it back (a stop it was told of) or not
// (SIGSTOP): the modes are set again with the next screen, shown whole.
void Session::takenBack() {
  std::string dropped;  // the terminal is not handed back now
  output_->suspend(shownCursor(), dropped);
  published_.clear();
  publishRestore();
  resized();
}

// ----------------------------------------------------------------------------
// Keys

// While the terminal is too small, or not the program's, its keys stay in
// the terminal, in order; a terminal that goes away meanwhile still ends
// the input.
void Session::pump(int timeoutMs) {
  Backend::Watch watch;
  const bool holding = backend_->holding();
  watch.keys = !inputEnded_ && canShow_ && (holding || !profile_.rawInput);
  watch.hangup = !watch.keys && !inputEnded_ && profile_.rawInput && holding;
  backend_->wait(timeoutMs, watch, *this);
}

bool Session::keyQueued() {
  backend_->checkEvents(*this);
  if (keys_.empty() && !inputEnded_) pump(0);
  if (!canShow_) return !keys_.empty() && passesGate(keys_.front());
  return !keys_.empty() || inputEnded_;
}

Key Session::peek() {
  // While the terminal is too small keys wait, in order, until it grows;
  // only a termination goes ahead.
  while (keys_.empty() || (!canShow_ && !passesGate(keys_.front()))) {
    if (keys_.empty() && inputEnded_) return key::kEndOfInput;
    int wait = -1;
    answerWait();
    if (canShow_ && backend_->holding() && decoder_.waitingForMore()) {
      const std::int64_t now = backend_->nowMs();
      if (!sequenceDeadline_) sequenceDeadline_ = now + sequenceWaitMs();
      wait = static_cast<int>(std::max<std::int64_t>(*sequenceDeadline_ - now, 0));
      if (wait == 0) {
        decoder_.timeout();
        decoded();
        sequenceDeadline_.reset();
        continue;
      }
    }
    pump(wait);
  }
  return keys_.front();
}

// Once its time is over the cursor-style answer is awaited no more.
void Session::answerWait() {
  if (decoder_.awaitingCursorStyle() && answerDeadline_ && backend_->nowMs() >= *answerDeadline_) {
    decoder_.awaitCursorStyle(false);
  }
}

int Session::sequenceWaitMs() const {
  if (decoder_.waitingForCharacter()) return kCharacterWaitMs;
  switch (decoder_.waitingForString()) {
    case KeyDecoder::StringWait::Begun:
      return kStringWaitMs;
    case KeyDecoder::StringWait::Introducer:
      // ESC P may begin the answer to the cursor-style request, while it
      // is awaited.
      return decoder_.awaitingCursorStyle() ? kStringWaitMs : kEscWaitMs;
    case KeyDecoder::StringWait::None:
      break;
  }
  return kEscWaitMs;
}

Key Session::next() {
  Key k = peek();
  if (!keys_.empty()) keys_.pop_front();
  return k;
}

void Session::discardKeys() {
  std::erase_if(keys_, [](Key k) { return k != key::kTerminate && k != key::kRepaint; });
  decoder_.clear();
  sequenceDeadline_.reset();
  backend_->discardInput();
}

// A fixed deadline: events that come meanwhile (a resize) are acted on and
// the wait goes on; a termination ends it. Keys typed meanwhile stay where
// they are.
void Session::pause(int milliseconds) {
  const std::int64_t deadline = backend_->nowMs() + milliseconds;
  for (std::int64_t left = milliseconds; left > 0 && !terminating_;
       left = deadline - backend_->nowMs()) {
    backend_->wait(static_cast<int>(left), Backend::Watch{}, *this);
  }
}

}  // namespace terminal
