// SPDX-License-Identifier: MIT
#include "terminal/output/ecma48.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "support/lower_bound.h"
#include "support/vt_screen.h"
#include "terminal/cp437.h"
#include "terminal/output/screen_output.h"

namespace {

using console::CursorShape;
using console::TextScreen;
using terminal::ColorMode;
using terminal::Ecma48Renderer;
using terminal::Profile;
using terminal::TerminalModes;
using test::VtScreen;

constexpr ColorMode kModes[] = {ColorMode::Ansi16, ColorMode::Indexed256, ColorMode::Direct};

// clang-format off
std::string modeName(ColorMode mode) {
  switch (mode) {
    case ColorMode::Ansi16: return "16 colours";
    case ColorMode::Indexed256: return "256 colours";
    case ColorMode::Direct: return "direct colour";
  }
  return "?";
}
// clang-format on

// Whether the terminal was asked for PC colour `pc` the way `mode` asks.
// clang-format off
bool isColor(int got, int pc, ColorMode mode) {
  switch (mode) {
    case ColorMode::Ansi16: return got >= 0 && got < 16 && VtScreen::pcColor(got) == pc;
    case ColorMode::Indexed256: return got == terminal::nearest256(pc);
    case ColorMode::Direct: return got >= VtScreen::kDirect && VtScreen::pcColor(got) == pc;
  }
  return false;
}
// clang-format on

// Checks that the emulated terminal shows what the model holds where the view
// puts it, and black around it.
void expectShows(const VtScreen& vt, const TextScreen& s, const std::string& where,
                 ColorMode mode = ColorMode::Ansi16, const terminal::View& view = {}) {
  ASSERT_TRUE(vt.errors().empty()) << where << ": " << vt.errors().front();
  for (int r = 1; r <= view.window.rows; ++r) {
    for (int c = 1; c <= view.window.columns; ++c) {
      const int row = r - view.rowOffset - 1 + view.top;
      const int column = c - view.columnOffset;
      const VtScreen::Cell& got = vt.cell(r, c);
      if (!view.shows(row) || column < 1 || column > TextScreen::kColumns) {
        ASSERT_EQ(got.glyph, U' ') << where << ": the border at " << r << "," << c;
        ASSERT_TRUE(isColor(got.background, 0, mode))
            << where << ": the border at " << r << "," << c << ", background " << got.background;
        continue;
      }
      const console::Cell& want = s.cell(row, column);
      char32_t glyph = want.code == 0 ? U' ' : terminal::cp437::toUnicode(want.code);
      ASSERT_EQ(got.glyph, glyph) << where << " at " << row << "," << column;
      ASSERT_TRUE(isColor(got.background, console::backgroundOf(want.attr), mode))
          << where << " at " << row << "," << column << ": background " << got.background;
      if (glyph != U' ') {
        ASSERT_TRUE(isColor(got.foreground, console::foregroundOf(want.attr), mode))
            << where << " at " << row << "," << column << ": foreground " << got.foreground;
        ASSERT_EQ(got.blink, console::blinkOf(want.attr))
            << where << " at " << row << "," << column;
      }
    }
  }
  ASSERT_EQ(vt.cursorVisible(), s.cursorVisible()) << where;
  if (s.cursorVisible()) {
    const terminal::Place place = view.place(s.cursorRow(), s.cursorColumn());
    ASSERT_EQ(vt.cursorRow(), place.row) << where;
    ASSERT_EQ(vt.cursorColumn(), place.column) << where;
    ASSERT_EQ(vt.cursorStyle(), s.cursorShape() == CursorShape::Underline ? 3 : 1) << where;
  }
}

// Random screen updates, each shown through the renderer into an emulated
// terminal of rows by columns: after every update the terminal must show
// exactly the model where the view puts it. With `moving`, the band of a
// window of fewer than 25 rows stands somewhere else after each update.
void runRandomUpdates(int rows, int columns, unsigned seed, ColorMode mode,
                      bool eraseInBackground = true, bool moving = false) {
  SCOPED_TRACE(modeName(mode) + ", seed " + std::to_string(seed) + ", " + std::to_string(columns) +
               "x" + std::to_string(rows) +
               (eraseInBackground ? "" : ", erasing in the default colours"));
  std::mt19937 random(seed);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  TextScreen s;
  Ecma48Renderer renderer(Profile{
      .charset = terminal::Charset::Utf8, .colors = mode, .eraseInBackground = eraseInBackground});
  terminal::View view = terminal::viewFor({rows, columns}, {}, std::nullopt, 1);
  renderer.setView(view);
  VtScreen vt(rows, columns, eraseInBackground);
  vt.write("shell text left on the screen\r\n$ ");
  int bells = 0;
  for (int update = 0; update < 300; ++update) {
    for (int step = pick(1, 6); step > 0; --step) {
      // clang-format off
      switch (pick(0, 11)) {
        case 0: s.setColor(pick(0, 31), pick(0, 15)); break;
        case 1: if (pick(0, 3) == 0) s.clearScreen(); break;
        case 2: {
          std::string text(pick(0, 100), ' ');
          for (char& ch : text) ch = static_cast<char>(pick(32, 126));
          s.printLine(text);
          break;
        }
        case 3: s.tabTo(pick(-5, 100)); break;
        case 4: s.writeChar(static_cast<std::uint8_t>(pick(0, 255))); break;
        case 5: s.setPosition(pick(1, 24), pick(1, 81)); break;
        case 6: s.showCursor(pick(0, 1) ? CursorShape::Underline : CursorShape::LowerHalfBlock); break;
        case 7: s.hideCursor(); break;
        case 8: if (pick(0, 5) == 0) s.toggleKeyLabels(); break;
        case 9: if (pick(0, 5) == 0) s.terminalLineEnd(); break;
        case 10: s.beep(); ++bells; break;
        case 11: for (int n = pick(1, 30); n > 0; --n) s.printLine("scrolling"); break;
      }
      // clang-format on
    }
    if (moving) {
      view.top =
          std::clamp(view.top + pick(-view.rows, view.rows), 1, TextScreen::kRows + 1 - view.rows);
      renderer.setView(view);
    }
    // The cursor stays inside the band, as the view makes sure.
    if (s.cursorVisible() && !view.shows(s.cursorRow())) s.hideCursor();
    std::string out;
    renderer.render(s, s.takeChanges(), out);
    vt.write(out);
    expectShows(vt, s, "update " + std::to_string(update), mode, view);
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(vt.bells(), 0);
  EXPECT_LE(vt.bells(), bells);
}

TEST(Ecma48Renderer, TerminalShowsTheModelAfterEveryUpdate) {
  for (ColorMode mode : kModes) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
      runRandomUpdates(25, 80, seed, mode);
      if (HasFatalFailure()) return;
    }
  }
}

