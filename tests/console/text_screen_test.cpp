// SPDX-License-Identifier: MIT
#include "console/text_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "support/memory_terminal.h"

namespace {

using console::Attribute;
using console::makeAttribute;
using console::TextScreen;
using test::rowText;
using test::trimmedRow;

constexpr Attribute kGreyOnBlue = makeAttribute(7, 1, false);
constexpr Attribute kGreyOnBlack = makeAttribute(7, 0, false);

bool rowIs(const TextScreen& s, int row, Attribute attr) {
  for (int c = 1; c <= TextScreen::kColumns; ++c) {
    if (s.cell(row, c).attr != attr) return false;
  }
  return true;
}

TEST(Cell, EqualOnlyWithTheSameCodeAndAttribute) {
  using console::Cell;
  struct Case {
    Cell a, b;
    bool equal;
  };
  const Case cases[] = {
      {{'a', kGreyOnBlue}, {'a', kGreyOnBlue}, true},
      {{'a', kGreyOnBlue}, {'b', kGreyOnBlue}, false},
      {{'a', kGreyOnBlue}, {'a', kGreyOnBlack}, false},
      {{'a', kGreyOnBlue}, {'b', kGreyOnBlack}, false},
      {{'a', makeAttribute(7, 1, false)}, {'a', makeAttribute(7, 1, true)}, false},
      {{}, {' ', kGreyOnBlack}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal)
        << c.a.code << "/" << int{c.a.attr} << " " << c.b.code << "/" << int{c.b.attr};
    EXPECT_EQ(c.b == c.a, c.equal);
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
}

TEST(TextScreen, StartsBlankInLightGreyOnBlackAtTheTopLeft) {
  const TextScreen s;
  for (int r = 1; r <= 25; ++r) {
    EXPECT_TRUE(rowIs(s, r, kGreyOnBlack)) << "row " << r;
    EXPECT_EQ(rowText(s, r), std::string(80, ' ')) << "row " << r;
  }
  EXPECT_EQ(s.attribute(), kGreyOnBlack);
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.column(), 1);
}

TEST(TextScreen, ClearFillsAllRowsInTheCurrentColorsAndHomes) {
  TextScreen s;
  s.printLine("shell leftovers");
  s.setColor(7, 9);
  s.clearScreen();
  for (int r = 1; r <= 25; ++r) {
    EXPECT_TRUE(rowIs(s, r, kGreyOnBlue)) << "row " << r;
    EXPECT_EQ(trimmedRow(s, r), "");
  }
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.column(), 1);

  s.setColor(7, 0, 0);
  s.clearScreen();
  for (int r = 1; r <= 25; ++r) EXPECT_TRUE(rowIs(s, r, kGreyOnBlack)) << "row " << r;
}

TEST(TextScreen, ColorNumbersMapToAttributes) {
  struct Case {
    int foreground, background;
    Attribute expected;
  };
  const Case cases[] = {
      {7, 9, makeAttribute(7, 1, false)},  // background 9 shows as blue
      {15, 0, makeAttribute(15, 0, false)},
      {16 + 4, 15, makeAttribute(4, 7, true)},  // 16 and up blink
      {31, 8, makeAttribute(15, 0, true)},
  };
  for (const Case& c : cases) {
    TextScreen s;
    s.setColor(c.foreground, c.background);
    EXPECT_EQ(s.attribute(), c.expected) << c.foreground << "," << c.background;
  }
}

TEST(TextScreen, SetColorKeepsWhatIsNotGivenAndRepaintsNothing) {
  TextScreen s;
  s.setColor(7, 9);
  s.clearScreen();
  s.printText("x");
  s.setColor(std::nullopt, 4, 3);
  EXPECT_EQ(s.attribute(), makeAttribute(7, 4, false));
  EXPECT_EQ(s.border(), 3);
  EXPECT_EQ(s.cell(1, 1).attr, kGreyOnBlue);
}

