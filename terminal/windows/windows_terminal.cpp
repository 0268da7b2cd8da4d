// The Windows console, driven as an ECMA-48 terminal.
//
// Output: ENABLE_VIRTUAL_TERMINAL_PROCESSING on the screen buffer, and the
// renderer's ECMA-48 stream with the glyphs as UTF-8 (the output code page
// set to 65001 while the program runs). UTF-8 rather than code page 437
// itself, because under VT processing the console takes bytes 1 to 31 and
// 127 as control functions whatever the code page, so the glyphs of those
// codes (the smiley, the arrows, the house) could not be shown as code page
// 437 bytes; as UTF-8 every one of the 256 glyphs is an ordinary character,
// and the stream is byte for byte the one a POSIX terminal gets, which the
// renderer's tests already check.
//
// Input: ReadConsoleInputW key events with processed input, line input and
// echo off, so that Ctrl-C arrives as a key (code 3); window-size events on
// for the too-small message and the repaint. Ctrl-Break always goes to the
// control handler, which is where the break is taken from; so does a
// CTRL_C_EVENT, which on Windows comes only from another program on the
// console (GenerateConsoleCtrlEvent) and under Wine for every Ctrl-C (see
// CtrlCPresses for the press that comes both ways). Keys typed ahead
// are whatever events the console holds: all of them are read at once, so
// the line editor sees them queued and enters them in groups.
//
// Handing back: the input and output modes, both code pages, the cursor's
// visibility and size and the text attributes found at the start are put
// back on every way out: Q, the break, end of input, the console closing
// (CTRL_CLOSE_EVENT, logoff, shutdown: the control handler runs on a thread
// of its own and the process ends when it returns), and a crash (an
// unhandled-exception filter). The last two use state prepared in advance.
//
// A standard input or output that is not a console (a pipe, a file) works
// as on POSIX: input lines are typed lines, output gets plain-text screens.

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "terminal/windows/windows_terminal.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "terminal/input/literal_lines.h"
#include "terminal/input/windows_keys.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#ifndef DISABLE_NEWLINE_AUTO_RETURN
#define DISABLE_NEWLINE_AUTO_RETURN 0x0008
#endif
#ifndef ENABLE_VIRTUAL_TERMINAL_INPUT
#define ENABLE_VIRTUAL_TERMINAL_INPUT 0x0200
#endif