// The most an update can take: every cell in colours and a glyph of its own
// (blinking or not, in direct colour the longest colour changes there are),
// in a window wider and taller than the screen whose border is written as
// blanks. The update is put together in a buffer that starts far smaller and
// must grow while it is written; the terminal shows the screen exactly.
TEST(Ecma48Renderer, AScreenOfCellsEachInColoursOfItsOwnIsShownExactly) {
  for (ColorMode mode : kModes) {
    for (bool eraseInBackground : {true, false}) {
      SCOPED_TRACE(modeName(mode) + (eraseInBackground ? "" : ", erasing in the default colours"));
      TextScreen s;
      for (int row = 1; row <= TextScreen::kRows; ++row) {
        s.setPosition(row, 1);
        for (int column = 1; column <= TextScreen::kColumns; ++column) {
          const int n = (row - 1) * TextScreen::kColumns + column;
          s.setColor(n % 32, (n / 32) % 8);
          s.writeChar(static_cast<std::uint8_t>(n * 7 % 256));
        }
      }
      Ecma48Renderer renderer(Profile{.charset = terminal::Charset::Utf8,
                                      .colors = mode,
                                      .eraseInBackground = eraseInBackground});
      const terminal::View view = terminal::viewFor({60, 200}, {}, std::nullopt, 1);
      renderer.setView(view);
      VtScreen vt(60, 200, eraseInBackground);
      std::string out;
      renderer.render(s, s.takeChanges(), out);
      vt.write(out);
      expectShows(vt, s, "the screen", mode, view);
      if (HasFatalFailure()) return;
    }
  }
}

