// The Windows console, driven as an ECMA-48 terminal where it carries
// ECMA-48 out, and through its own calls where it does not.
//
// Output, VT: ENABLE_VIRTUAL_TERMINAL_PROCESSING on the screen buffer, and
// the renderer's ECMA-48 stream with the glyphs as UTF-8 (the output code
// page set to 65001 while the program runs). UTF-8 rather than code page 437
// itself, because under VT processing the console takes bytes 1 to 31 and
// 127 as control functions whatever the code page, so the glyphs of those
// codes (the smiley, the arrows, the house) could not be shown as code page
// 437 bytes; as UTF-8 every one of the 256 glyphs is an ordinary character,
// and the stream is byte for byte the one a POSIX terminal gets, which the
// renderer's tests already check. This is conhost from Windows 10 1607 on,
// Windows Terminal, and Wine in a Unix terminal (which passes the stream on
// to it).
//
// Output, the console API (console_output.h): where SetConsoleMode refuses
// VT processing (the legacy console, Windows 7 and 8.1), or takes it and
// does not carry it out (Wine's console window prints the sequences as
// text). Which one is found out at the start: with VT processing on, a
// cursor move is written at the window's top left and the cursor read back.
// The PC's colours come from the screen buffer's colour table, set to the
// PC palette while the program runs (Wine 8's window keeps its own table:
// there the console's scheme shows).
//
// Input: ReadConsoleInputW key events with processed input, line input and
// echo off, so that Ctrl-C arrives as a key (code 3); window-size events on
// for the too-small message and the repaint. Ctrl-Break comes as its key
// (VK_CANCEL) and as the control handler's CTRL_BREAK_EVENT on Windows, as
// the key alone in Wine's console window; a CTRL_C_EVENT comes on Windows
// only from another program on the console (GenerateConsoleCtrlEvent) and
// under Wine in a terminal for every Ctrl-C. A press that comes both ways is
// one break (BreakPresses). Keys typed ahead are whatever events the console
// holds: all of them are read at once, so the line editor sees them queued
// and enters them in groups.
//
// Handing back: the input and output modes, both code pages, the cursor's
// visibility and size, the text attributes and the colour table found at
// the start are put back on every way out: Q, the break, end of input, the
// console closing (CTRL_CLOSE_EVENT, logoff, shutdown: the control handler
// runs on a thread of its own and the process ends when it returns), and a
// crash (an unhandled-exception filter). The last two use state prepared in
// advance.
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
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "terminal/output/console_cells.h"
#include "terminal/system_terminal.h"
#include "terminal/windows/console_output.h"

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
  bool widened = false;       // the screen buffer was widened for Wine (see kWineBufferWidth)
  COORD bufferSize{};         // its size before
  bool consoleApi = false;    // drawn through the console API, not ECMA-48
  bool tableSet = false;      // the colour table was set to the PC palette ...
  COLORREF colorTable[16]{};  // ... and this is the one found

  char restore[256];                  // the bytes that hand the screen back
  std::atomic<int> restoreLength{0};  // set once the bytes are in place, cleared before they change
  std::atomic<bool> held{false};      // the console is ours: hand it back on the way out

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

// Puts back the modes, code pages, cursor and colours. Runs once, whichever
// way out comes first.
void handBackModes() {
  if (!gConsole.held.exchange(false)) return;
  if (gConsole.haveOutput) {
    if (gConsole.tableSet) setColorTable(gConsole.output, gConsole.colorTable);
    SetConsoleMode(gConsole.output, gConsole.outputMode);
    SetConsoleOutputCP(gConsole.outputCodePage);
    SetConsoleCP(gConsole.inputCodePage);
    SetConsoleCursorInfo(gConsole.output, &gConsole.cursor);
    SetConsoleTextAttribute(gConsole.output, gConsole.attributes);
    if (gConsole.widened) SetConsoleScreenBufferSize(gConsole.output, gConsole.bufferSize);
  }
  if (gConsole.haveInputMode) SetConsoleMode(gConsole.input, gConsole.inputMode);
}

