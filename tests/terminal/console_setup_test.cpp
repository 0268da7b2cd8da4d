// SPDX-License-Identifier: MIT
#include "terminal/windows/console_setup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

namespace {

using terminal::ConsoleDrawing;
using terminal::ConsoleRect;
using terminal::FoundConsole;
using namespace terminal::win;

// A console as the calls see it: what it accepts, and what it does with a
// cursor move written with VT processing on.
struct FakeConsole final : terminal::ConsoleCalls {
  // --- What kind of console ----------------------------------------------
  bool inputConsole = true;
  bool outputConsole = true;
  bool pipe = false;              // the input, when it is no console
  bool takesVt = true;            // SetConsoleMode takes VT processing
  bool takesNoAutoReturn = true;  // ... and DISABLE_NEWLINE_AUTO_RETURN with it
  bool carriesOutVt = true;       // with VT on, a cursor move moves the cursor
  bool takesInputMode = true;
  bool takesOutputModes = true;  // any output mode at all
  bool keepsVt = false;          // ... but, once VT is on, none without it
  bool takesCodePage = true;
  bool cursorSettable = true;
  bool bufferReadable = true;
  bool wine = false;
  bool visible = true;  // a console window that shows
  // --- Its state ---------------------------------------------------------
  std::uint32_t inMode = kEnableProcessedInput | kEnableLineInput | kEnableEchoInput |
                         kEnableMouseInput | 0x0080 /* insert mode */;
  std::uint32_t outMode = kEnableProcessedOutput | 0x0002 /* wrap at EOL */;
  std::uint32_t codePage = 437;
  ConsoleRect shown{3, 100, 122, 129};  // a window scrolled down and across
  std::pair<int, int> at{0, 0};
  std::string written;

  std::optional<std::uint32_t> inputMode() override {
    return inputConsole ? std::optional(inMode) : std::nullopt;
  }
  std::optional<std::uint32_t> outputMode() override {
    return outputConsole ? std::optional(outMode) : std::nullopt;
  }
  bool inputIsPipe() override { return !inputConsole && pipe; }
  bool setInputMode(std::uint32_t mode) override {
    if (!takesInputMode) return false;
    inMode = mode;
    return true;
  }
  bool setOutputMode(std::uint32_t mode) override {
    if (!takesOutputModes || ((mode & kEnableVirtualTerminalProcessing) && !takesVt) ||
        ((mode & kDisableNewlineAutoReturn) && !takesNoAutoReturn) ||
        (keepsVt && (outMode & kEnableVirtualTerminalProcessing) &&
         !(mode & kEnableVirtualTerminalProcessing))) {
      return false;
    }
    outMode = mode;
    return true;
  }
  std::optional<ConsoleRect> window() override {
    return bufferReadable ? std::optional(shown) : std::nullopt;
  }
  bool setCursor(int column, int row) override {
    if (!cursorSettable) return false;
    at = {column, row};
    return true;
  }
  std::optional<std::pair<int, int>> cursor() override {
    return bufferReadable ? std::optional(at) : std::nullopt;
  }
  bool write(std::string_view bytes) override {
    written += bytes;
    int row = 0;
    int column = 0;
    if ((outMode & kEnableVirtualTerminalProcessing) && carriesOutVt &&
        std::sscanf(std::string(bytes).c_str(), "\x1b[%d;%dH", &row, &column) == 2) {
      at = {shown.left + column - 1, shown.top + row - 1};  // CUP counts in the window
    } else {
      at.first += static_cast<int>(bytes.size());  // printed
    }
    return true;
  }
  std::uint32_t outputCodePage() override { return codePage; }
  bool setOutputCodePage(std::uint32_t page) override {
    if (!takesCodePage) return false;
    codePage = page;
    return true;
  }
  bool underWine() override { return wine; }
  bool windowVisible() override { return visible; }
};

constexpr std::uint32_t kInFound =
    kEnableProcessedInput | kEnableLineInput | kEnableEchoInput | kEnableMouseInput | 0x0080;
constexpr std::uint32_t kOutFound = kEnableProcessedOutput | 0x0002;
// What the keyboard and the screen are set to.
constexpr std::uint32_t kRawInput = 0x0080 | kEnableWindowInput;
constexpr std::uint32_t kVtOutput =
    kOutFound | kEnableVirtualTerminalProcessing | kDisableNewlineAutoReturn;
constexpr std::uint32_t kApiOutput = kOutFound;

}  // namespace