// GNU screen erases in the terminal's default colours: every blank cell is
// written instead, and the screen is blue all the same.
TEST(Ecma48Renderer, TerminalThatErasesInItsOwnColoursGetsBlanksWritten) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    runRandomUpdates(25, 80, seed, ColorMode::Ansi16, false);
    if (HasFatalFailure()) return;
  }
}

// Centred in a larger window, with black around it; a band of the rows of a
// smaller one, standing still or moving (scrolled, or painted afresh).
TEST(Ecma48Renderer, EveryWindowShowsTheScreenWhereTheViewPutsIt) {
  struct Case {
    int rows, columns;
    bool moving;
  };
  const Case cases[] = {{40, 132, false}, {30, 120, false}, {60, 200, false}, {25, 81, false},
                        {24, 80, false},  {24, 80, true},   {23, 80, true},   {20, 80, true},
                        {1, 80, true},    {20, 100, true},  {26, 80, false}};
  for (ColorMode mode : kModes) {
    for (const Case& c : cases) {
      runRandomUpdates(c.rows, c.columns, 99, mode, true, c.moving);
      if (HasFatalFailure()) return;
    }
  }
  // Where the terminal erases in its own colours the border is written.
  runRandomUpdates(30, 100, 7, ColorMode::Indexed256, false);
  runRandomUpdates(20, 80, 8, ColorMode::Ansi16, false, true);
}

TEST(Ecma48Renderer, ScrollingTheTextAreaUsesTheScrollingRegion) {
  TextScreen s;
  Ecma48Renderer renderer(Profile{.charset = terminal::Charset::Utf8});
  VtScreen vt;
  s.setColor(7, 9);
  s.clearScreen();
  for (int i = 1; i <= 23; ++i) s.printLine("row " + std::to_string(i) + std::string(60, '.'));
  std::string out;
  renderer.render(s, s.takeChanges(), out);
  vt.write(out);
  out.clear();
  s.printLine("one more");
  s.printLine("and another");
  renderer.render(s, s.takeChanges(), out);
  vt.write(out);
  // The emulated terminal leaves a row that scrolls in in its own colours:
  // blue there is the renderer's doing.
  expectShows(vt, s, "after scrolling");
  EXPECT_TRUE(isColor(vt.cell(24, 80).background, 1, ColorMode::Ansi16));
  // Two scrolls and two short rows, not 24 rows repainted.
  EXPECT_LT(out.size(), 80u) << out.size();
  EXPECT_EQ(vt.regionTop(), 1);
  EXPECT_EQ(vt.regionBottom(), 24);
}

// A band that moves by a row or two is scrolled, not painted afresh: the key
// labels coming on under a full page at 80x24, then going off again, and
// a band moving up. A text-area scroll inside a band is the band's scroll.
TEST(Ecma48Renderer, ABandThatMovesIsScrolled) {
  TextScreen s;
  Ecma48Renderer renderer(Profile{.charset = terminal::Charset::Utf8});
  VtScreen vt(24, 80);
  s.setColor(7, 9);
  s.clearScreen();
  for (int i = 2; i <= 24; ++i) {
    s.setPosition(i, 1);
    s.printText("row " + std::to_string(i) + std::string(60, '.'));
  }
  terminal::View view = terminal::viewFor({24, 80}, terminal::rowsInUse(s), std::nullopt, 1);
  renderer.setView(view);
  std::string out;
  renderer.render(s, s.takeChanges(), out);
  vt.write(out);
  struct Step {
    const char* what;
    std::function<void()> change;
    int top;
  };
  const Step steps[] = {
      {"the labels on", [&] { s.toggleKeyLabels(); }, 2},
      {"the labels off", [&] { s.toggleKeyLabels(); }, 2},
      {"row 1 in use",
       [&] {
         s.setPosition(1, 1);
         s.printText("top");
       },
       1},
      {"the text area scrolls", [&] { s.setPosition(24, 1), s.lineEnd(); }, 1},
  };
  for (const Step& step : steps) {
    step.change();
    view = terminal::viewFor({24, 80}, terminal::rowsInUse(s), std::nullopt, view.top);
    ASSERT_EQ(view.top, step.top) << step.what;
    renderer.setView(view);
    out.clear();
    renderer.render(s, s.takeChanges(), out);
    vt.write(out);
    expectShows(vt, s, step.what, ColorMode::Ansi16, view);
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << step.what;
    EXPECT_LT(out.size(), 100u) << step.what << ": " << out.size() << " bytes";
  }
}