// For the handler and the crash filter: the prepared bytes (ECMA-48), or
// the cursor on a line of its own below the window (the console API), then
// the modes.
void handBackNow() {
  if (!gConsole.held.load()) return;
  int length = gConsole.restoreLength.load(std::memory_order_acquire);
  DWORD written = 0;
  if (length > 0) {
    WriteFile(gConsole.output, gConsole.restore, static_cast<DWORD>(length), &written, nullptr);
  }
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
      // which it is not here; Wine in a Unix terminal raises it for every
      // Ctrl-C: the terminal keeps ISIG on and Wine turns the SIGINT into
      // this event, with no key event.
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

// Wine's console (8.0) in a Unix terminal keeps ECMA-48 output in a screen
// buffer of its own and passes it on to the terminal, but it counts the
// bytes of every control sequence as cells and breaks the line (CR LF) when
// they reach the buffer's width, in the middle of the screen. A buffer far
// wider than any update keeps it from breaking lines; what the program draws
// is unchanged. Wine's console window, which has no terminal behind it, is
// drawn through the console API instead and keeps its buffer.
bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
bool wineTerminal() { return underWine() && !IsWindowVisible(GetConsoleWindow()); }
constexpr SHORT kWineBufferWidth = 30000;

// With VT processing on: whether the console carries a cursor move out,
// rather than printing it. The cursor goes to the window's top left and is
// asked for row 2, column 3; printed, the sequence stays on the first row,
// where the first screen goes over it.
bool carriesOutVt(HANDLE output, const SMALL_RECT& window) {
  if (!SetConsoleCursorPosition(output, COORD{window.Left, window.Top})) return false;
  static constexpr char kProbe[] = "\x1b[2;3H";
  DWORD written = 0;
  if (!WriteFile(output, kProbe, sizeof kProbe - 1, &written, nullptr)) return false;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  return GetConsoleScreenBufferInfo(output, &info) && info.dwCursorPosition.Y == window.Top + 1 &&
         info.dwCursorPosition.X == window.Left + 2;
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

LONG WINAPI onCrash(EXCEPTION_POINTERS* exception) {
  handBackNow();
  return gConsole.previousFilter != nullptr ? gConsole.previousFilter(exception)
                                            : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

// ----------------------------------------------------------------------------
// Taking the console and handing it back

WindowsBackend::WindowsBackend(void* input, void* output) : input_(input), output_(output) {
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
    const bool haveInfo = GetConsoleScreenBufferInfo(output_, &info);
    if (haveInfo) {
      gConsole.attributes = info.wAttributes;
      gConsole.bufferSize = info.dwSize;
    }
    if (!GetConsoleCursorInfo(output_, &gConsole.cursor)) gConsole.cursor = {25, TRUE};
    gConsole.haveOutput = true;
    // Windows 10 from 1607 on; the delayed wrap at the last column is xterm's.
    const bool vt = SetConsoleMode(output_, outputMode | ENABLE_PROCESSED_OUTPUT |
                                                ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                                DISABLE_NEWLINE_AUTO_RETURN) ||
                    SetConsoleMode(output_, outputMode | ENABLE_PROCESSED_OUTPUT |
                                                ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    if (!haveInfo) {
      drawing_ = vt ? Drawing::Vt : Drawing::None;
    } else if (vt && wineTerminal()) {
      drawing_ = Drawing::Vt;
      widenForWine(output_, info.dwSize);
    } else if (vt && carriesOutVt(output_, info.srWindow)) {
      drawing_ = Drawing::Vt;
    } else {
      drawing_ = Drawing::ConsoleApi;
      // Processed output for the bell; no VT processing.
      SetConsoleMode(output_, (outputMode | ENABLE_PROCESSED_OUTPUT) &
                                  ~static_cast<DWORD>(ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                                      DISABLE_NEWLINE_AUTO_RETURN));
      CONSOLE_SCREEN_BUFFER_INFOEX found{};
      found.cbSize = sizeof found;
      if (GetConsoleScreenBufferInfoEx(output_, &found)) {
        std::copy(std::begin(found.ColorTable), std::end(found.ColorTable), gConsole.colorTable);
        const std::array<std::uint32_t, 16> pc = pcColorTable();
        COLORREF table[16];
        std::copy(pc.begin(), pc.end(), table);
        gConsole.tableSet = setColorTable(output_, table);
      }
      gConsole.consoleApi = true;
    }
  }
  // A console that can show no screen gets plain text and is read a line at
  // a time, as a terminal without cursor addressing is on POSIX.
  keyEvents_ = consoleInput_ && (!outputIsConsole || drawing_ != Drawing::None);
  if (drawing_ == Drawing::Vt) SetConsoleOutputCP(CP_UTF8);
  if (keyEvents_) {
    gConsole.inputMode = inputMode;
    gConsole.haveInputMode = true;
    DWORD raw = (inputMode | ENABLE_WINDOW_INPUT) &
                ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                    ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
    SetConsoleMode(input_, raw);
  }
  gConsole.blockingReads = !keyEvents_;
  gConsole.held = outputIsConsole || keyEvents_;
  SetConsoleCtrlHandler(onControlEvent, TRUE);
  gConsole.previousFilter = SetUnhandledExceptionFilter(onCrash);
}

WindowsBackend::~WindowsBackend() {
  handBack(false, std::nullopt);
  SetConsoleCtrlHandler(onControlEvent, FALSE);
  SetUnhandledExceptionFilter(gConsole.previousFilter);
  for (HANDLE* h : {&gConsole.wake, &gConsole.closed, &gConsole.mainThread}) {
    if (*h != nullptr) CloseHandle(*h);
    *h = nullptr;
  }
}

Profile WindowsBackend::profile() const {
  if (drawing_ != Drawing::None) return windowsConsoleProfile();
  Profile plain;
  plain.charset = Charset::Utf8;
  plain.rawInput = keyEvents_;
  return plain;
}

std::unique_ptr<ScreenOutput> WindowsBackend::screenOutput(const Profile&) {
  if (drawing_ != Drawing::ConsoleApi) return nullptr;
  return std::make_unique<ConsoleApiOutput>(output_, gConsole.attributes, gConsole.closing,
                                            drawingLost_);
}

void WindowsBackend::handBack(bool, std::optional<Place> cursor) {
  gConsole.restoreLength.store(0, std::memory_order_release);
  if (cursor && drawing_ == Drawing::Vt) {
    // The console's own cursor to where the ECMA-48 output left the
    // terminal's: the same place on Windows; Wine counts the bytes of the
    // control sequences as cells, and puts its cursor back on the terminal
    // once the modes change.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(output_, &info)) {
      SetConsoleCursorPosition(output_,
                               COORD{static_cast<SHORT>(cursor->column - 1),
                                     static_cast<SHORT>(info.srWindow.Top + cursor->row - 1)});
    }
  }
  handBackModes();
  if (gConsole.closed != nullptr) SetEvent(gConsole.closed);
}

// The length is cleared while the bytes are copied, and the fence keeps the
// copy after the clearing: the handler never writes half of them.
void WindowsBackend::publishRestore(std::string_view bytes) {
  gConsole.restoreLength.store(0, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::size_t length = std::min(bytes.size(), sizeof gConsole.restore);
  std::memcpy(gConsole.restore, bytes.data(), length);
  gConsole.restoreLength.store(static_cast<int>(length), std::memory_order_release);
}

std::int64_t WindowsBackend::nowMs() { return static_cast<std::int64_t>(GetTickCount64()); }

ExitStatus WindowsBackend::terminationExit() const {
  return {static_cast<int>(kControlExitCode), 0};
}

std::string WindowsBackend::errorText(int error) const {
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
  std::string message(text, n);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '.' || message.back() == ' ')) {
    message.pop_back();
  }
  if (message.empty()) message = "error " + std::to_string(error);
  return message;
}

// ----------------------------------------------------------------------------
// Output

Backend::Written WindowsBackend::write(std::string_view bytes, int& error) {
  if (gConsole.closing) return Written::All;  // the console is going: nothing more to show
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    DWORD written = 0;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1 << 20));
    if (WriteFile(output_, data, chunk, &written, nullptr) && written > 0) {
      data += written;
      left -= written;
      continue;
    }
    DWORD code = GetLastError();
    if (code == ERROR_OPERATION_ABORTED && !gConsole.closing) continue;  // a cancelled write
    // A reader that went away is just that; anything else (a full disk) is
    // reported when the program ends.
    if (code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA) return Written::ReaderGone;
    error = static_cast<int>(code == 0 ? ERROR_WRITE_FAULT : code);
    return Written::Failed;
  }
  return Written::All;
}