namespace console {

// The key mapping keeps its own copy of the Win32 values, to build on every
// platform; they must be the real ones.
static_assert(win::kRightAltPressed == RIGHT_ALT_PRESSED &&
              win::kLeftAltPressed == LEFT_ALT_PRESSED);
static_assert(win::kRightCtrlPressed == RIGHT_CTRL_PRESSED &&
              win::kLeftCtrlPressed == LEFT_CTRL_PRESSED);
static_assert(win::kShiftPressed == SHIFT_PRESSED && win::kNumLockOn == NUMLOCK_ON);
static_assert(win::kScrollLockOn == SCROLLLOCK_ON && win::kCapsLockOn == CAPSLOCK_ON);
static_assert(win::kEnhancedKey == ENHANCED_KEY);
static_assert(win::kVkCancel == VK_CANCEL && win::kVkBack == VK_BACK && win::kVkTab == VK_TAB);
static_assert(win::kVkClear == VK_CLEAR && win::kVkReturn == VK_RETURN &&
              win::kVkShift == VK_SHIFT);
static_assert(win::kVkControl == VK_CONTROL && win::kVkMenu == VK_MENU &&
              win::kVkPause == VK_PAUSE);
static_assert(win::kVkCapital == VK_CAPITAL && win::kVkEscape == VK_ESCAPE &&
              win::kVkSpace == VK_SPACE);
static_assert(win::kVkPrior == VK_PRIOR && win::kVkNext == VK_NEXT && win::kVkEnd == VK_END);
static_assert(win::kVkHome == VK_HOME && win::kVkLeft == VK_LEFT && win::kVkUp == VK_UP);
static_assert(win::kVkRight == VK_RIGHT && win::kVkDown == VK_DOWN &&
              win::kVkSnapshot == VK_SNAPSHOT);
static_assert(win::kVkInsert == VK_INSERT && win::kVkDelete == VK_DELETE &&
              win::kVkLWin == VK_LWIN);
static_assert(win::kVkRWin == VK_RWIN && win::kVkApps == VK_APPS && win::kVkNumpad0 == VK_NUMPAD0);
static_assert(win::kVkMultiply == VK_MULTIPLY && win::kVkAdd == VK_ADD &&
              win::kVkSubtract == VK_SUBTRACT);
static_assert(win::kVkDecimal == VK_DECIMAL && win::kVkDivide == VK_DIVIDE && win::kVkF1 == VK_F1);
static_assert(win::kVkF12 == VK_F12 && win::kVkF24 == VK_F24 && win::kVkNumLock == VK_NUMLOCK);
static_assert(win::kVkScroll == VK_SCROLL && win::kVkLShift == VK_LSHIFT &&
              win::kVkRMenu == VK_RMENU);
static_assert(win::kVkOem1 == VK_OEM_1 && win::kVkOem102 == VK_OEM_102 &&
              win::kVkPacket == VK_PACKET);

namespace {

// What a program ended by the console's closing reports, as Windows does.
constexpr DWORD kControlExitCode = 0xC000013A;  // STATUS_CONTROL_C_EXIT
// How long the control handler waits for the main thread to hand the
// console back before it does so itself.
constexpr DWORD kCloseWaitMs = 3000;

// ----------------------------------------------------------------------------
// The process's console state
//
// The control handler runs on a thread of its own, and the crash filter
// wherever the crash happened, so what they need is prepared here in
// advance and they touch nothing else.

struct ProcessConsole {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  bool haveInputMode = false;  // inputMode holds the mode found at the start
  DWORD inputMode = 0;
  bool haveOutput = false;  // the output fields hold what was found at the start
  DWORD outputMode = 0;
  UINT inputCodePage = 0;
  UINT outputCodePage = 0;
  CONSOLE_CURSOR_INFO cursor{};
  WORD attributes = 0;
  bool widened = false;  // the screen buffer was widened for Wine (see takeOutput)
  COORD bufferSize{};    // its size before

  char restore[256];  // the sequence that hands the screen back
  std::atomic<int> restoreLength{0};
  std::atomic<bool> held{false};  // the console is ours: hand it back on the way out

