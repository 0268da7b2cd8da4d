// SPDX-License-Identifier: MIT
// Where the screen model is shown and where keys come from. The console talks
// to the terminal only through this; tests put an in-memory one in its place.
#pragma once

#include "console/exit_status.h"
#include "console/keys.h"
#include "console/text_screen.h"

namespace console {

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Shows the screen as it stands, everything that changed in one write.
  // `changes` are those the screen logged since the last call (taken with
  // TextScreen::takeChanges). The console calls this when it is about to
  // wait for a key and none is queued, and when next() asked for a repaint.
  virtual void present(const TextScreen& screen, const TextScreen::Changes& changes) = 0;

  // A line editor is about to start reading one line (after its prompt).
  // Output that is not a terminal writes the screen out as text here.
  virtual void lineStarting(const TextScreen& screen) = 0;

  // True when a key is queued and next() will not wait.
  virtual bool keyQueued() = 0;
  // The next key without taking it, waiting for one if none is queued.
  virtual Key peek() = 0;
  // Takes the next key, waiting for one if none is queued. key::kRepaint
  // asks for the screen to be shown again (the terminal lost it);
  // key::kEndOfInput and key::kTerminate end the input.
  virtual Key next() = 0;
  // Drops every key typed so far.
  virtual void discardKeys() = 0;
  // Waits this long, keys queueing meanwhile.
  virtual void pause(int milliseconds) = 0;
  // The program is ending: the break's lines stand above the print position
  // and the next key ends it. From now on the print row, and what fits above
  // it, are all the terminal must show.
  virtual void ending() = 0;

  // True when keys come from a keyboard; false for a pipe or a file, whose
  // lines arrive as literal characters each ended by Enter.
  virtual bool interactive() const = 0;

  // How the program ends after key::kTerminate: the platform's own status
  // for a program ended from outside.
  virtual ExitStatus terminationExit() const = 0;

  // Shows the screen's last state with the cursor at the print position, and
  // hands the terminal back as it was found.
  virtual void close(const TextScreen& screen, const TextScreen::Changes& changes) = 0;
};

}  // namespace console