// The program is being ended only when the console closes, and then nothing
// more can be shown.
void WindowsBackend::writeNow(std::string_view bytes) {
  if (gConsole.closing) return;
  DWORD written = 0;
  WriteFile(output_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// The window, not the screen buffer behind it, is what the user sees (Wine
// keeps the window of a widened buffer as wide as its terminal).
std::optional<Backend::Size> WindowsBackend::size() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (drawing_ != Drawing::None && GetConsoleScreenBufferInfo(output_, &info)) {
    return Size{info.srWindow.Bottom - info.srWindow.Top + 1,
                info.srWindow.Right - info.srWindow.Left + 1};
  }
  return std::nullopt;
}

// ----------------------------------------------------------------------------
// Input

// The break and the console's closing, as the handler left them. Closing
// wins over everything queued.
void WindowsBackend::handleControlEvents(Session& session) {
  if (gConsole.closing) session.terminationRequested();
  if (drawingLost_ && session.inputOpen()) session.inputLost();
  if (session.terminating() || (gConsole.breaks == 0 && gConsole.ctrlCs == 0)) return;
  // The keys typed before the break go before it: whatever the console
  // already holds is read first.
  if (keyEvents_ && session.inputOpen()) readKeyEvents(session);
  const ULONGLONG breakAt = gConsole.breakAt;
  for (int n = gConsole.breaks.exchange(0); n > 0; --n) {
    if (ctrlBreakPresses_.controlEvent(breakAt)) session.breakRequested();
  }
  const ULONGLONG ctrlCAt = gConsole.ctrlCAt;
  for (int n = gConsole.ctrlCs.exchange(0); n > 0; --n) {
    if (ctrlCPresses_.controlEvent(ctrlCAt)) session.breakRequested();
  }
}

void WindowsBackend::readKeyEvents(Session& session) {
  DWORD waiting = 0;
  if (!GetNumberOfConsoleInputEvents(input_, &waiting)) {
    if (GetLastError() != ERROR_OPERATION_ABORTED) session.inputLost();
    return;
  }
  bool resized = false;
  INPUT_RECORD records[128];
  while (waiting > 0) {
    DWORD got = 0;
    if (!ReadConsoleInputW(input_, records, std::min<DWORD>(waiting, std::size(records)), &got)) {
      if (GetLastError() != ERROR_OPERATION_ABORTED) session.inputLost();
      return;
    }
    if (got == 0) break;
    waiting -= std::min(waiting, got);
    for (DWORD i = 0; i < got; ++i) {
      const INPUT_RECORD& r = records[i];
      if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
        // A buffer Wine has made as wide as its terminal again is widened
        // again; the size follows the window (size()).
        if (gConsole.widened) widenForWine(output_, r.Event.WindowBufferSizeEvent.dwSize);
        resized = true;
        continue;
      }
      if (r.EventType != KEY_EVENT) continue;  // focus, menu and mouse events
      const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
      std::optional<Key> key =
          keys_.key({k.wVirtualKeyCode, static_cast<std::uint32_t>(k.dwControlKeyState),
                     static_cast<char16_t>(k.uChar.UnicodeChar), k.bKeyDown != 0});
      if (!key) continue;
      if (*key == key::kBreak && !ctrlBreakPresses_.keyEvent(GetTickCount64())) continue;
      if (*key == key::kCtrlC && !ctrlCPresses_.keyEvent(GetTickCount64())) continue;
      for (WORD n = std::max<WORD>(k.wRepeatCount, 1); n > 0; --n) session.keyRead(*key);
    }
  }
  if (resized) session.resized();
}

