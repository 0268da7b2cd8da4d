// SPDX-License-Identifier: MIT
#include "terminal/output/console_cells.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/tour.h"
#include "terminal/cp437.h"
#include "terminal/output/ecma48.h"

namespace terminal {
namespace {

constexpr int kRows = TextScreen::kRows;
constexpr int kColumns = TextScreen::kColumns;

// The console's attribute bits, as documented for CHAR_INFO.
constexpr std::uint16_t kForegroundBlue = 0x0001;
constexpr std::uint16_t kForegroundGreen = 0x0002;
constexpr std::uint16_t kForegroundRed = 0x0004;
constexpr std::uint16_t kForegroundIntensity = 0x0008;
constexpr std::uint16_t kBackgroundBlue = 0x0010;
constexpr std::uint16_t kBackgroundGreen = 0x0020;
constexpr std::uint16_t kBackgroundRed = 0x0040;
constexpr std::uint16_t kBackgroundIntensity = 0x0080;
constexpr std::uint16_t kLightGrey = kForegroundRed | kForegroundGreen | kForegroundBlue;

// ----------------------------------------------------------------------------
// Glyphs

struct GlyphCase {
  std::uint8_t code;
  char16_t glyph;
};

constexpr GlyphCase kGlyphs[] = {
    {0, u' '},   {1, u'☺'},   {2, u'☻'},   {7, u'•'},        {13, u'♪'},  {27, u'←'},  {' ', u' '},
    {'A', u'A'}, {'~', u'~'}, {127, u'⌂'}, {128, u'Ç'},      {130, u'é'}, {176, u'░'}, {179, u'│'},
    {186, u'║'}, {196, u'─'}, {201, u'╔'}, {205, u'═'},      {218, u'┌'}, {219, u'█'}, {220, u'▄'},
    {224, u'α'}, {227, u'π'}, {254, u'■'}, {255, u'\u00A0'},
};

TEST(ConsoleCells, GlyphsAreTheCodePage437Pictures) {
  for (const GlyphCase& c : kGlyphs) {
    EXPECT_EQ(consoleGlyph(c.code), c.glyph) << "code " << int{c.code};
  }
}

// One UTF-16 unit says every glyph: none is a control character, half of a
// surrogate pair, or a code point cut short; each leads back to its code.
TEST(ConsoleCells, EveryCodeIsOneUnitThatLeadsBackToIt) {
  for (int code = 1; code < 256; ++code) {
    const char16_t glyph = consoleGlyph(static_cast<std::uint8_t>(code));
    EXPECT_FALSE(glyph < 0x20 || glyph == 0x7F) << "code " << code;
    EXPECT_FALSE(glyph >= 0xD800 && glyph <= 0xDFFF) << "code " << code;
    EXPECT_EQ(char32_t{glyph}, cp437::toUnicode(static_cast<std::uint8_t>(code))) << code;
    EXPECT_EQ(cp437::fromUnicode(glyph), code) << "code " << code;
  }
}

// ----------------------------------------------------------------------------
// Attributes and colours

struct AttributeCase {
  const char* what;
  Attribute pc;
  std::uint16_t console;
};

const AttributeCase kAttributes[] = {
    {"the menu: light grey on blue", makeAttribute(7, 1, false), kLightGrey | kBackgroundBlue},
    {"the console's own light grey on black", makeAttribute(7, 0, false), kLightGrey},
    {"white on black", makeAttribute(15, 0, false), kLightGrey | kForegroundIntensity},
    {"yellow on red", makeAttribute(14, 4, false),
     kForegroundRed | kForegroundGreen | kForegroundIntensity | kBackgroundRed},
    {"black on light grey", makeAttribute(0, 7, false),
     kBackgroundRed | kBackgroundGreen | kBackgroundBlue},
    {"light blue on cyan", makeAttribute(9, 3, false),
     kForegroundBlue | kForegroundIntensity | kBackgroundGreen | kBackgroundBlue},
    {"brown on magenta", makeAttribute(6, 5, false),
     kForegroundRed | kForegroundGreen | kBackgroundRed | kBackgroundBlue},
    {"blinking light grey on blue: its colours, steady", makeAttribute(7, 1, true),
     kLightGrey | kBackgroundBlue},
    {"blinking light red on green: its colours, steady", makeAttribute(12, 2, true),
     kForegroundRed | kForegroundIntensity | kBackgroundGreen},
};

TEST(ConsoleCells, AttributesAreThePcColours) {
  for (const AttributeCase& c : kAttributes) {
    EXPECT_EQ(consoleAttributes(c.pc), c.console) << c.what;
  }
}

// No attribute the screen can hold asks the console for a bright background
// or anything beyond the colour bits; the colours are the PC's numbers.
TEST(ConsoleCells, EveryAttributeKeepsItsColoursAndNoMore) {
  for (int foreground = 0; foreground < 16; ++foreground) {
    for (int background = 0; background < 8; ++background) {
      for (bool blink : {false, true}) {
        const std::uint16_t got = consoleAttributes(makeAttribute(foreground, background, blink));
        EXPECT_EQ(got & 0x0F, foreground) << foreground << " on " << background;
        EXPECT_EQ((got >> 4) & 0x07, background) << foreground << " on " << background;
        EXPECT_EQ(got & ~0x7F, 0) << foreground << " on " << background;
        EXPECT_EQ(got & kBackgroundIntensity, 0);
      }
    }
  }
}

TEST(ConsoleCells, TheColourTableIsThePcPaletteAsColorrefs) {
  const std::array<std::uint32_t, 16> table = pcColorTable();
  // COLORREF is 0x00BBGGRR.
  const std::array<std::uint32_t, 16> expected = {
      0x000000, 0xAA0000, 0x00AA00, 0xAAAA00, 0x0000AA, 0xAA00AA, 0x0055AA, 0xAAAAAA,
      0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF,
  };
  EXPECT_EQ(table, expected);
}

// ----------------------------------------------------------------------------
// The cells of a rectangle

TextScreen numberedScreen() {
  TextScreen s;
  s.setColor(7, 1);
  s.clearScreen();
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      s.setPosition(row, column);
      s.setColor((row + column) % 16, column % 8);
      s.writeChar(static_cast<std::uint8_t>((row * kColumns + column) % 256));
    }
  }
  return s;
}