// Each row that comes in takes the colours current when it scrolled in,
// the whole screen's scroll (row 25 included) as well as the text area's.
TEST(Ecma48Renderer, RowsThatScrollInAreBlankInTheirColors) {
  struct Case {
    int background;    // the colour set before the scrolls
    int scrolls;       // rows that come in
    bool wholeScreen;  // the whole screen scrolls, not the text area
  };
  const Case cases[] = {
      {1, 1, false}, {4, 3, false}, {0, 2, false}, {6, 2, true}, {2, 1, true},
  };
  for (ColorMode mode : kModes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(modeName(mode) + ", background " + std::to_string(c.background));
      TextScreen s;
      Ecma48Renderer renderer(Profile{.charset = terminal::Charset::Utf8, .colors = mode});
      VtScreen vt;
      s.setColor(14, 5);
      s.clearScreen();
      for (int i = 1; i <= 23; ++i) s.printLine("row " + std::to_string(i));
      s.printText("row 24");
      std::string out;
      renderer.render(s, s.takeChanges(), out);
      s.setColor(7, c.background);
      for (int i = 0; i < c.scrolls; ++i) {
        if (c.wholeScreen) {
          s.setPosition(25, 1);
          s.terminalLineEnd();
        } else {
          s.printLine("");
        }
      }
      const TextScreen::Changes changes = s.takeChanges();
      ASSERT_EQ(changes.scrollCount, c.scrolls);
      renderer.render(s, changes, out);
      vt.write(out);
      expectShows(vt, s, "after the scrolls", mode);
      const int last = c.wholeScreen ? 25 : 24;
      for (int row = last - c.scrolls + 1; row <= last; ++row) {
        for (int column = 1; column <= 80; ++column) {
          ASSERT_TRUE(isColor(vt.cell(row, column).background, c.background, mode))
              << row << "," << column;
        }
      }
    }
  }
}

// PC colour number, its ECMA-48 foreground (SGR 30-37, 90-97), its entry of
// the 256-colour cube or grey ramp and its exact colour.
TEST(Ecma48Renderer, EveryPcColorInEveryColorMode) {
  struct Case {
    int pc;
    int ansi;     // the terminal's palette number, 0 to 15
    int indexed;  // the nearest of entries 16 to 255
    int rgb;
  };
  const Case cases[] = {
      {0, 0, 16, 0x000000},    {1, 4, 19, 0x0000AA},    {2, 2, 34, 0x00AA00},
      {3, 6, 37, 0x00AAAA},    {4, 1, 124, 0xAA0000},   {5, 5, 127, 0xAA00AA},
      {6, 3, 130, 0xAA5500},   {7, 7, 248, 0xAAAAAA},   {8, 8, 240, 0x555555},
      {9, 12, 63, 0x5555FF},   {10, 10, 83, 0x55FF55},  {11, 14, 87, 0x55FFFF},
      {12, 9, 203, 0xFF5555},  {13, 13, 207, 0xFF55FF}, {14, 11, 227, 0xFFFF55},
      {15, 15, 231, 0xFFFFFF},
  };
  for (ColorMode mode : kModes) {
    TextScreen s;
    Ecma48Renderer renderer(Profile{.charset = terminal::Charset::Utf8, .colors = mode});
    VtScreen vt;
    s.clearScreen();
    // Row pc + 1: the colour as foreground on black, then black on it as
    // background (backgrounds are 0 to 7) or blinking.
    for (const Case& c : cases) {
      s.setPosition(c.pc + 1, 1);
      s.setColor(c.pc, 0);
      s.printText("fg");
      s.setColor(c.pc + 16, c.pc);
      s.printText("bg");
    }
    std::string out;
    renderer.render(s, s.takeChanges(), out);
    vt.write(out);
    ASSERT_TRUE(vt.errors().empty()) << vt.errors().front();
    for (const Case& c : cases) {
      SCOPED_TRACE(modeName(mode) + ", PC colour " + std::to_string(c.pc));
      const int want = mode == ColorMode::Ansi16       ? c.ansi
                       : mode == ColorMode::Indexed256 ? c.indexed
                                                       : VtScreen::kDirect + c.rgb;
      EXPECT_EQ(vt.cell(c.pc + 1, 1).foreground, want);
      EXPECT_FALSE(vt.cell(c.pc + 1, 1).blink);
      EXPECT_EQ(vt.cell(c.pc + 1, 3).foreground, want);
      EXPECT_TRUE(vt.cell(c.pc + 1, 3).blink);
      if (c.pc < 8) {
        EXPECT_EQ(vt.cell(c.pc + 1, 3).background, want);
      }
      if (mode == ColorMode::Direct) {
        EXPECT_EQ(VtScreen::pcColor(want), c.pc);
      }
    }
  }
}