TEST(TextScreen, SetColorOutOfRangeIsRefusedAndChangesNothing) {
  const int cases[][3] = {{32, 0, 0}, {-1, 0, 0}, {7, 16, 0}, {7, -1, 0}, {7, 0, 16}, {7, 0, -3}};
  for (const auto& c : cases) {
    TextScreen s;
    s.setColor(7, 9);
    EXPECT_THROW(s.setColor(c[0], c[1], c[2]), console::IllegalFunctionCall);
    EXPECT_EQ(s.attribute(), kGreyOnBlue);
    EXPECT_EQ(s.border(), 0);
  }
  TextScreen s;
  EXPECT_THROW(s.setColor(std::nullopt, std::nullopt, std::nullopt), console::IllegalFunctionCall);
}

TEST(TextScreen, TabToWritesSpacesAndWrapsColumns) {
  struct Case {
    int startColumn;
    int tab;
    int rowAfter;  // from row 1
    int columnAfter;
  };
  const Case cases[] = {
      {1, 10, 1, 10}, {12, 10, 2, 10}, {1, 0, 1, 1},    {1, -5, 1, 1},
      {1, 81, 1, 1},  {1, 90, 1, 10},  {10, 10, 1, 10}, {81, 1, 2, 1},
  };
  for (const Case& c : cases) {
    TextScreen s;
    s.clearScreen();
    for (int i = 1; i < c.startColumn; ++i) s.writeChar('x');
    s.tabTo(c.tab);
    EXPECT_EQ(s.row(), c.rowAfter) << c.startColumn << " tab " << c.tab;
    EXPECT_EQ(s.column(), c.columnAfter) << c.startColumn << " tab " << c.tab;
  }
  // The cells passed over are overwritten, not skipped, in the current
  // colours; the rest of the row stays as it was.
  TextScreen s;
  s.printText("abcdefgh");
  s.setColor(7, 9);
  s.setPosition(1, 2);
  s.tabTo(6);
  EXPECT_EQ(trimmedRow(s, 1), "a    fgh");
  for (int c = 1; c <= 8; ++c) {
    EXPECT_EQ(s.cell(1, c).attr, c >= 2 && c <= 5 ? kGreyOnBlue : kGreyOnBlack) << "column " << c;
  }
  // After a wrap, from column 1 of the next row to the target.
  s.setPosition(1, 79);
  s.tabTo(4);
  EXPECT_EQ(s.row(), 2);
  EXPECT_EQ(s.column(), 4);
  for (int c = 1; c <= 4; ++c) {
    EXPECT_EQ(s.cell(2, c).attr, c <= 3 ? kGreyOnBlue : kGreyOnBlack) << "column " << c;
  }
  EXPECT_EQ(s.cell(1, 79).attr, kGreyOnBlack);
}

TEST(TextScreen, PrintTextFitRule) {
  TextScreen s;
  s.clearScreen();
  s.tabTo(10);
  s.printLine(std::string(71, 'a'));  // ends in column 80
  EXPECT_EQ(s.cell(1, 80).code, 'a');
  EXPECT_EQ(s.row(), 2);  // one row, not two
  EXPECT_EQ(s.column(), 1);

  s.tabTo(10);
  s.printText(std::string(72, 'b'));  // does not fit: starts a new row
  EXPECT_EQ(trimmedRow(s, 2), "");
  EXPECT_EQ(trimmedRow(s, 3), std::string(72, 'b'));

  // A text too long for any row wraps at column 80 from column 1.
  TextScreen t;
  t.printText(std::string(100, 'c'));
  EXPECT_EQ(trimmedRow(t, 1), std::string(80, 'c'));
  EXPECT_EQ(trimmedRow(t, 2), std::string(20, 'c'));

  // An empty text never ends the line.
  TextScreen u;
  u.setPosition(3, 81);
  u.printText("");
  EXPECT_EQ(u.row(), 3);
  EXPECT_EQ(u.column(), 81);
}

