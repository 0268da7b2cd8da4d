// The real terminal on Windows: the console's input and output modes, its
// key events, its control handler, reading and writing the standard
// handles. Everything above it sees keys and a screen model, as on POSIX;
// this is the only code that calls the console API.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "terminal/input/windows_keys.h"
#include "terminal/output/screen_output.h"
#include "terminal/system_terminal.h"

namespace console {

class WindowsTerminal final : public SystemTerminal {
 public:
  // Takes over the console on these handles (HANDLE values; <windows.h>
  // stays out of this header): VT output, key events with Ctrl-C as a key,
  // and the handlers that hand the console back on every way out. There is
  // one per process: the control handler belongs to the process.
  WindowsTerminal(void* input, void* output);
  ~WindowsTerminal() override;
  WindowsTerminal(const WindowsTerminal&) = delete;
  WindowsTerminal& operator=(const WindowsTerminal&) = delete;

  void present(const TextScreen& screen, const TextScreen::Changes& changes) override;
  void lineStarting(const TextScreen& screen) override;
  bool keyQueued() override;
  Key peek() override;
  Key next() override;
  void discardKeys() override;
  void pause(int milliseconds) override;
  bool interactive() const override { return keyEvents_; }
  ExitStatus terminationExit() const override;
  void close(const TextScreen& screen, const TextScreen::Changes& changes) override;
  std::string outputError() const override;

 private:
  // Waits up to timeoutMs (-1: until something happens) for input or a
  // control event, and turns what came into keys_.
  void pump(int timeoutMs);
  void readKeyEvents();
  void readBytes(bool wait);
  bool bytesWaiting();
  void handleControlEvents();
  void checkSize();
  void prepareRestore();
  void flush();
  void inputLost();
  void handBack();

  void* input_;                 // keyboard (or pipe/file) handle
  void* output_;                // screen handle
  bool consoleInput_ = false;   // input_ is a console: key events can be read
  bool consoleOutput_ = false;  // output_ is a console that takes ECMA-48
  bool keyEvents_ = false;      // keys from key events, or literal lines from bytes
  bool inputIsPipe_ = false;    // bytes waiting can be counted (PeekNamedPipe)
  bool holding_ = false;        // the console's modes are ours now
  bool canShow_ = true;         // the window is at least 80 by 25
  int windowRows_ = 0;          // the window's size at the start; 0 when unknown
  int windowColumns_ = 0;
  std::deque<Key> keys_;               // keys read and not yet taken
  CtrlCPresses ctrlCPresses_;          // one break for a Ctrl-C that came both as key and event
  bool inputEnded_ = false;            // end of file or a console that is gone
  bool partialLine_ = false;           // literal input: bytes since the last newline
  bool outputLost_ = false;            // the screen can no longer be written
  unsigned long outputErrorCode_ = 0;  // a write error to report, 0 for none
  bool terminating_ = false;           // the console is closing: the program ends
  std::unique_ptr<ScreenOutput> screenOutput_;  // ECMA-48 or plain text
  std::string out_;                             // what the current update writes, sent in one write
  std::string restore_;                         // the restore sequence last handed to the handlers
  bool closed_ = false;
};

}  // namespace console
