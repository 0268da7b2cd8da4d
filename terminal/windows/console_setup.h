// SPDX-License-Identifier: MIT
// What the Windows layer decides from what the console answers, kept apart
// from the console API so that it builds and is tested on every platform:
// how the console is taken at the start (which drawing, which modes, Wine
// in a terminal), how a read of bytes ended, and where a cell of the window
// lies in the screen buffer. windows_terminal.cpp makes the real calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace terminal {

// The Win32 values the decisions use, checked against <windows.h> where it
// is included (windows_terminal.cpp).
namespace win {
constexpr std::uint32_t kEnableProcessedInput = 0x0001;
constexpr std::uint32_t kEnableLineInput = 0x0002;
constexpr std::uint32_t kEnableEchoInput = 0x0004;
constexpr std::uint32_t kEnableWindowInput = 0x0008;
constexpr std::uint32_t kEnableMouseInput = 0x0010;
constexpr std::uint32_t kEnableVirtualTerminalInput = 0x0200;
constexpr std::uint32_t kEnableProcessedOutput = 0x0001;
constexpr std::uint32_t kEnableVirtualTerminalProcessing = 0x0004;
constexpr std::uint32_t kDisableNewlineAutoReturn = 0x0008;
constexpr std::uint32_t kCodePageUtf8 = 65001;  // CP_UTF8
constexpr std::uint32_t kErrorOperationAborted = 995;
}  // namespace win

// A rectangle of the screen buffer, its edges inside it (SMALL_RECT).
struct ConsoleRect {
  int left;
  int top;
  int right;
  int bottom;
};

// The console calls that taking the console makes.
class ConsoleCalls {
 public:
  virtual ~ConsoleCalls() = default;
  // The handle's mode (GetConsoleMode); nothing when it is no console.
  virtual std::optional<std::uint32_t> inputMode() = 0;
  virtual std::optional<std::uint32_t> outputMode() = 0;
  // The input is a pipe (GetFileType).
  virtual bool inputIsPipe() = 0;
  // SetConsoleMode; false when the console refused the mode.
  virtual bool setInputMode(std::uint32_t mode) = 0;
  virtual bool setOutputMode(std::uint32_t mode) = 0;
  // The screen buffer's window (GetConsoleScreenBufferInfo); nothing when
  // it cannot be read.
  virtual std::optional<ConsoleRect> window() = 0;
  // The cursor (SetConsoleCursorPosition, and as the buffer's information
  // reports it): column and row in the buffer.
  virtual bool setCursor(int column, int row) = 0;
  virtual std::optional<std::pair<int, int>> cursor() = 0;
  // WriteFile on the output.
  virtual bool write(std::string_view bytes) = 0;
  virtual std::uint32_t outputCodePage() = 0;
  virtual bool setOutputCodePage(std::uint32_t page) = 0;
  // Wine (ntdll's wine_get_version), and whether the console has a window
  // that shows (Wine in a Unix terminal has none).
  virtual bool underWine() = 0;
  virtual bool windowVisible() = 0;
};

// How the screen is shown.
enum class ConsoleDrawing : std::uint8_t {
  None,        // not a console: plain text
  Vt,          // ECMA-48, the console carrying it out
  ConsoleApi,  // the console's own calls (console_output.h)
};

// What taking the console found, and what it changed.
struct FoundConsole {
  bool inputIsConsole = false;  // key events can be read
  bool inputIsPipe = false;     // bytes waiting can be counted (PeekNamedPipe)
  bool outputIsConsole = false;
  ConsoleDrawing drawing = ConsoleDrawing::None;
  bool keyEvents = false;     // keys from key events, or literal lines from bytes
  bool wineTerminal = false;  // Wine in a Unix terminal: its buffer is to be widened
  bool utf8 = false;          // the output code page is UTF-8 (ECMA-48 drawing only)
  // What was found, and whether it was changed (so is to be put back).
  std::uint32_t inputMode = 0;
  bool inputModeSet = false;
  std::uint32_t outputMode = 0;
  bool outputModeSet = false;
  std::uint32_t outputCodePage = 0;

  friend bool operator==(const FoundConsole&, const FoundConsole&) = default;
};

// Takes the console: output with VT processing where the console takes it
// and carries it out (the delayed wrap at the last column where it takes
// that too), the console API's drawing where it does not, the output code
// page UTF-8 for ECMA-48, and key events with processed input, line input,
// echo, the mouse and VT input off, and window-size events on. A console
// that can show no screen is read a line at a time, as a terminal without
// cursor addressing is on POSIX.
FoundConsole takeConsole(ConsoleCalls& console);

// How a ReadFile of the input ended.
enum class ReadEnd : std::uint8_t {
  Bytes,  // it read some
  Woken,  // the control handler cancelled it: nothing came, look at the events
  Ended,  // end of input, or an input that is gone
};
// `error` is GetLastError() after a failed read; after one that succeeded
// it is not looked at (it may be left from an earlier call).
ReadEnd readEnd(bool succeeded, std::uint32_t got, std::uint32_t error);

// The cell of the screen buffer at the window's row and column (from 1).
std::pair<int, int> windowCell(const ConsoleRect& window, int row, int column);

}  // namespace terminal
