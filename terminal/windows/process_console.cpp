// SPDX-License-Identifier: MIT
#include "terminal/windows/process_console.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "terminal/output/console_cells.h"
#include "terminal/output/modes.h"
#include "terminal/restore_slot.h"

namespace terminal::process_console {

namespace {

// How long the control handler waits for the main thread to hand the
// console back before it does so itself.
constexpr DWORD kCloseWaitMs = 3000;

// Wine's console (8.0) in a Unix terminal keeps ECMA-48 output in a screen
// buffer of its own and passes it on to the terminal, but it counts the
// bytes of every control sequence as cells and breaks the line (CR LF) when
// they reach the buffer's width, in the middle of the screen. A buffer far
// wider than any update keeps it from breaking lines; what the program draws
// is unchanged.
constexpr SHORT kWineBufferWidth = 30000;

struct ProcessConsole {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  bool inputModeSet = false;  // the input mode was changed from inputMode
  DWORD inputMode = 0;
  bool haveOutput = false;     // the output fields hold what was found at the start
  bool outputModeSet = false;  // the output mode was changed from outputMode
  DWORD outputMode = 0;
  UINT inputCodePage = 0;
  UINT outputCodePage = 0;
  CONSOLE_CURSOR_INFO cursor{};
  WORD attributes = 0;
  bool widened = false;       // the screen buffer was widened for Wine (see kWineBufferWidth)
  COORD bufferSize{};         // its size before
  bool consoleApi = false;    // drawn through the console API, not ECMA-48
  bool tableSet = false;      // the colour table was set to the PC palette ...
  COLORREF colorTable[16]{};  // ... and this is the one found

  RestoreSlot<TerminalModes::kLongestRestore> restore;  // the bytes that hand the screen back
  std::atomic<bool> held{false};  // the console is ours: hand it back on the way out

  std::atomic<int> breaks{0};              // CTRL_BREAK_EVENT came
  std::atomic<ULONGLONG> breakAt{0};       // when the last of them came (GetTickCount64)
  std::atomic<int> ctrlCs{0};              // CTRL_C_EVENT came
  std::atomic<ULONGLONG> ctrlCAt{0};       // when the last of them came
  std::atomic<bool> closing{false};        // the console is closing, or the session ending
  HANDLE wake = nullptr;                   // set by the handler: a wait looks at the flags
  HANDLE closed = nullptr;                 // set once the main thread has handed the console back
  HANDLE mainThread = nullptr;             // whose blocking read the handler cancels
  std::atomic<bool> blockingReads{false};  // input is read with ReadFile, which may block
  LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
};

ProcessConsole gConsole;

bool sameRect(const SMALL_RECT& a, const SMALL_RECT& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

// Sets the screen buffer's colour table, leaving the window as it stands.
// Windows takes the window's right and bottom edges given to
// SetConsoleScreenBufferInfoEx as lying past the window, where
// GetConsoleScreenBufferInfoEx reports them inside it: passed back as read,
// the window would shrink by a cell each way. Wine takes them as read, and
// refuses a window one larger than its buffer. Whichever way the window
// went, it is put back where it stood.
bool setColorTable(HANDLE output, const COLORREF* table) {
  CONSOLE_SCREEN_BUFFER_INFOEX info{};
  info.cbSize = sizeof info;
  if (!GetConsoleScreenBufferInfoEx(output, &info)) return false;
  const SMALL_RECT window = info.srWindow;
  std::copy(table, table + 16, info.ColorTable);
  ++info.srWindow.Right;
  ++info.srWindow.Bottom;
  bool set = SetConsoleScreenBufferInfoEx(output, &info);
  if (!set) {
    info.srWindow = window;
    set = SetConsoleScreenBufferInfoEx(output, &info);
  }
  CONSOLE_SCREEN_BUFFER_INFO now{};
  if (set && GetConsoleScreenBufferInfo(output, &now) && !sameRect(now.srWindow, window)) {
    SetConsoleWindowInfo(output, TRUE, &window);
  }
  return set;
}

// The PC palette in the colour table; the table found is kept.
void setPcColors(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFOEX found{};
  found.cbSize = sizeof found;
  if (!GetConsoleScreenBufferInfoEx(output, &found)) return;
  std::copy(std::begin(found.ColorTable), std::end(found.ColorTable), gConsole.colorTable);
  const std::array<std::uint32_t, 16> pc = pcColorTable();
  COLORREF table[16];
  std::copy(pc.begin(), pc.end(), table);
  gConsole.tableSet = setColorTable(output, table);
}

// Widens Wine's buffer, unless it is wide already; the size it had is the
// one to put back.
void widenForWine(HANDLE output, COORD size) {
  if (size.X >= kWineBufferWidth) return;
  if (SetConsoleScreenBufferSize(output, COORD{kWineBufferWidth, size.Y})) {
    gConsole.bufferSize = size;
    gConsole.widened = true;
  }
}

// Puts back the modes, code pages, cursor and colours. Runs once, whichever
// way out comes first.
void handBackModes() {
  if (!gConsole.held.exchange(false)) return;
  if (gConsole.haveOutput) {
    if (gConsole.tableSet) setColorTable(gConsole.output, gConsole.colorTable);
    if (gConsole.outputModeSet) SetConsoleMode(gConsole.output, gConsole.outputMode);
    SetConsoleOutputCP(gConsole.outputCodePage);
    SetConsoleCP(gConsole.inputCodePage);
    SetConsoleCursorInfo(gConsole.output, &gConsole.cursor);
    SetConsoleTextAttribute(gConsole.output, gConsole.attributes);
    if (gConsole.widened) SetConsoleScreenBufferSize(gConsole.output, gConsole.bufferSize);
  }
  if (gConsole.inputModeSet) SetConsoleMode(gConsole.input, gConsole.inputMode);
}

// For the handler and the crash filter: the prepared bytes (ECMA-48), or
// the cursor on a line of its own below the window (the console API), then
// the modes.
void handBackNow() {
  if (!gConsole.held.load()) return;
  char restore[decltype(gConsole.restore)::kCapacity];
  const std::size_t length = gConsole.restore.read(restore);
  DWORD written = 0;
  if (length > 0)
    WriteFile(gConsole.output, restore, static_cast<DWORD>(length), &written, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (gConsole.consoleApi && GetConsoleScreenBufferInfo(gConsole.output, &info)) {
    SetConsoleCursorPosition(gConsole.output, COORD{info.srWindow.Left, info.srWindow.Bottom});
    WriteConsoleW(gConsole.output, L"\r\n", 2, &written, nullptr);
  }
  handBackModes();
}

void wakeMainThread() {
  if (gConsole.wake != nullptr) SetEvent(gConsole.wake);
  // Key events are waited for with the wake event; only a blocking ReadFile
  // needs its call cancelled. A console call cancelled midway would read
  // as the console gone.
  if (gConsole.mainThread != nullptr && gConsole.blockingReads) {
    CancelSynchronousIo(gConsole.mainThread);
  }
}

BOOL WINAPI onControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      // Windows raises it for a typed Ctrl-C only with processed input on,
      // which it is not here (unless the console refused the raw mode);
      // Wine in a Unix terminal raises it for every Ctrl-C: the terminal
      // keeps ISIG on and Wine turns the SIGINT into this event, with no
      // key event.
      gConsole.ctrlCAt = GetTickCount64();
      ++gConsole.ctrlCs;
      wakeMainThread();
      return TRUE;
    case CTRL_BREAK_EVENT:
      // Windows sends the key event (VK_CANCEL) too; Wine's console window
      // sends only the key (see BreakPresses).
      gConsole.breakAt = GetTickCount64();
      ++gConsole.breaks;
      wakeMainThread();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends when this returns: let the main thread hand the
      // console back and end, and do it here if it does not in time.
      gConsole.closing = true;
      wakeMainThread();
      if (gConsole.closed == nullptr ||
          WaitForSingleObject(gConsole.closed, kCloseWaitMs) != WAIT_OBJECT_0) {
        handBackNow();
      }
      return TRUE;
    default:
      return FALSE;
  }
}

LONG WINAPI onCrash(EXCEPTION_POINTERS* exception) {
  handBackNow();
  return gConsole.previousFilter != nullptr ? gConsole.previousFilter(exception)
                                            : EXCEPTION_CONTINUE_SEARCH;
}

// What handing back puts back that takeConsole() did not look at.
void keepOutput(HANDLE output) {
  gConsole.inputCodePage = GetConsoleCP();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(output, &info)) {
    gConsole.attributes = info.wAttributes;
    gConsole.bufferSize = info.dwSize;
  }
  if (!GetConsoleCursorInfo(output, &gConsole.cursor)) gConsole.cursor = {25, TRUE};
}

}  // namespace