// Bytes from a pipe, a file or a console read a line at a time.
void WindowsBackend::readBytes(bool wait, Session& session) {
  if (!wait && !bytesWaiting()) return;
  char bytes[4096];
  DWORD got = 0;
  if (ReadFile(input_, bytes, sizeof bytes, &got, nullptr) && got > 0) {
    session.bytesRead(std::string_view(bytes, got));
    return;
  }
  if (GetLastError() == ERROR_OPERATION_ABORTED && got == 0) return;  // the handler woke us
  session.inputEnded();
}

bool WindowsBackend::bytesWaiting() {
  if (inputIsPipe_) {
    DWORD available = 0;
    // A pipe whose writer is gone reads as its end.
    return !PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr) || available > 0;
  }
  return !consoleInput_ && GetFileType(input_) == FILE_TYPE_DISK;
}

// Key events are read whenever the input is watched at all: the window's
// resizes come with them.
void WindowsBackend::wait(int timeoutMs, Watch watch, Session& session) {
  handleControlEvents(session);
  if (session.terminating()) return;
  const bool readInput = (watch.keys || watch.hangup) && session.inputOpen();
  if (!keyEvents_) {
    if (readInput) readBytes(timeoutMs != 0, session);
    handleControlEvents(session);
    return;
  }
  HANDLE handles[2] = {gConsole.wake, input_};
  DWORD r = WaitForMultipleObjects(readInput ? 2 : 1, handles, FALSE,
                                   timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
  if (r == WAIT_OBJECT_0) ResetEvent(gConsole.wake);
  handleControlEvents(session);
  if (session.terminating()) return;
  if (r == WAIT_OBJECT_0 + 1) {
    readKeyEvents(session);
  } else if (r == WAIT_FAILED) {
    session.inputLost();
  }
}

void WindowsBackend::discardInput() {
  if (keyEvents_) FlushConsoleInputBuffer(input_);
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

std::unique_ptr<Session> openSystemTerminal() {
  HANDLE input = standardHandle(STD_INPUT_HANDLE, GENERIC_READ);
  HANDLE output = standardHandle(STD_OUTPUT_HANDLE, GENERIC_WRITE);
  standardHandle(STD_ERROR_HANDLE, GENERIC_WRITE);
  auto backend = std::make_unique<WindowsBackend>(input, output);
  const Profile profile = backend->profile();
  return std::make_unique<Session>(profile, std::move(backend));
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
