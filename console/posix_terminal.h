// The real terminal: termios, signals, reading and writing the file
// descriptors. Everything above it sees keys and a screen model; this is the
// only code that makes system calls.
#pragma once

#include <termios.h>

#include <deque>
#include <string>

#include "console/ecma48.h"
#include "console/key_decoder.h"
#include "console/terminal.h"

namespace console {

class PosixTerminal : public Terminal {
 public:
  // Takes over the terminal on these descriptors: raw keyboard mode when the
  // input is a terminal, and the signal handlers that hand it back.
  PosixTerminal(int input = 0, int output = 1);
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  void present(TextScreen& screen) override;
  void lineStarting(TextScreen& screen) override;
  bool keyQueued() override;
  Key peek() override;
  Key next() override;
  void discardKeys() override;
  void pause(int milliseconds) override;
  bool interactive() const override { return inputIsTerminal_; }
  int terminatingSignal() const override { return terminatingSignal_; }
  void close(TextScreen& screen) override;

 private:
  // Reads what has arrived (waiting up to timeoutMs, -1 for ever) and
  // decodes it into keys_; handles the signals that came meanwhile.
  void pump(int timeoutMs);
  void decodeInput(const char* bytes, long count);
  void handleSignals();
  void suspend();
  void terminalGone();
  void takeTerminal();
  void releaseTerminal(const TextScreen* screen);
  void checkSize();
  void repaint();
  void flush();

  int input_;                       // keyboard (or pipe/file) descriptor
  int output_;                      // screen descriptor
  bool inputIsTerminal_;            // raw keys and key decoding, or literal lines
  bool outputIsTerminal_;           // ECMA-48, or plain text
  bool utf8_;                       // the locale's character set is UTF-8
  bool haveModes_ = false;          // saved_ holds the modes found at the start
  termios saved_{};                 // the terminal's modes before we took it
  KeyDecoder decoder_;              // bytes to keys
  std::deque<Key> keys_;            // keys decoded and not yet taken
  bool inputEnded_ = false;         // end of file or a keyboard that is gone
  bool outputLost_ = false;         // the screen can no longer be written
  bool partialLine_ = false;        // literal input: bytes since the last newline
  int terminatingSignal_ = 0;       // the signal behind key::kTerminate
  Ecma48Renderer renderer_;         // the screen model to ECMA-48
  std::string out_;                 // what the current update writes, sent in one write
  TextScreen* screen_ = nullptr;    // the model last shown, for repaints
  bool tooSmall_ = false;           // the terminal is below 80 by 25: a message instead
  std::string lastDump_;            // plain output: the text of the screen last written
  bool closed_ = false;
};

}  // namespace console
