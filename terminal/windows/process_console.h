// SPDX-License-Identifier: MIT
// The console as the process holds it: what is put back on every way out,
// the control handler and the crash filter. The control handler runs on a
// thread of its own (the process ends when it returns from a close, logoff
// or shutdown), and the crash filter wherever the crash happened, so what
// they need is prepared here in advance and they touch nothing else.
// There is one per process.
#pragma once

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string_view>

#include "terminal/windows/console_setup.h"

namespace terminal::process_console {

// What a program ended by the console's closing reports, as Windows does.
constexpr DWORD kControlExitCode = 0xC000013A;  // STATUS_CONTROL_C_EXIT

// Holds the console that takeConsole() took: keeps what handing back puts
// back (the modes and the code page as found, the input code page, the
// cursor's visibility and size, the text attributes, the colour table),
// sets the colour table to the PC palette for the console API's drawing,
// widens Wine's buffer, and installs the control handler and the crash
// filter.
void take(HANDLE input, HANDLE output, const FoundConsole& found);
// Puts back everything take() changed, once, whichever way out comes first
// (the control handler and the crash filter do it too), and lets a control
// handler that waits for it return.
void handBack();
// Takes the control handler and the crash filter out again.
void remove();

// The bytes that hand the screen back, for the handler and the filter: at
// most TerminalModes::kLongestRestore of them.
void publishRestore(std::string_view bytes);
void withdrawRestore();

// --- The main thread's side -------------------------------------------------
// Set when the handler has something for the main thread; reset by it.
HANDLE wakeEvent();
// Set once the console is closing, or the session ending.
const std::atomic<bool>& closing();
// The text attributes found at the start.
WORD attributes();
// The control events of one kind that came since last taken, and when the
// last of them came (GetTickCount64).
struct Events {
  int count;
  ULONGLONG at;
};
Events takeBreaks();  // CTRL_BREAK_EVENT
Events takeCtrlCs();  // CTRL_C_EVENT
// The screen buffer has this size now: Wine made a buffer that was widened
// as wide as its terminal again, and it is widened again.
void bufferResized(COORD size);

}  // namespace terminal::process_console