TEST(ConsoleCells, ARectanglesCellsComeRowByRow) {
  const TextScreen s = numberedScreen();
  std::vector<ConsoleCell> cells;
  consoleCellsOf(s, terminal::View{}, CellRect{21, 29, 23, 33}, cells);
  ASSERT_EQ(cells.size(), 15u);
  for (int row = 21; row <= 23; ++row) {
    for (int column = 29; column <= 33; ++column) {
      const Cell& want = s.cell(row + 1, column + 1);
      const ConsoleCell& got = cells[static_cast<std::size_t>((row - 21) * 5 + column - 29)];
      EXPECT_EQ(got.glyph, consoleGlyph(want.code)) << row << "," << column;
      EXPECT_EQ(got.attributes, consoleAttributes(want.attr)) << row << "," << column;
    }
  }
}

// The screen where the view puts it, centred in a larger window or a band of
// rows of a smaller one, and the border around it black; a rectangle of the
// screen is found in the window at the same place.
TEST(ConsoleCells, TheScreenStandsWhereTheViewPutsItWithABlackBorder) {
  const TextScreen s = numberedScreen();
  for (const terminal::WindowSize window : {terminal::WindowSize{30, 100}, {20, 100}, {24, 80}}) {
    const terminal::View view = terminal::viewFor(window, {4, 23}, std::nullopt, 1);
    SCOPED_TRACE(testing::Message() << window.columns << "x" << window.rows);
    std::vector<ConsoleCell> cells;
    consoleCellsOf(s, view, CellRect{0, 0, window.rows - 1, window.columns - 1}, cells);
    ASSERT_EQ(cells.size(), static_cast<std::size_t>(window.rows * window.columns));
    for (int row = 0; row < window.rows; ++row) {
      for (int column = 0; column < window.columns; ++column) {
        const ConsoleCell& got = cells[static_cast<std::size_t>(row * window.columns + column)];
        const int screenRow = row - view.rowOffset + view.top;
        const int screenColumn = column - view.columnOffset + 1;
        if (view.shows(screenRow) && screenColumn >= 1 && screenColumn <= kColumns) {
          EXPECT_EQ(got, consoleCell(s.cell(screenRow, screenColumn))) << row << "," << column;
        } else {
          EXPECT_EQ(got, (ConsoleCell{u' ', 0x07})) << row << "," << column;
        }
      }
    }
    // The cells of a rectangle of the screen are the window's cells where it stands.
    const CellRect onScreen{10, 5, 23, 70};
    const std::optional<CellRect> there = terminal::inWindow(view, onScreen);
    ASSERT_TRUE(there.has_value());
    std::vector<ConsoleCell> part;
    consoleCellsOf(s, view, *there, part);
    for (int row = there->top; row <= there->bottom; ++row) {
      const int screenRow = row - view.rowOffset + view.top;  // from 1
      ASSERT_TRUE(screenRow >= onScreen.top + 1 && screenRow <= onScreen.bottom + 1) << row;
      for (int column = there->left; column <= there->right; ++column) {
        EXPECT_EQ(part[static_cast<std::size_t>((row - there->top) * there->columns() + column -
                                                there->left)],
                  cells[static_cast<std::size_t>(row * window.columns + column)]);
      }
    }
  }
  // A rectangle wholly outside the band is not in the window at all.
  const terminal::View band = terminal::viewFor({10, 80}, {1, 10}, std::nullopt, 1);
  EXPECT_EQ(terminal::inWindow(band, CellRect{12, 0, 20, 79}), std::nullopt);
  EXPECT_EQ(terminal::inWindow(band, CellRect{8, 0, 20, 79}), (CellRect{8, 0, 9, 79}));
}