  std::atomic<int> breaks{0};              // Ctrl-Break came
  std::atomic<int> ctrlCs{0};              // CTRL_C_EVENT came
  std::atomic<ULONGLONG> ctrlCAt{0};       // when the last of them came (GetTickCount64)
  std::atomic<bool> closing{false};        // the console is closing, or the session ending
  HANDLE wake = nullptr;                   // set by the handler: a wait looks at the flags
  HANDLE closed = nullptr;                 // set once the main thread has handed the console back
  HANDLE mainThread = nullptr;             // whose blocking read the handler cancels
  std::atomic<bool> blockingReads{false};  // input is read with ReadFile, which may block
  LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
};

ProcessConsole gConsole;

// Puts back the modes, code pages, cursor and colours. Runs once, whichever
// way out comes first.
void restoreModes() {
  if (!gConsole.held.exchange(false)) return;
  if (gConsole.haveOutput) {
    SetConsoleMode(gConsole.output, gConsole.outputMode);
    SetConsoleOutputCP(gConsole.outputCodePage);
    SetConsoleCP(gConsole.inputCodePage);
    SetConsoleCursorInfo(gConsole.output, &gConsole.cursor);
    SetConsoleTextAttribute(gConsole.output, gConsole.attributes);
    if (gConsole.widened) SetConsoleScreenBufferSize(gConsole.output, gConsole.bufferSize);
  }
  if (gConsole.haveInputMode) SetConsoleMode(gConsole.input, gConsole.inputMode);
}

// For the handler and the crash filter: the prepared sequence, then the modes.
void handBackNow() {
  if (!gConsole.held.load()) return;
  int length = gConsole.restoreLength.load();
  if (length > 0) {
    DWORD written = 0;
    WriteFile(gConsole.output, gConsole.restore, static_cast<DWORD>(length), &written, nullptr);
  }
  restoreModes();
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
      // which it is not here; Wine in a Unix terminal raises it for every
      // Ctrl-C: the terminal keeps ISIG on and Wine turns the SIGINT into
      // this event, with no key event.
      gConsole.ctrlCAt = GetTickCount64();
      ++gConsole.ctrlCs;
      wakeMainThread();
      return TRUE;
    case CTRL_BREAK_EVENT:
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

// Wine's console (8.0) keeps ECMA-48 output in a screen buffer of its own
// and passes it on to the Unix terminal, but it counts the bytes of every
// control sequence as cells and breaks the line (CR LF) when they reach the
// buffer's width, in the middle of the screen. A buffer far wider than any
// update keeps it from breaking lines; what the program draws is unchanged.
bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
constexpr SHORT kWineBufferWidth = 30000;

LONG WINAPI onCrash(EXCEPTION_POINTERS* exception) {
  handBackNow();
  return gConsole.previousFilter != nullptr ? gConsole.previousFilter(exception)
                                            : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

// ----------------------------------------------------------------------------
// Taking the console and handing it back

WindowsTerminal::WindowsTerminal(void* input, void* output) : input_(input), output_(output) {
  DWORD inputMode = 0;
  DWORD outputMode = 0;
  consoleInput_ = GetConsoleMode(input_, &inputMode) != 0;
  const bool outputIsConsole = GetConsoleMode(output_, &outputMode) != 0;
  inputIsPipe_ = !consoleInput_ && GetFileType(input_) == FILE_TYPE_PIPE;

  gConsole.input = input_;
  gConsole.output = output_;
  gConsole.wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  gConsole.closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                  &gConsole.mainThread, 0, FALSE, DUPLICATE_SAME_ACCESS);

  if (outputIsConsole) {
    gConsole.outputMode = outputMode;
    gConsole.inputCodePage = GetConsoleCP();
    gConsole.outputCodePage = GetConsoleOutputCP();
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(output_, &info)) {
      gConsole.attributes = info.wAttributes;
      gConsole.bufferSize = info.dwSize;
      windowRows_ = info.srWindow.Bottom - info.srWindow.Top + 1;
      windowColumns_ = info.srWindow.Right - info.srWindow.Left + 1;
    }
    if (!GetConsoleCursorInfo(output_, &gConsole.cursor)) gConsole.cursor = {25, TRUE};
    gConsole.haveOutput = true;
    // Windows 10 from 1607 on; the delayed wrap at the last column is xterm's.
    consoleOutput_ = SetConsoleMode(output_, outputMode | ENABLE_PROCESSED_OUTPUT |
                                                 ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                                 DISABLE_NEWLINE_AUTO_RETURN) ||
                     SetConsoleMode(output_, outputMode | ENABLE_PROCESSED_OUTPUT |
                                                 ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
  // A console that cannot take ECMA-48 gets plain text and is read a line at
  // a time, as a terminal without cursor addressing is on POSIX.
  keyEvents_ = consoleInput_ && (!outputIsConsole || consoleOutput_);
  if (consoleOutput_ && underWine() && windowRows_ > 0) {
    gConsole.widened = SetConsoleScreenBufferSize(
        output_, COORD{std::max(kWineBufferWidth, gConsole.bufferSize.X), gConsole.bufferSize.Y});
  }
  if (consoleOutput_) {
    // Direct colour: the console's 16 are its colour scheme's (Windows 10's
    // Campbell blue is (0,55,218)), while 24-bit SGR, which conhost and
    // Windows Terminal take since Windows 10 1703 (and Wine 8 too), shows
    // the PC's own.
    screenOutput_ = std::make_unique<TerminalOutput>(
        Ecma48Renderer::Options{.utf8 = true, .colours = ColourMode::Direct});
    SetConsoleOutputCP(CP_UTF8);
  } else {
    screenOutput_ = std::make_unique<PlainTextOutput>(true);
  }
  if (keyEvents_) {
    gConsole.inputMode = inputMode;
    gConsole.haveInputMode = true;
    DWORD raw = (inputMode | ENABLE_WINDOW_INPUT) &
                ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                    ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
    SetConsoleMode(input_, raw);
  }
  gConsole.blockingReads = !keyEvents_;
  holding_ = outputIsConsole || keyEvents_;
  gConsole.held = holding_;
  SetConsoleCtrlHandler(onControlEvent, TRUE);
  gConsole.previousFilter = SetUnhandledExceptionFilter(onCrash);
  checkSize();
  prepareRestore();
}

WindowsTerminal::~WindowsTerminal() {
  if (!closed_ && holding_) {
    screenOutput_->suspend(out_);
    flush();
    handBack();
  }
  SetConsoleCtrlHandler(onControlEvent, FALSE);
  SetUnhandledExceptionFilter(gConsole.previousFilter);
  gConsole.restoreLength = 0;
  for (HANDLE* h : {&gConsole.wake, &gConsole.closed, &gConsole.mainThread}) {
    if (*h != nullptr) CloseHandle(*h);
    *h = nullptr;
  }
}

void WindowsTerminal::handBack() {
  gConsole.restoreLength = 0;
  restoreModes();
  holding_ = false;
  if (gConsole.closed != nullptr) SetEvent(gConsole.closed);
}

// The restore sequence changes only with what the console reported, so it is
// copied only when it differs; the length is zero while it is being copied.
void WindowsTerminal::prepareRestore() {
  std::string restore = screenOutput_->restoreSequence();
  if (!holding_ || restore == restore_) return;
  gConsole.restoreLength = 0;
  std::size_t length = std::min(restore.size(), sizeof gConsole.restore);
  std::memcpy(gConsole.restore, restore.data(), length);
  gConsole.restoreLength = static_cast<int>(length);
  restore_ = std::move(restore);
}

void WindowsTerminal::close(const TextScreen& screen, const TextScreen::Changes& changes) {
  if (closed_) return;
  closed_ = true;
  screenOutput_->close(screen, changes, out_);
  flush();
  if (consoleOutput_ && !outputLost_) {
    // The console's own cursor to where the ECMA-48 output left the
    // terminal's: the same place on Windows; Wine counts the bytes of the
    // control sequences as cells, and puts its cursor back on the terminal
    // once the modes change.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(output_, &info)) {
      SetConsoleCursorPosition(
          output_, COORD{static_cast<SHORT>(std::min(screen.column(), TextScreen::kColumns) - 1),
                         static_cast<SHORT>(info.srWindow.Top + screen.row() - 1)});
    }
  }
  if (holding_) handBack();
}

ExitStatus WindowsTerminal::terminationExit() const {
  return {static_cast<int>(kControlExitCode), 0};
}

std::string WindowsTerminal::outputError() const {
  if (outputErrorCode_ == 0) return {};
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           outputErrorCode_, 0, text, sizeof text, nullptr);
  std::string message(text, n);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '.' || message.back() == ' ')) {
    message.pop_back();
  }
  if (message.empty()) message = "error " + std::to_string(outputErrorCode_);
  return message;
}