void take(HANDLE input, HANDLE output, const FoundConsole& found) {
  gConsole.input = input;
  gConsole.output = output;
  gConsole.wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  gConsole.closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                  &gConsole.mainThread, 0, FALSE, DUPLICATE_SAME_ACCESS);

  gConsole.inputMode = found.inputMode;
  gConsole.inputModeSet = found.inputModeSet;
  if (found.outputIsConsole) {
    gConsole.haveOutput = true;
    gConsole.outputMode = found.outputMode;
    gConsole.outputModeSet = found.outputModeSet;
    gConsole.outputCodePage = found.outputCodePage;
    keepOutput(output);
    if (found.wineTerminal) widenForWine(output, gConsole.bufferSize);
    if (found.drawing == ConsoleDrawing::ConsoleApi) {
      setPcColors(output);
      gConsole.consoleApi = true;
    }
  }
  gConsole.blockingReads = !found.keyEvents;
  gConsole.held = found.outputIsConsole || found.keyEvents;
  SetConsoleCtrlHandler(onControlEvent, TRUE);
  gConsole.previousFilter = SetUnhandledExceptionFilter(onCrash);
}

void handBack() {
  withdrawRestore();
  handBackModes();
  if (gConsole.closed != nullptr) SetEvent(gConsole.closed);
}

void remove() {
  SetConsoleCtrlHandler(onControlEvent, FALSE);
  SetUnhandledExceptionFilter(gConsole.previousFilter);
  for (HANDLE* h : {&gConsole.wake, &gConsole.closed, &gConsole.mainThread}) {
    if (*h != nullptr) CloseHandle(*h);
    *h = nullptr;
  }
}

void publishRestore(std::string_view bytes) { gConsole.restore.publish(bytes); }

void withdrawRestore() { gConsole.restore.withdraw(); }

HANDLE wakeEvent() { return gConsole.wake; }

const std::atomic<bool>& closing() { return gConsole.closing; }

WORD attributes() { return gConsole.attributes; }

Events takeBreaks() {
  const ULONGLONG at = gConsole.breakAt;
  return {gConsole.breaks.exchange(0), at};
}

Events takeCtrlCs() {
  const ULONGLONG at = gConsole.ctrlCAt;
  return {gConsole.ctrlCs.exchange(0), at};
}

void bufferResized(COORD size) {
  if (gConsole.widened) widenForWine(gConsole.output, size);
}

}  // namespace terminal::process_console