// The first paint of a screen of one colour costs no more than its lower
// bound in the same colour mode.
TEST(Ecma48Renderer, FirstPaintWithinItsLowerBoundInEveryColorMode) {
  for (ColorMode mode : kModes) {
    TextScreen s;
    Ecma48Renderer renderer(Profile{.charset = terminal::Charset::Utf8, .colors = mode});
    s.setColor(7, 9);
    s.clearScreen();
    for (int i = 1; i <= 20; ++i) s.printLine(std::string(static_cast<std::size_t>(i), 'x'));
    s.printText("Input Please: ");
    s.showCursor(CursorShape::Underline);
    std::string out;
    renderer.render(s, s.takeChanges(), out);
    // Showing the cursor and its shape is not part of painting a screen.
    const std::size_t cursor = std::string("\x1b[3 q\x1b[?25h").size();
    EXPECT_LE(out.size() - cursor, test::lowerBoundPaint(s, mode).size()) << modeName(mode);
  }
}

// enter() puts the keypad and the cursor keys in application mode, sets
// xterm's metaSendsEscape and asks for the cursor style; every way out
// resets them. Without the keypad modes nothing of it is sent.
TEST(TerminalModes, SetOnEnteringAndResetOnEveryWayOut) {
  struct Case {
    bool modes;
    bool meta;             // metaSendsEscape as well
    bool viaRestoreBytes;  // handed back by the signal path, not handBack()
  };
  const Case cases[] = {
      {true, true, false}, {true, true, true},    {true, false, false},
      {true, false, true}, {false, false, false}, {false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "modes " << c.modes << ", meta " << c.meta << ", restore "
                                    << c.viaRestoreBytes);
    const Profile profile{.charset = terminal::Charset::Utf8,
                          .keypadModes = c.modes,
                          .askCursorStyle = c.modes,
                          .metaSendsEscape = c.meta};
    TextScreen s;
    TerminalModes modes(profile);
    Ecma48Renderer renderer(profile);
    VtScreen vt;
    vt.write(c.meta ? "" : "\x1b[?1036h");  // a terminal whose own setting is on
    const std::string before = modes.restoreBytes();
    std::string out;
    modes.enter(out);
    s.setColor(7, 1);
    s.clearScreen();
    s.showCursor(CursorShape::Underline);
    renderer.render(s, s.takeChanges(), out);
    vt.write(out);
    ASSERT_TRUE(vt.errors().empty()) << vt.errors().front();
    EXPECT_EQ(vt.keypadApplication(), c.modes);
    EXPECT_FALSE(vt.cursorKeysApplication());  // PuTTY's Ctrl-Left is its own only in normal mode
    EXPECT_TRUE(vt.metaSendsEscape());         // set here, or the terminal's own
    EXPECT_EQ(vt.cursorStyleRequests(), c.modes ? 1 : 0);
    if (c.modes) {
      EXPECT_NE(modes.restoreBytes(), before);
    }

    out.clear();
    if (c.viaRestoreBytes) {
      out = modes.restoreBytes();
    } else {
      modes.handBack(renderer.shapeChanged(), out);
      renderer.handBackCursor(terminal::Place{5, 1}, out);
    }
    vt.write(out);
    ASSERT_TRUE(vt.errors().empty()) << vt.errors().front();
    EXPECT_FALSE(vt.keypadApplication());
    EXPECT_FALSE(vt.cursorKeysApplication());
    EXPECT_EQ(vt.metaSendsEscape(), !c.meta);
    EXPECT_EQ(vt.cursorStyleRequests(), c.modes ? 1 : 0);
  }
}