// ----------------------------------------------------------------------------
// Output

void WindowsTerminal::flush() {
  if (outputLost_ || out_.empty() || gConsole.closing) {
    out_.clear();
    return;
  }
  const char* data = out_.data();
  std::size_t left = out_.size();
  while (left > 0) {
    DWORD written = 0;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1 << 20));
    if (WriteFile(output_, data, chunk, &written, nullptr) && written > 0) {
      data += written;
      left -= written;
      continue;
    }
    DWORD error = GetLastError();
    if (error == ERROR_OPERATION_ABORTED && !gConsole.closing) continue;  // a cancelled write
    // A reader that went away is just that; anything else (a full disk) is
    // reported when the program ends.
    if (error != ERROR_BROKEN_PIPE && error != ERROR_NO_DATA) {
      outputErrorCode_ = error == 0 ? ERROR_WRITE_FAULT : error;
    }
    outputLost_ = true;
    inputLost();
    break;
  }
  out_.clear();
}

void WindowsTerminal::inputLost() {
  inputEnded_ = true;
  partialLine_ = false;
  std::erase_if(keys_, [](Key k) { return k != key::kTerminate; });
}

void WindowsTerminal::present(const TextScreen& screen, const TextScreen::Changes& changes) {
  screenOutput_->present(screen, changes, out_);
  flush();
  prepareRestore();
}

