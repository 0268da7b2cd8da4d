#include "console/ecma48.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/cp437.h"
#include "support/vt_screen.h"

namespace {

using console::CursorShape;
using console::Ecma48Renderer;
using console::TextScreen;
using test::VtScreen;

constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Checks that the emulated terminal shows what the model holds.
void expectShows(const VtScreen& vt, const TextScreen& s, const std::string& where) {
  ASSERT_TRUE(vt.errors().empty()) << where << ": " << vt.errors().front();
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    for (int c = 1; c <= TextScreen::kColumns; ++c) {
      const console::Cell& want = s.cell(r, c);
      const VtScreen::Cell& got = vt.cell(r, c);
      char32_t glyph = want.code == 0 ? U' ' : console::cp437::toUnicode(want.code);
      ASSERT_EQ(got.glyph, glyph) << where << " at " << r << "," << c;
      ASSERT_EQ(got.background, kAnsi[console::backgroundOf(want.attr)])
          << where << " at " << r << "," << c;
      if (glyph != U' ') {
        int f = console::foregroundOf(want.attr);
        ASSERT_EQ(got.foreground, f < 8 ? kAnsi[f] : kAnsi[f - 8] + 8) << where << " at " << r << "," << c;
        ASSERT_EQ(got.blink, console::blinkOf(want.attr)) << where << " at " << r << "," << c;
      }
    }
  }
  ASSERT_EQ(vt.cursorVisible(), s.cursorVisible()) << where;
  if (s.cursorVisible()) {
    ASSERT_EQ(vt.cursorRow(), s.cursorRow()) << where;
    ASSERT_EQ(vt.cursorColumn(), s.cursorColumn()) << where;
    ASSERT_EQ(vt.cursorStyle(), s.cursorShape() == CursorShape::Underline ? 3 : 1) << where;
  }
}

// Random screen updates, each shown through the renderer into an emulated
// terminal: after every update the terminal must show exactly the model.
void runRandomUpdates(int rows, int columns, unsigned seed) {
  std::mt19937 random(seed);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  TextScreen s;
  Ecma48Renderer renderer({.utf8 = true, .linuxConsole = false});
  renderer.setSize(rows, columns);
  VtScreen vt(rows, columns);
  vt.write("shell text left on the screen\r\n$ ");
  int bells = 0;
  for (int update = 0; update < 300; ++update) {
    for (int step = pick(1, 6); step > 0; --step) {
      switch (pick(0, 11)) {
        case 0: s.setColor(pick(0, 31), pick(0, 15)); break;
        case 1: if (pick(0, 3) == 0) s.clearScreen(); break;
        case 2: {
          std::string text(pick(0, 100), ' ');
          for (char& ch : text) ch = static_cast<char>(pick(32, 126));
          s.printLine(text);
          break;
        }
        case 3: s.tabTo(static_cast<std::int16_t>(pick(-5, 100))); break;
        case 4: s.writeChar(static_cast<std::uint8_t>(pick(0, 255))); break;
        case 5: s.setPosition(pick(1, 24), pick(1, 81)); break;
        case 6: s.showCursor(pick(0, 1) ? CursorShape::Underline : CursorShape::LowerHalfBlock); break;
        case 7: s.hideCursor(); break;
        case 8: if (pick(0, 5) == 0) s.toggleKeyLabels(); break;
        case 9: if (pick(0, 5) == 0) s.terminalLineEnd(); break;
        case 10: s.beep(); ++bells; break;
        case 11: for (int n = pick(1, 30); n > 0; --n) s.printLine("scrolling"); break;
      }
    }
    std::string out;
    renderer.render(s, s.takeChanges(), out);
    vt.write(out);
    expectShows(vt, s, "update " + std::to_string(update));
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(vt.bells(), 0);
  EXPECT_LE(vt.bells(), bells);
  if (columns > TextScreen::kColumns || rows > TextScreen::kRows) {
    // Outside the 80 by 25 screen nothing of the shell's text is left, in
    // the terminal's own colours.
    for (int r = 1; r <= rows; ++r) {
      for (int c = r > TextScreen::kRows ? 1 : TextScreen::kColumns + 1; c <= columns; ++c) {
        ASSERT_EQ(vt.cell(r, c).glyph, U' ') << r << "," << c;
        ASSERT_EQ(vt.cell(r, c).background, -1) << r << "," << c;
      }
    }
  }
}

TEST(Ecma48Renderer, TerminalShowsTheModelAfterEveryUpdate) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    runRandomUpdates(25, 80, seed);
    if (HasFatalFailure()) return;
  }
}

TEST(Ecma48Renderer, LargerTerminalShowsTheScreenAtTheTopLeft) {
  runRandomUpdates(40, 132, 99);
}

TEST(Ecma48Renderer, ScrollingTheTextAreaUsesTheScrollingRegion) {
  TextScreen s;
  Ecma48Renderer renderer({});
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
  expectShows(vt, s, "after scrolling");
  // Two scrolls and two short rows, not 24 rows repainted.
  EXPECT_LT(out.size(), 80u) << out.size();
  EXPECT_EQ(vt.regionTop(), 1);
  EXPECT_EQ(vt.regionBottom(), 24);
}

TEST(Ecma48Renderer, UnchangedScreenSendsNothing) {
  TextScreen s;
  Ecma48Renderer renderer({});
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

TEST(Ecma48Renderer, LeavingRestoresTheTerminal) {
  for (bool linux : {false, true}) {
    TextScreen s;
    Ecma48Renderer renderer({.utf8 = true, .linuxConsole = linux});
    VtScreen vt;
    s.setColor(7, 9);
    s.clearScreen();
    for (int i = 0; i < 30; ++i) s.printLine("x");
    s.showCursor(CursorShape::LowerHalfBlock);
    std::string out;
    renderer.render(s, s.takeChanges(), out);
    s.hideCursor();
    renderer.render(s, s.takeChanges(), out);
    renderer.leave(7, 12, out);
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
  Ecma48Renderer renderer({.utf8 = false, .linuxConsole = false});
  s.clearScreen();
  for (int code = 0; code < 256; ++code) s.writeChar(static_cast<std::uint8_t>(code));
  std::string out;
  renderer.render(s, s.takeChanges(), out);
  for (unsigned char c : out) EXPECT_LT(c, 0x80);
}

}  // namespace
