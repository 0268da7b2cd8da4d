// SPDX-License-Identifier: MIT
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
// Taking the console: what is tried and in which order is decided in
// console_setup.h, from the answers of the calls made here. Handing back:
// the input and output modes, both code pages, the cursor's visibility and
// size, the text attributes and the colour table found at the start are put
// back on every way out: Q, the break, end of input, the console closing
// (CTRL_CLOSE_EVENT, logoff, shutdown), and a crash; the process's console
// state, the control handler and the crash filter are process_console.h's.
//
// A standard input or output that is not a console (a pipe, a file) works
// as on POSIX: input lines are typed lines, output gets plain-text screens.

#include "terminal/windows/windows_terminal.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "terminal/system_terminal.h"
#include "terminal/windows/console_output.h"
#include "terminal/windows/process_console.h"

namespace terminal {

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
// ... and so does taking the console (console_setup.h).
static_assert(win::kEnableProcessedInput == ENABLE_PROCESSED_INPUT &&
              win::kEnableLineInput == ENABLE_LINE_INPUT &&
              win::kEnableEchoInput == ENABLE_ECHO_INPUT);
static_assert(win::kEnableWindowInput == ENABLE_WINDOW_INPUT &&
              win::kEnableMouseInput == ENABLE_MOUSE_INPUT &&
              win::kEnableVirtualTerminalInput == ENABLE_VIRTUAL_TERMINAL_INPUT);
static_assert(win::kEnableProcessedOutput == ENABLE_PROCESSED_OUTPUT &&
              win::kEnableVirtualTerminalProcessing == ENABLE_VIRTUAL_TERMINAL_PROCESSING &&
              win::kDisableNewlineAutoReturn == DISABLE_NEWLINE_AUTO_RETURN);
static_assert(win::kCodePageUtf8 == CP_UTF8 &&
              win::kErrorOperationAborted == ERROR_OPERATION_ABORTED);

namespace {

// The console calls of taking the console, on the program's handles.
class RealConsole final : public ConsoleCalls {
 public:
  RealConsole(HANDLE input, HANDLE output) : input_(input), output_(output) {}

  std::optional<std::uint32_t> inputMode() override { return modeOf(input_); }
  std::optional<std::uint32_t> outputMode() override { return modeOf(output_); }
  bool inputIsPipe() override { return GetFileType(input_) == FILE_TYPE_PIPE; }
  bool setInputMode(std::uint32_t mode) override { return SetConsoleMode(input_, mode); }
  bool setOutputMode(std::uint32_t mode) override { return SetConsoleMode(output_, mode); }
  std::optional<ConsoleRect> window() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output_, &info)) return std::nullopt;
    return ConsoleRect{info.srWindow.Left, info.srWindow.Top, info.srWindow.Right,
                       info.srWindow.Bottom};
  }
  bool setCursor(int column, int row) override {
    return SetConsoleCursorPosition(output_,
                                    COORD{static_cast<SHORT>(column), static_cast<SHORT>(row)});
  }
  std::optional<std::pair<int, int>> cursor() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output_, &info)) return std::nullopt;
    return std::pair<int, int>{info.dwCursorPosition.X, info.dwCursorPosition.Y};
  }
  bool write(std::string_view bytes) override {
    DWORD written = 0;
    return WriteFile(output_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
  }
  std::uint32_t outputCodePage() override { return GetConsoleOutputCP(); }
  bool setOutputCodePage(std::uint32_t page) override { return SetConsoleOutputCP(page); }
  bool underWine() override {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }
  bool windowVisible() override { return IsWindowVisible(GetConsoleWindow()); }

 private:
  static std::optional<std::uint32_t> modeOf(HANDLE h) {
    DWORD mode = 0;
    if (!GetConsoleMode(h, &mode)) return std::nullopt;
    return mode;
  }

  HANDLE input_;
  HANDLE output_;
};

}  // namespace

// ----------------------------------------------------------------------------
// Taking the console and handing it back

WindowsBackend::WindowsBackend(void* input, void* output) : input_(input), output_(output) {
  RealConsole calls(input_, output_);
  found_ = takeConsole(calls);
  process_console::take(input_, output_, found_);
}

WindowsBackend::~WindowsBackend() {
  handBack(std::nullopt);
  process_console::remove();
}

Profile WindowsBackend::profile() const {
  if (found_.drawing != ConsoleDrawing::None) {
    Profile screen = windowsConsoleProfile();
    if (found_.drawing == ConsoleDrawing::Vt && !found_.utf8) screen.charset = Charset::Ascii;
    return screen;
  }
  Profile plain;
  plain.charset = Charset::Utf8;
  plain.rawInput = found_.keyEvents;
  return plain;
}

std::unique_ptr<ScreenOutput> WindowsBackend::screenOutput(const Profile&) {
  if (found_.drawing != ConsoleDrawing::ConsoleApi) return nullptr;
  return std::make_unique<ConsoleApiOutput>(output_, process_console::attributes(),
                                            process_console::closing());
}