// ----------------------------------------------------------------------------
// The window too small

TEST(ConsoleCells, TheTooSmallWindowIsBlankButForItsFirstRow) {
  struct Size {
    int rows, columns;
  };
  const std::string_view message = "Needs 80x24.";
  for (Size size : {Size{20, 50}, Size{24, 80}, Size{25, 79}, Size{1, 10}, Size{3, 0}}) {
    std::vector<ConsoleCell> cells;
    tooSmallCells(size.rows, size.columns, 0x07, message, cells);
    ASSERT_EQ(cells.size(), static_cast<std::size_t>(size.rows * size.columns));
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const char16_t glyph = i < message.size() ? static_cast<char16_t>(message[i]) : u' ';
      EXPECT_EQ(cells[i], (ConsoleCell{glyph, 0x07}))
          << size.rows << "x" << size.columns << " " << i;
    }
  }
}

// ----------------------------------------------------------------------------
// What changed

struct DiffCase {
  const char* what;
  std::function<void(TextScreen&)> edit;
  std::optional<CellRect> changed;
};

const DiffCase kDiffCases[] = {
    {"nothing", [](TextScreen&) {}, std::nullopt},
    {"one cell",
     [](TextScreen& s) {
       s.setPosition(22, 30);
       s.writeChar('a');
     },
     CellRect{21, 29, 21, 29}},
    {"a word",
     [](TextScreen& s) {
       s.setPosition(22, 30);
       s.printText("abc");
     },
     CellRect{21, 29, 21, 31}},
    {"two cells apart: the rectangle between them",
     [](TextScreen& s) {
       s.setPosition(3, 70);
       s.writeChar('x');
       s.setPosition(22, 30);
       s.writeChar('y');
     },
     CellRect{2, 29, 21, 69}},
    {"the first and the last cell: the whole screen",
     [](TextScreen& s) {
       s.setPosition(1, 1);
       s.writeChar('x');
       s.setPosition(25, 80);
       s.writeChar('y');
     },
     CellRect{0, 0, 24, 79}},
    {"a colour alone",
     [](TextScreen& s) {
       s.setColor(15, 1);
       s.setPosition(10, 40);
       s.writeChar(' ');
     },
     CellRect{9, 39, 9, 39}},
    {"blinking alone: the cell is given again",
     [](TextScreen& s) {
       s.setColor(23, 1);
       s.setPosition(10, 40);
       s.writeChar(' ');
     },
     CellRect{9, 39, 9, 39}},
    {"the same character written again",
     [](TextScreen& s) {
       s.setPosition(5, 5);
       s.writeChar(' ');
     },
     std::nullopt},
    {"the key labels", [](TextScreen& s) { s.toggleKeyLabels(); }, CellRect{24, 0, 24, 73}},
    {"a cleared screen in other colours",
     [](TextScreen& s) {
       s.setColor(7, 0);
       s.clearScreen();
     },
     CellRect{0, 0, 24, 79}},
    {"the cursor moved and shown: no cell",
     [](TextScreen& s) {
       s.setPosition(12, 12);
       s.showCursor(CursorShape::LowerHalfBlock);
     },
     std::nullopt},
};