namespace terminal {

void PrintTo(const FoundConsole& f, std::ostream* os) {
  *os << "{input console " << f.inputIsConsole << ", pipe " << f.inputIsPipe << ", output console "
      << f.outputIsConsole << ", drawing " << static_cast<int>(f.drawing) << ", key events "
      << f.keyEvents << ", wine terminal " << f.wineTerminal << ", utf8 " << f.utf8
      << ", input mode " << f.inputMode << (f.inputModeSet ? " set" : "") << ", output mode "
      << f.outputMode << (f.outputModeSet ? " set" : "") << ", code page " << f.outputCodePage
      << "}";
}

}  // namespace terminal

namespace {

// Each console the program meets, as taking it finds it and leaves it.
TEST(ConsoleSetup, RealConsoles) {
  struct Case {
    const char* name;
    void (*make)(FakeConsole&);
    FoundConsole want;
    std::uint32_t outputMode;  // the console's modes and code page afterwards
    std::uint32_t inputMode;
    std::uint32_t codePage;
    bool probed;  // a cursor move was written to find out
  };
  // A console on both sides, taken for ECMA-48 and key events.
  const FoundConsole screen{.inputIsConsole = true,
                            .outputIsConsole = true,
                            .drawing = ConsoleDrawing::Vt,
                            .keyEvents = true,
                            .utf8 = true,
                            .inputMode = kInFound,
                            .inputModeSet = true,
                            .outputMode = kOutFound,
                            .outputModeSet = true,
                            .outputCodePage = 437};
  auto with = [&](auto change) {
    FoundConsole f = screen;
    change(f);
    return f;
  };
  const Case cases[] = {
      {"conhost, Windows 10 and 11; Windows Terminal", [](FakeConsole&) {}, screen, kVtOutput,
       kRawInput, kCodePageUtf8, true},
      {"conhost that takes VT without the delayed wrap",
       [](FakeConsole& c) { c.takesNoAutoReturn = false; }, screen,
       kOutFound | kEnableVirtualTerminalProcessing, kRawInput, kCodePageUtf8, true},
      {"the legacy console: VT refused", [](FakeConsole& c) { c.takesVt = false; },
       with([](FoundConsole& f) {
         f.drawing = ConsoleDrawing::ConsoleApi;
         f.utf8 = false;
         f.outputModeSet = false;  // set to what it was
       }),
       kApiOutput, kRawInput, 437, false},
      {"Wine in a Unix terminal: not asked, its buffer widened",
       [](FakeConsole& c) {
         c.wine = true;
         c.visible = false;
         c.carriesOutVt = false;  // its own buffer does not; the terminal does
       },
       with([](FoundConsole& f) { f.wineTerminal = true; }), kVtOutput, kRawInput, kCodePageUtf8,
       false},
      {"Wine's console window: takes VT and prints it",
       [](FakeConsole& c) {
         c.wine = true;
         c.carriesOutVt = false;
       },
       with([](FoundConsole& f) {
         f.drawing = ConsoleDrawing::ConsoleApi;
         f.utf8 = false;
         f.outputModeSet = false;
       }),
       kApiOutput, kRawInput, 437, true},
      {"a window whose cursor cannot be placed", [](FakeConsole& c) { c.cursorSettable = false; },
       with([](FoundConsole& f) {
         f.drawing = ConsoleDrawing::ConsoleApi;
         f.utf8 = false;
         f.outputModeSet = false;
       }),
       kApiOutput, kRawInput, 437, false},
      {"VT taken and printed, and the mode without it refused after: VT put back at the end",
       [](FakeConsole& c) {
         c.carriesOutVt = false;
         c.keepsVt = true;
       },
       with([](FoundConsole& f) {
         f.drawing = ConsoleDrawing::ConsoleApi;
         f.utf8 = false;
       }),
       kVtOutput, kRawInput, 437, true},
      {"UTF-8 refused: stand-ins", [](FakeConsole& c) { c.takesCodePage = false; },
       with([](FoundConsole& f) { f.utf8 = false; }), kVtOutput, kRawInput, 437, true},
      {"UTF-8 refused, and already set",
       [](FakeConsole& c) {
         c.takesCodePage = false;
         c.codePage = kCodePageUtf8;
       },
       with([](FoundConsole& f) { f.outputCodePage = kCodePageUtf8; }), kVtOutput, kRawInput,
       kCodePageUtf8, true},
      {"the raw input mode refused: nothing to put back",
       [](FakeConsole& c) { c.takesInputMode = false; },
       with([](FoundConsole& f) { f.inputModeSet = false; }), kVtOutput, kInFound, kCodePageUtf8,
       true},
      {"output to a pipe: plain text, keys still from the console",
       [](FakeConsole& c) { c.outputConsole = false; },
       FoundConsole{
           .inputIsConsole = true, .keyEvents = true, .inputMode = kInFound, .inputModeSet = true},
       kOutFound, kRawInput, 437, false},
      {"input from a pipe: lines of bytes",
       [](FakeConsole& c) {
         c.inputConsole = false;
         c.pipe = true;
       },
       with([](FoundConsole& f) {
         f.inputIsConsole = false;
         f.inputIsPipe = true;
         f.keyEvents = false;
         f.inputMode = 0;
         f.inputModeSet = false;
       }),
       kVtOutput, kInFound, kCodePageUtf8, true},
      {"both files", [](FakeConsole& c) { c.inputConsole = c.outputConsole = false; },
       FoundConsole{}, kOutFound, kInFound, 437, false},
      {"no buffer to read, VT taken", [](FakeConsole& c) { c.bufferReadable = false; }, screen,
       kVtOutput, kRawInput, kCodePageUtf8, false},
      {"no buffer to read, VT refused: lines, as a terminal without a screen",
       [](FakeConsole& c) {
         c.bufferReadable = false;
         c.takesVt = false;
       },
       with([](FoundConsole& f) {
         f.drawing = ConsoleDrawing::None;
         f.keyEvents = false;
         f.utf8 = false;
         f.inputMode = 0;
         f.inputModeSet = false;
         f.outputModeSet = false;
       }),
       kOutFound, kInFound, 437, false},
      {"no output mode taken at all", [](FakeConsole& c) { c.takesOutputModes = false; },
       with([](FoundConsole& f) {
         f.drawing = ConsoleDrawing::ConsoleApi;
         f.utf8 = false;
         f.outputModeSet = false;
       }),
       kOutFound, kRawInput, 437, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConsole console;
    c.make(console);
    EXPECT_EQ(terminal::takeConsole(console), c.want);
    EXPECT_EQ(console.outMode, c.outputMode);
    EXPECT_EQ(console.inMode, c.inputMode);
    EXPECT_EQ(console.codePage, c.codePage);
    EXPECT_EQ(!console.written.empty(), c.probed) << testing::PrintToString(console.written);
  }
}

// A read that succeeded with no bytes is the end of the input, whatever
// GetLastError() still says from before; only a failed, cancelled read is
// the control handler waking the main thread.
TEST(ConsoleSetup, HowAReadEnded) {
  using terminal::ReadEnd;
  constexpr std::uint32_t kBrokenPipe = 109;
  struct Case {
    bool succeeded;
    std::uint32_t got;
    std::uint32_t error;
    ReadEnd want;
  };
  const Case cases[] = {
      {true, 12, 0, ReadEnd::Bytes},
      {true, 1, kErrorOperationAborted, ReadEnd::Bytes},
      {true, 0, 0, ReadEnd::Ended},
      {true, 0, kErrorOperationAborted, ReadEnd::Ended},  // left from a cancelled call
      {false, 0, kErrorOperationAborted, ReadEnd::Woken},
      {false, 0, kBrokenPipe, ReadEnd::Ended},
      {false, 0, 0, ReadEnd::Ended},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminal::readEnd(c.succeeded, c.got, c.error), c.want)
        << c.succeeded << " " << c.got << " " << c.error;
  }
}

// The window's cells in the buffer: its top left is (left, top), however far
// the buffer is scrolled either way.
TEST(ConsoleSetup, WindowCellsLieFromTheWindowsTopLeft) {
  struct Case {
    ConsoleRect window;
    int row;
    int column;
    std::pair<int, int> want;
  };
  const Case cases[] = {
      {{0, 0, 79, 24}, 1, 1, {0, 0}},
      {{0, 0, 79, 24}, 25, 80, {79, 24}},
      {{0, 275, 79, 299}, 3, 10, {9, 277}},
      {{40, 0, 119, 24}, 1, 1, {40, 0}},
      {{40, 275, 119, 299}, 25, 80, {119, 299}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminal::windowCell(c.window, c.row, c.column), c.want)
        << c.window.left << "," << c.window.top << " row " << c.row << " column " << c.column;
  }
}

}  // namespace