void WindowsTerminal::lineStarting(const TextScreen& screen) {
  screenOutput_->lineStarting(screen, out_);
  flush();
}

// The window, not the screen buffer behind it, is what the user sees.
void WindowsTerminal::checkSize() {
  int rows = TextScreen::kRows;
  int columns = TextScreen::kColumns;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (gConsole.widened) {
    rows = windowRows_;  // the Unix terminal's size as Wine found it
    columns = windowColumns_;
  } else if (consoleOutput_ && GetConsoleScreenBufferInfo(output_, &info)) {
    rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    columns = info.srWindow.Right - info.srWindow.Left + 1;
  }
  canShow_ = screenOutput_->resize(rows, columns, out_);
  flush();
}

// ----------------------------------------------------------------------------
// Input

// The break and the console's closing, as the handler left them. Closing
// wins over everything queued.
void WindowsTerminal::handleControlEvents() {
  if (gConsole.closing && !terminating_) {
    terminating_ = true;
    keys_.push_front(key::kTerminate);
  }
  if (terminating_ || (gConsole.breaks == 0 && gConsole.ctrlCs == 0)) return;
  // The keys typed before the break go before it: whatever the console
  // already holds is read first.
  if (keyEvents_ && !inputEnded_) readKeyEvents();
  for (int n = gConsole.breaks.exchange(0); n > 0; --n) keys_.push_back(key::kBreak);
  const ULONGLONG at = gConsole.ctrlCAt;
  for (int n = gConsole.ctrlCs.exchange(0); n > 0; --n) {
    if (ctrlCPresses_.controlEvent(at)) keys_.push_back(key::kBreak);
  }
}

void WindowsTerminal::readKeyEvents() {
  DWORD waiting = 0;
  if (!GetNumberOfConsoleInputEvents(input_, &waiting)) {
    if (GetLastError() != ERROR_OPERATION_ABORTED) inputLost();
    return;
  }
  bool resized = false;
  INPUT_RECORD records[128];
  while (waiting > 0) {
    DWORD got = 0;
    if (!ReadConsoleInputW(input_, records, std::min<DWORD>(waiting, std::size(records)), &got)) {
      if (GetLastError() != ERROR_OPERATION_ABORTED) inputLost();
      return;
    }
    if (got == 0) break;
    waiting -= std::min(waiting, got);
    for (DWORD i = 0; i < got; ++i) {
      const INPUT_RECORD& r = records[i];
      if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
        resized = true;
        continue;
      }
      if (r.EventType != KEY_EVENT) continue;  // focus, menu and mouse events
      const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
      std::optional<Key> key =
          keyFromWinEvent({k.wVirtualKeyCode, static_cast<std::uint32_t>(k.dwControlKeyState),
                           static_cast<char16_t>(k.uChar.UnicodeChar), k.bKeyDown != 0});
      // Ctrl-Break also reaches the control handler, which takes it.
      if (!key || *key == key::kBreak) continue;
      if (*key == key::kCtrlC && !ctrlCPresses_.keyEvent(GetTickCount64())) continue;
      for (WORD n = std::max<WORD>(k.wRepeatCount, 1); n > 0; --n) keys_.push_back(*key);
    }
  }
  if (resized) {
    checkSize();
    screenOutput_->invalidate();
    if (keys_.empty()) keys_.push_back(key::kRepaint);
  }
}

// Bytes from a pipe, a file or a console read a line at a time.
void WindowsTerminal::readBytes(bool wait) {
  if (!wait && !bytesWaiting()) return;
  char bytes[4096];
  DWORD got = 0;
  if (ReadFile(input_, bytes, sizeof bytes, &got, nullptr) && got > 0) {
    literalLineKeys(std::string_view(bytes, got), partialLine_,
                    [this](Key k) { keys_.push_back(k); });
    return;
  }
  if (GetLastError() == ERROR_OPERATION_ABORTED && got == 0) return;  // the handler woke us
  if (partialLine_) keys_.push_back(key::kEnter);
  partialLine_ = false;
  inputEnded_ = true;
}