// What a program before left set (insert mode, the line-drawing set, shifted
// out, origin mode in a scrolling region, no autowrap) is reset with the
// first screen, which then shows as written.
TEST(Ecma48Output, ATerminalLeftDirtyIsResetWithTheFirstScreen) {
  for (bool keypad : {false, true}) {
    SCOPED_TRACE(keypad ? "with the keypad modes" : "without");
    terminal::Ecma48Output output(
        Profile{.charset = terminal::Charset::Utf8, .keypadModes = keypad});
    VtScreen vt;
    vt.write("\x1b[4h\x1b(0\x0e\x1b[5;10r\x1b[?6h\x1b[?7l");
    ASSERT_TRUE(vt.insertMode() && vt.lineDrawing() && vt.originMode() && !vt.autowrap());
    TextScreen s;
    s.setColor(7, 9);
    s.clearScreen();
    s.setPosition(24, 75);
    s.printText("Select");
    std::string out;
    output.setView(terminal::View{}, out);
    output.present(s, s.takeChanges(), out);
    vt.write(out);
    ASSERT_TRUE(vt.errors().empty()) << vt.errors().front();
    expectShows(vt, s, "first screen");
    EXPECT_EQ(vt.regionTop(), 1);
    EXPECT_EQ(vt.regionBottom(), 25);
  }
}

// Modes not set are not reset: a terminal handed back before the program
// set anything keeps whatever modes it had.
TEST(TerminalModes, ModesNotSetAreLeftAlone) {
  TerminalModes modes(Profile{.charset = terminal::Charset::Utf8,
                              .keypadModes = true,
                              .askCursorStyle = true,
                              .metaSendsEscape = true});
  VtScreen vt;
  vt.write("\x1b=\x1b[?1h\x1b[?1036h");
  std::string out;
  modes.handBack(false, out);
  vt.write(out);
  vt.write(modes.restoreBytes());
  ASSERT_TRUE(vt.errors().empty()) << vt.errors().front();
  EXPECT_TRUE(vt.keypadApplication());
  EXPECT_TRUE(vt.cursorKeysApplication());
  EXPECT_TRUE(vt.metaSendsEscape());
}

// The terminal output sets the modes with the first screen it shows, not
// again with the next, and again with the first one after a stop; the
// cursor style it asks for once.
TEST(Ecma48Output, ModesWithTheFirstScreenAndAfterEveryStop) {
  terminal::Ecma48Output output(Profile{.charset = terminal::Charset::Utf8,
                                        .keypadModes = true,
                                        .askCursorStyle = true,
                                        .metaSendsEscape = true});
  VtScreen vt;
  TextScreen s;
  std::string out;
  output.setView(terminal::View{}, out);
  s.setColor(7, 1);
  s.clearScreen();
  s.showCursor(CursorShape::Underline);
  for (int stop = 0; stop < 2; ++stop) {
    SCOPED_TRACE("after " + std::to_string(stop) + " stops");
    output.present(s, s.takeChanges(), out);
    s.printText("x");
    output.present(s, s.takeChanges(), out);
    vt.write(out);
    out.clear();
    EXPECT_TRUE(vt.keypadApplication());
    EXPECT_TRUE(vt.metaSendsEscape());
    EXPECT_EQ(vt.cursorStyleRequests(), 1);  // asked with the first screen only
    output.suspend(terminal::Place{25, 1}, out);
    vt.write(out);
    out.clear();
    EXPECT_FALSE(vt.keypadApplication());
    EXPECT_FALSE(vt.metaSendsEscape());
  }
  output.present(s, s.takeChanges(), out);
  output.close(s, s.takeChanges(), terminal::Place{s.row(), 1}, out);
  vt.write(out);
  ASSERT_TRUE(vt.errors().empty()) << vt.errors().front();
  EXPECT_FALSE(vt.keypadApplication());
  EXPECT_FALSE(vt.cursorKeysApplication());
  EXPECT_FALSE(vt.metaSendsEscape());
}

