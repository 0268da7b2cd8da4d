// SPDX-License-Identifier: MIT
// The real terminal on Windows: the console's input and output modes, its
// key events, its control handler, reading and writing the standard
// handles. The rules of a run are the session's; this only waits, reads,
// writes and sets modes, and is the only code that calls the console API.
#pragma once

#include "terminal/input/windows_keys.h"
#include "terminal/session.h"
#include "terminal/windows/console_setup.h"

namespace terminal {

class WindowsBackend final : public Backend {
 public:
  // Takes over the console on these handles (HANDLE values; <windows.h>
  // stays out of this header): VT output where the console carries it out,
  // the console API's drawing where it does not, key events with Ctrl-C as
  // a key, and the handlers that hand the console back on every way out.
  // There is one per process: the console's state, the control handler
  // and the crash filter belong to the process (process_console.h).
  WindowsBackend(void* input, void* output);
  ~WindowsBackend() override;
  WindowsBackend(const WindowsBackend&) = delete;
  WindowsBackend& operator=(const WindowsBackend&) = delete;

  // How this console is driven: a screen and key events, or plain text and
  // lines.
  Profile profile() const;

  void wait(int timeoutMs, Watch watch, Session& session) override;
  void checkEvents(Session& session) override { handleControlEvents(session); }
  Written write(std::string_view bytes, int& error) override;
  void writeNow(std::string_view bytes) override;
  void discardInput() override;
  std::optional<Size> size() override;
  bool holding() const override { return true; }
  void handBack(std::optional<Place> cursor) override;
  void handBackNow() override;
  void publishRestore(std::string_view bytes) override;
  std::int64_t nowMs() override;
  ExitStatus terminationExit() const override;
  std::string errorText(int error) const override;
  std::unique_ptr<ScreenOutput> screenOutput(const Profile& profile) override;

 private:
  void readKeyEvents(Session& session);
  void readBytes(bool wait, Session& session);
  bool bytesWaiting();
  void handleControlEvents(Session& session);

  void* input_;                    // keyboard (or pipe/file) handle
  void* output_;                   // screen handle
  FoundConsole found_;             // how the console was taken at the start
  WinKeyEvents keys_;              // key events to keys
  BreakPresses ctrlCPresses_;      // one break for a Ctrl-C that came both as key and event
  BreakPresses ctrlBreakPresses_;  // ... and for a Ctrl-Break
};

}  // namespace terminal