TEST(TextScreen, WriteTextIsWriteCharForEachCharacter) {
  // From places in the middle, at a row's end, past it, and at the foot of
  // the text area (where the wrap scrolls) and on row 25; texts that end
  // before the row does, exactly at its end, and wrap once or more.
  struct Start {
    int row, column;
  };
  const Start starts[] = {{1, 1}, {3, 40}, {5, 80}, {7, 81}, {24, 70}, {24, 81}, {25, 75}};
  const std::size_t lengths[] = {0, 1, 10, 11, 41, 80, 81, 200};
  for (const Start& start : starts) {
    for (std::size_t length : lengths) {
      std::string text;
      for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
      TextScreen byText;
      TextScreen byChar;
      for (TextScreen* s : {&byText, &byChar}) {
        s->setColor(7, 9);
        s->clearScreen();
        for (int r = 1; r <= 24; ++r) s->printLine("row " + std::to_string(r));
        s->setColor(15, 4);
        s->setPosition(start.row, start.column);
      }
      byText.writeText(text);
      for (char c : text) byChar.writeChar(static_cast<std::uint8_t>(c));
      const std::string where = "from " + std::to_string(start.row) + "," +
                                std::to_string(start.column) + ", " + std::to_string(length) +
                                " characters";
      EXPECT_EQ(byText.row(), byChar.row()) << where;
      EXPECT_EQ(byText.column(), byChar.column()) << where;
      EXPECT_EQ(byText.textAreaScrolls(), byChar.textAreaScrolls()) << where;
      for (int r = 1; r <= 25; ++r) {
        EXPECT_EQ(rowText(byText, r), rowText(byChar, r)) << where << ", row " << r;
        for (int c = 1; c <= 80; ++c) {
          ASSERT_EQ(byText.cell(r, c).attr, byChar.cell(r, c).attr)
              << where << ", " << r << "," << c;
        }
      }
    }
  }
}

TEST(TextScreen, ScrollingMovesOnlyTheTextArea) {
  TextScreen s;
  s.setColor(7, 9);
  s.clearScreen();
  s.toggleKeyLabels();
  for (int i = 1; i <= 24; ++i) s.printLine("line " + std::to_string(i));
  // The 24th line end scrolled: line 1 is gone, row 24 is blank.
  EXPECT_EQ(trimmedRow(s, 1), "line 2");
  EXPECT_EQ(trimmedRow(s, 23), "line 24");
  EXPECT_EQ(trimmedRow(s, 24), "");
  EXPECT_EQ(s.row(), 24);
  EXPECT_EQ(trimmedRow(s, 25).substr(0, 1), "1");  // row 25 never moves

  s.setColor(7, 4);
  s.printLine("");
  EXPECT_TRUE(rowIs(s, 24, makeAttribute(7, 4, false)));  // the new row takes the new colours
  EXPECT_EQ(trimmedRow(s, 22), "line 24");
}

TEST(TextScreen, KeyLabelLine) {
  TextScreen s;
  s.setColor(7, 9);
  s.clearScreen();
  s.setPosition(5, 7);
  s.toggleKeyLabels();
  EXPECT_EQ(rowText(s, 25),
            "1       2       3       4       5       6       7       8       9       10      ");
  EXPECT_EQ(s.row(), 5);  // drawing it does not move the print position
  EXPECT_EQ(s.column(), 7);

  s.setColor(7, 0);
  s.clearScreen();  // drawn again, in the colours of the clear
  EXPECT_EQ(trimmedRow(s, 25).substr(72), "10");
  EXPECT_TRUE(rowIs(s, 25, kGreyOnBlack));

  s.toggleKeyLabels();
  EXPECT_EQ(trimmedRow(s, 25), "");
}

TEST(TextScreen, TerminalLineEndScrollsTheWholeScreenFromRow25) {
  TextScreen s;
  s.printText("top");
  s.setPosition(25, 1);
  s.printText("bottom");
  s.terminalLineEnd();
  EXPECT_EQ(trimmedRow(s, 24), "bottom");
  EXPECT_EQ(trimmedRow(s, 25), "");
  EXPECT_EQ(trimmedRow(s, 1), "");
  EXPECT_EQ(s.row(), 25);
}

}  // namespace