bool WindowsTerminal::bytesWaiting() {
  if (inputIsPipe_) {
    DWORD available = 0;
    // A pipe whose writer is gone reads as its end.
    return !PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr) || available > 0;
  }
  return !consoleInput_ && GetFileType(input_) == FILE_TYPE_DISK;
}

void WindowsTerminal::pump(int timeoutMs) {
  handleControlEvents();
  if (terminating_) return;
  if (!keyEvents_) {
    if (!inputEnded_) readBytes(timeoutMs != 0);
    handleControlEvents();
    return;
  }
  HANDLE handles[2] = {gConsole.wake, input_};
  const bool readInput = !inputEnded_;
  DWORD r = WaitForMultipleObjects(readInput ? 2 : 1, handles, FALSE,
                                   timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
  if (r == WAIT_OBJECT_0) ResetEvent(gConsole.wake);
  handleControlEvents();
  if (terminating_) return;
  if (r == WAIT_OBJECT_0 + 1) {
    readKeyEvents();
  } else if (r == WAIT_FAILED) {
    inputLost();
  }
}

bool WindowsTerminal::keyQueued() {
  if (keys_.empty() && !inputEnded_) pump(0);
  handleControlEvents();
  if (!canShow_) return !keys_.empty() && keys_.front() == key::kTerminate;
  return !keys_.empty() || inputEnded_;
}

Key WindowsTerminal::peek() {
  // While the window is too small keys wait, in order, until it grows; only
  // the console's closing goes ahead.
  while (keys_.empty() || (!canShow_ && keys_.front() != key::kTerminate)) {
    if (keys_.empty() && inputEnded_) return key::kEndOfInput;
    pump(-1);
    if (inputEnded_ && !keyEvents_ && keys_.empty()) return key::kEndOfInput;
  }
  return keys_.front();
}

Key WindowsTerminal::next() {
  Key k = peek();
  if (!keys_.empty()) keys_.pop_front();
  return k;
}

void WindowsTerminal::discardKeys() {
  std::erase_if(keys_, [](Key k) { return k != key::kTerminate && k != key::kRepaint; });
  if (keyEvents_) FlushConsoleInputBuffer(input_);
}

// A fixed deadline: the break that comes meanwhile waits in the queue; the
// console's closing ends the wait.
void WindowsTerminal::pause(int milliseconds) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max(milliseconds, 0));
  for (;;) {
    handleControlEvents();
    ULONGLONG now = GetTickCount64();
    if (terminating_ || now >= deadline) return;
    if (WaitForSingleObject(gConsole.wake, static_cast<DWORD>(deadline - now)) == WAIT_OBJECT_0) {
      ResetEvent(gConsole.wake);
    }
  }
}

// ----------------------------------------------------------------------------
// The system terminal

namespace {

// A standard handle that is missing (a program started with none) becomes
// the NUL device: reads end at once, writes go nowhere.
HANDLE standardHandle(DWORD which, DWORD access) {
  HANDLE h = GetStdHandle(which);
  if (h != nullptr && h != INVALID_HANDLE_VALUE) return h;
  h = CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                  nullptr);
  if (h != INVALID_HANDLE_VALUE) SetStdHandle(which, h);
  return h;
}

}  // namespace

std::unique_ptr<SystemTerminal> openSystemTerminal() {
  HANDLE input = standardHandle(STD_INPUT_HANDLE, GENERIC_READ);
  HANDLE output = standardHandle(STD_OUTPUT_HANDLE, GENERIC_WRITE);
  standardHandle(STD_ERROR_HANDLE, GENERIC_WRITE);
  return std::make_unique<WindowsTerminal>(input, output);
}

void reportError(std::string_view message) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), message.data(), static_cast<DWORD>(message.size()),
            &written, nullptr);
}

void endProcess(ExitStatus exit) {
  if (static_cast<DWORD>(exit.status) == kControlExitCode) ExitProcess(kControlExitCode);
  std::exit(exit.status);
}

}  // namespace console