// The console puts its modes back at once: nothing it is given waits.
void WindowsBackend::handBackNow() { process_console::handBack(); }

void WindowsBackend::handBack(std::optional<Place> cursor) {
  if (cursor && found_.drawing == ConsoleDrawing::Vt) {
    // The console's own cursor to where the ECMA-48 output left the
    // terminal's: the same place on Windows; Wine counts the bytes of the
    // control sequences as cells, and puts its cursor back on the terminal
    // once the modes change. Counting them, it scrolls its window across
    // the widened buffer, while the terminal's first column stays the
    // buffer's first.
    RealConsole console(input_, output_);
    if (std::optional<ConsoleRect> window = console.window()) {
      if (found_.wineTerminal) window->left = 0;
      const auto [column, row] = windowCell(*window, cursor->row, cursor->column);
      console.setCursor(column, row);
    }
  }
  process_console::handBack();
}

void WindowsBackend::publishRestore(std::string_view bytes) {
  process_console::publishRestore(bytes);
}

std::int64_t WindowsBackend::nowMs() { return static_cast<std::int64_t>(GetTickCount64()); }

ExitStatus WindowsBackend::terminationExit() const {
  return {static_cast<int>(process_console::kControlExitCode), 0};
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
  // The console is going: nothing more to show.
  if (process_console::closing()) return Written::All;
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
    // A write the handler cancelled is tried again.
    if (code == ERROR_OPERATION_ABORTED && !process_console::closing()) continue;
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
  if (process_console::closing()) return;
  DWORD written = 0;
  WriteFile(output_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// The window, not the screen buffer behind it, is what the user sees (Wine
// keeps the window of a widened buffer as wide as its terminal).
std::optional<Backend::Size> WindowsBackend::size() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (found_.drawing != ConsoleDrawing::None && GetConsoleScreenBufferInfo(output_, &info)) {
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
  if (process_console::closing()) session.terminationRequested();
  if (session.terminating()) return;
  const process_console::Events breaks = process_console::takeBreaks();
  const process_console::Events ctrlCs = process_console::takeCtrlCs();
  if (breaks.count == 0 && ctrlCs.count == 0) return;
  // The keys typed before the break go before it: whatever the console
  // already holds is read first.
  if (found_.keyEvents && session.inputOpen()) readKeyEvents(session);
  for (int n = breaks.count; n > 0; --n) {
    if (ctrlBreakPresses_.controlEvent(breaks.at)) session.breakRequested();
  }
  for (int n = ctrlCs.count; n > 0; --n) {
    if (ctrlCPresses_.controlEvent(ctrlCs.at)) session.breakRequested();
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
        process_console::bufferResized(r.Event.WindowBufferSizeEvent.dwSize);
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
  const bool read = ReadFile(input_, bytes, sizeof bytes, &got, nullptr);
  switch (readEnd(read, got, read ? 0 : GetLastError())) {
    case ReadEnd::Bytes:
      session.bytesRead(std::string_view(bytes, got));
      break;
    case ReadEnd::Woken:  // the handler cancelled the read: its events are looked at
      break;
    case ReadEnd::Ended:
      session.inputEnded();
      break;
  }
}

bool WindowsBackend::bytesWaiting() {
  if (found_.inputIsPipe) {
    DWORD available = 0;
    // A pipe whose writer is gone reads as its end.
    return !PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr) || available > 0;
  }
  return !found_.inputIsConsole && GetFileType(input_) == FILE_TYPE_DISK;
}

// Key events are read whenever the input is watched at all: the window's
// resizes come with them.
void WindowsBackend::wait(int timeoutMs, Watch watch, Session& session) {
  handleControlEvents(session);
  if (session.terminating()) return;
  const bool readInput = (watch.keys || watch.hangup) && session.inputOpen();
  if (!found_.keyEvents) {
    if (readInput) readBytes(timeoutMs != 0, session);
    handleControlEvents(session);
    return;
  }
  HANDLE handles[2] = {process_console::wakeEvent(), input_};
  DWORD r = WaitForMultipleObjects(readInput ? 2 : 1, handles, FALSE,
                                   timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
  if (r == WAIT_OBJECT_0) ResetEvent(handles[0]);
  handleControlEvents(session);
  if (session.terminating()) return;
  if (r == WAIT_OBJECT_0 + 1) {
    readKeyEvents(session);
  } else if (r == WAIT_FAILED) {
    session.inputLost();
  }
}

void WindowsBackend::discardInput() {
  if (found_.keyEvents) FlushConsoleInputBuffer(input_);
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
  using process_console::kControlExitCode;
  if (static_cast<DWORD>(exit.status) == kControlExitCode) ExitProcess(kControlExitCode);
  std::exit(exit.status);
}

}  // namespace terminal