// Leaving puts back the cursor style the terminal reported, or its default
// where it reported none; the signal path's sequence does the same. kitty
// reports its own default as 1 and a blinking block as 0.
TEST(Ecma48Renderer, LeavingRestoresTheReportedCursorStyle) {
  struct Case {
    std::optional<int> reported;
    bool viaRestoreBytes;
    bool kitty = false;
    int restored = -1;  // the DECSCUSR number sent; -1: the one reported, or 0
  };
  const Case cases[] = {
      {std::nullopt, false},
      {std::nullopt, true},
      {2, false},
      {2, true},
      {5, false},
      {0, true},
      {1, false},
      {1, true, true, 0},
      {0, false, true, 1},
      {4, false, true},
      {std::nullopt, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "reported " << c.reported.value_or(-1) << ", restore "
                                    << c.viaRestoreBytes << ", kitty " << c.kitty);
    TextScreen s;
    terminal::Ecma48Output output(Profile{.charset = terminal::Charset::Utf8,
                                          .keypadModes = true,
                                          .askCursorStyle = true,
                                          .swappedStyleAnswer = c.kitty});
    VtScreen vt;
    std::string out;
    output.setView(terminal::View{}, out);
    s.clearScreen();
    s.showCursor(CursorShape::LowerHalfBlock);
    output.present(s, s.takeChanges(), out);
    if (c.reported) output.cursorStyleReported(*c.reported);
    if (c.viaRestoreBytes) {
      out += output.restoreBytes();
    } else {
      output.close(s, s.takeChanges(), terminal::Place{s.row(), 1}, out);
    }
    vt.write(out);
    ASSERT_TRUE(vt.errors().empty()) << vt.errors().front();
    EXPECT_EQ(vt.cursorStyle(), c.restored >= 0 ? c.restored : c.reported.value_or(0));
  }
}

TEST(Ecma48Renderer, UnchangedScreenSendsNothing) {
  TextScreen s;
  Ecma48Renderer renderer(Profile{.charset = terminal::Charset::Utf8});
  s.setColor(7, 9);
  s.clearScreen();
  s.printLine("text");
  s.showCursor(CursorShape::Underline);
  std::string out;
  renderer.render(s, s.takeChanges(), out);
  out.clear();
  renderer.render(s, s.takeChanges(), out);
  EXPECT_EQ(out, "");
}

TEST(TerminalModes, HandingBackRestoresTheTerminal) {
  for (bool linux : {false, true}) {
    const Profile profile{.charset = terminal::Charset::Utf8,
                          .cursorShapes = linux ? terminal::CursorShapes::LinuxConsole
                                                : terminal::CursorShapes::Decscusr};
    TextScreen s;
    TerminalModes modes(profile);
    Ecma48Renderer renderer(profile);
    VtScreen vt;
    s.setColor(7, 9);
    s.clearScreen();
    for (int i = 0; i < 30; ++i) s.printLine("x");
    s.showCursor(CursorShape::LowerHalfBlock);
    std::string out;
    renderer.render(s, s.takeChanges(), out);
    s.hideCursor();
    renderer.render(s, s.takeChanges(), out);
    modes.handBack(renderer.shapeChanged(), out);
    renderer.handBackCursor(terminal::Place{7, 12}, out);
    vt.write(out);
    EXPECT_TRUE(vt.errors().empty());
    EXPECT_TRUE(vt.cursorVisible());
    EXPECT_EQ(vt.cursorRow(), 7);
    EXPECT_EQ(vt.cursorColumn(), 12);
    EXPECT_EQ(vt.cursorStyle(), 0);
    EXPECT_EQ(vt.regionTop(), 1);
    EXPECT_EQ(vt.regionBottom(), 25);
    vt.write("z");
    EXPECT_EQ(vt.cell(7, 12).background, -1);  // default colours for what comes next
    EXPECT_EQ(vt.cell(7, 12).foreground, -1);
  }
}

TEST(Ecma48Renderer, WithoutUtf8GlyphsBecomeAsciiStandIns) {
  TextScreen s;
  Ecma48Renderer renderer(Profile{});
  s.clearScreen();
  for (int code = 0; code < 256; ++code) s.writeChar(static_cast<std::uint8_t>(code));
  std::string out;
  renderer.render(s, s.takeChanges(), out);
  for (unsigned char c : out) EXPECT_LT(c, 0x80);
}

}  // namespace