TEST(ConsoleCellDiff, TheSmallestRectangleOfWhatChanged) {
  for (const DiffCase& c : kDiffCases) {
    TextScreen s;
    s.setColor(7, 1);
    s.clearScreen();
    ConsoleCellDiff diff;
    EXPECT_EQ(diff.changed(s), (CellRect{0, 0, 24, 79})) << c.what << ": nothing given yet";
    diff.given(s);
    c.edit(s);
    EXPECT_EQ(diff.changed(s), c.changed) << c.what;
    diff.given(s);
    EXPECT_EQ(diff.changed(s), std::nullopt) << c.what << ": given";
    diff.invalidate();
    EXPECT_EQ(diff.changed(s), (CellRect{0, 0, 24, 79})) << c.what << ": invalidated";
  }
}

// Every screen of the viewer, one after another, written as the console
// output writes it: the console ends up showing each exactly, and each
// rectangle is the smallest, every one of its edges holding a cell that
// changed.
TEST(ConsoleCellDiff, TheConsoleShowsEveryScreenOfTheTour) {
  const std::vector<test::Shot> shots = test::tourViewer();
  ASSERT_GT(shots.size(), 10u);
  std::array<ConsoleCell, kRows * kColumns> console{};
  console.fill(ConsoleCell{u'?', 0x4F});
  ConsoleCellDiff diff;
  std::optional<TextScreen> previous;
  std::vector<ConsoleCell> cells;
  for (const test::Shot& shot : shots) {
    const std::optional<CellRect> rect = diff.changed(shot.screen);
    if (rect) {
      consoleCellsOf(shot.screen, terminal::View{}, *rect, cells);
      ASSERT_EQ(cells.size(), static_cast<std::size_t>(rect->rows() * rect->columns()));
      for (int row = rect->top; row <= rect->bottom; ++row) {
        for (int column = rect->left; column <= rect->right; ++column) {
          console[static_cast<std::size_t>(row * kColumns + column)] =
              cells[static_cast<std::size_t>((row - rect->top) * rect->columns() + column -
                                             rect->left)];
        }
      }
    }
    diff.given(shot.screen);
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        ASSERT_EQ(console[static_cast<std::size_t>(row * kColumns + column)],
                  consoleCell(shot.screen.cell(row + 1, column + 1)))
            << shot.name << " at " << row << "," << column;
      }
    }
    if (previous && rect) {
      auto differs = [&](int row, int column) {
        return !(previous->cell(row + 1, column + 1) == shot.screen.cell(row + 1, column + 1));
      };
      bool top = false, bottom = false, left = false, right = false;
      for (int column = rect->left; column <= rect->right; ++column) {
        top = top || differs(rect->top, column);
        bottom = bottom || differs(rect->bottom, column);
      }
      for (int row = rect->top; row <= rect->bottom; ++row) {
        left = left || differs(row, rect->left);
        right = right || differs(row, rect->right);
      }
      EXPECT_TRUE(top && bottom && left && right)
          << shot.name << ": a larger rectangle than needed";
    }
    if (previous && !rect) {
      for (int row = 1; row <= kRows; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
          ASSERT_EQ(previous->cell(row, column), shot.screen.cell(row, column)) << shot.name;
        }
      }
    }
    previous = shot.screen;
  }
}

}  // namespace
}  // namespace terminal
