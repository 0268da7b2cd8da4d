// SPDX-License-Identifier: MIT
#include "terminal/view.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/tour.h"

namespace {

using console::TextScreen;
using terminal::Place;
using terminal::RowsInUse;
using terminal::View;
using terminal::viewFor;
using terminal::WindowSize;

// The rows in use of the viewer's screens, as measured on its tour below.
constexpr RowsInUse kMenu{5, 22};
constexpr RowsInUse kLongPage{2, 24};      // N2
constexpr RowsInUse kScrolledPage{1, 24};  // N1 after its scroll
constexpr RowsInUse kLabelsOn{5, 25};      // the menu with the key labels
constexpr RowsInUse kRedoLow{5, 24};       // the menu's Redo from start, the prompt on row 24
constexpr RowsInUse kBreakLow{1, 25};      // the break on N1's prompt: its lines on rows 24, 25

struct Expected {
  bool fits;
  int top = 1;
  int rows = 25;
  int rowOffset = 0;
  int columnOffset = 0;
  int neededRows = 0;
};

struct Case {
  const char* screen;
  RowsInUse used;
  std::optional<int> endingRow;
  WindowSize window;
  Expected view;
};

// Each screen in each window the users have, from a band that starts at the top.
const Case kCases[] = {
    {"menu", kMenu, {}, {25, 80}, {true}},
    {"menu", kMenu, {}, {24, 80}, {true, 1, 24}},
    {"menu", kMenu, {}, {23, 80}, {true, 1, 23}},
    {"menu", kMenu, {}, {20, 80}, {true, 3, 20}},
    {"menu", kMenu, {}, {17, 80}, {false, 1, 17, 0, 0, 18}},
    {"menu", kMenu, {}, {30, 79}, {false, 1, 25, 2, 0, 18}},
    {"menu", kMenu, {}, {30, 120}, {true, 1, 25, 2, 20}},
    {"menu", kMenu, {}, {60, 200}, {true, 1, 25, 17, 60}},
    {"long page", kLongPage, {}, {25, 80}, {true}},
    {"long page", kLongPage, {}, {24, 80}, {true, 1, 24}},
    {"long page", kLongPage, {}, {23, 80}, {true, 2, 23}},
    {"long page", kLongPage, {}, {20, 80}, {false, 1, 20, 0, 0, 23}},
    {"long page", kLongPage, {}, {60, 200}, {true, 1, 25, 17, 60}},
    {"N1 scrolled", kScrolledPage, {}, {24, 80}, {true, 1, 24}},
    {"N1 scrolled", kScrolledPage, {}, {23, 80}, {false, 1, 23, 0, 0, 24}},
    {"N1 scrolled", kScrolledPage, {}, {23, 121}, {false, 1, 23, 0, 20, 24}},
    {"labels on", kLabelsOn, {}, {24, 80}, {true, 2, 24}},
    {"labels on", kLabelsOn, {}, {20, 80}, {false, 1, 20, 0, 0, 21}},
    {"labels on", kLabelsOn, {}, {30, 120}, {true, 1, 25, 2, 20}},
    {"Redo from start low", kRedoLow, {}, {24, 80}, {true, 1, 24}},
    {"Redo from start low", kRedoLow, {}, {20, 80}, {true, 5, 20}},
    {"the break low", kBreakLow, 25, {25, 80}, {true}},
    {"the break low", kBreakLow, 25, {24, 80}, {true, 2, 24}},
    {"the break low", kBreakLow, 25, {23, 80}, {true, 3, 23}},
    {"the break low", kBreakLow, 25, {2, 80}, {true, 24, 2}},
    {"the break high", {1, 12}, 12, {10, 80}, {true, 3, 10}},
    {"the break", kBreakLow, 25, {30, 79}, {false, 1, 25, 2, 0, 25}},
    {"the break", kBreakLow, 25, {60, 200}, {true, 1, 25, 17, 60}},
    {"a blank screen", {}, {}, {1, 80}, {true, 1, 1}},
    {"a blank screen", {}, {}, {25, 10}, {false, 1, 25, 0, 0, 1}},
};

TEST(View, EachScreenInEachWindow) {
  for (const Case& c : kCases) {
    const View view = viewFor(c.window, c.used, c.endingRow, 1);
    SCOPED_TRACE(testing::Message()
                 << c.screen << " at " << c.window.columns << "x" << c.window.rows);
    EXPECT_EQ(view.fits, c.view.fits);
    EXPECT_EQ(view.top, c.view.top);
    EXPECT_EQ(view.rows, c.view.rows);
    EXPECT_EQ(view.rowOffset, c.view.rowOffset);
    EXPECT_EQ(view.columnOffset, c.view.columnOffset);
    if (!c.view.fits) {
      EXPECT_EQ(view.neededRows, c.view.neededRows);
    }
    EXPECT_EQ(view.window, c.window);
  }
}

// The band stays while the rows in use lie inside it, and moves the least
// distance that brings them in when they do not.
TEST(View, TheBandStaysUntilItMustMoveAndThenMovesTheLeast) {
  struct Step {
    RowsInUse used;
    int top;  // the band's first row after it
  };
  const Step steps[] = {
      {kMenu, 3},     // 5-22 in 20 rows: down to 3-22
      {{5, 22}, 3},   // the user types: no jump
      {{3, 20}, 3},   // inside: stays
      {kRedoLow, 5},  // Redo from start on 23 and 24: down by two
      {{2, 15}, 2},   // a page from row 2: up to it
      {{10, 25}, 6},  // down to the bottom
      {{1, 1}, 1},    // up to the top
      {{1, 21}, 1},   // does not fit: the band stays for later
      {{6, 25}, 6},
  };
  int top = 1;
  for (const Step& step : steps) {
    const View view = viewFor({20, 80}, step.used, std::nullopt, top);
    SCOPED_TRACE(testing::Message() << "rows " << step.used.first << "-" << step.used.last);
    EXPECT_EQ(view.fits, step.used.count() <= 20);
    EXPECT_EQ(view.top, step.top);
    top = view.top;
  }
  // A window too narrow for the band leaves it where it stood.
  EXPECT_EQ(viewFor({20, 60}, {23, 24}, std::nullopt, 2).top, 2);
  // A window that grows keeps the band inside the screen.
  EXPECT_EQ(viewFor({24, 80}, {6, 25}, std::nullopt, 6).top, 2);
}

// Every screen of the viewer fits 80 by 24, and every one but N1's scrolled
// page 80 by 23; the rows in use of the menu are those the table above uses.
TEST(View, TheViewersScreensFitTheWindowsPeopleHave) {
  const std::vector<test::Shot> shots = test::tourViewer();
  ASSERT_GT(shots.size(), 10u);
  int tallest = 0;
  std::string tallestName;
  for (const test::Shot& shot : shots) {
    const RowsInUse used = terminal::rowsInUse(shot.screen);
    if (shot.name == "menu") {
      EXPECT_EQ(used, kMenu);
    }
    EXPECT_TRUE(viewFor({24, 80}, used, std::nullopt, 1).fits) << shot.name;
    if (used.count() > tallest) {
      tallest = used.count();
      tallestName = shot.name;
    }
    if (shot.name != "N1") {
      EXPECT_TRUE(viewFor({23, 80}, used, std::nullopt, 1).fits) << shot.name;
    }
  }
  EXPECT_EQ(tallest, 24) << tallestName;
}

TEST(View, RowsInUseAreTheInkTheCursorAndTheLabels) {
  TextScreen s;
  s.setColor(7, 9);
  s.clearScreen();
  EXPECT_TRUE(terminal::rowsInUse(s).empty());
  s.setPosition(10, 80);
  s.writeChar(static_cast<std::uint8_t>(255));  // no ink: the non-breaking space
  s.setPosition(12, 1);
  s.writeChar(0);
  EXPECT_TRUE(terminal::rowsInUse(s).empty());
  s.setPosition(11, 80);
  s.writeChar('x');
  EXPECT_EQ(terminal::rowsInUse(s), (RowsInUse{11, 11}));
  s.setPosition(7, 3);
  s.showCursor(console::CursorShape::Underline);
  EXPECT_EQ(terminal::rowsInUse(s), (RowsInUse{7, 11}));
  s.toggleKeyLabels();
  EXPECT_EQ(terminal::rowsInUse(s), (RowsInUse{7, 25}));
  s.hideCursor();
  s.toggleKeyLabels();
  EXPECT_EQ(terminal::rowsInUse(s), (RowsInUse{11, 11}));
}

TEST(View, TheMessageNamesWhatTheScreenNeedsInTheLongestWordingThatFits) {
  struct Message {
    int columns;
    int neededRows;
    const char* text;
  };
  const Message messages[] = {
      {79, 24, "Please make the terminal at least 80 columns by 24 rows."},
      {56, 18, "Please make the terminal at least 80 columns by 18 rows."},
      {55, 18, "Please make the terminal at least 80x18."},
      {40, 25, "Please make the terminal at least 80x25."},
      {39, 25, "Needs 80x25."},
      {11, 25, "Needs 80x25"},
      {5, 25, "Needs"},
      {0, 25, ""},
      {70, 1, "Please make the terminal at least 80 columns by 1 row."},
  };
  for (const Message& m : messages) {
    View view;
    view.window = {20, m.columns};
    view.fits = false;
    view.neededRows = m.neededRows;
    EXPECT_EQ(terminal::tooSmallMessage(view), m.text) << m.columns << " columns";
  }
}

TEST(View, TheCursorHandedBack) {
  const View whole = viewFor({25, 80}, kMenu, std::nullopt, 1);
  const View band = viewFor({20, 80}, kMenu, std::nullopt, 1);  // rows 3 to 22
  const View large = viewFor({60, 200}, kMenu, std::nullopt, 1);
  const View message = viewFor({20, 60}, kMenu, std::nullopt, 1);
  EXPECT_EQ(terminal::handBackPlace(whole, 22, 30, true), (Place{22, 30}));
  EXPECT_EQ(terminal::handBackPlace(whole, 25, 81, true), (Place{25, 80}));
  EXPECT_EQ(terminal::handBackPlace(band, 22, 30, true), (Place{20, 30}));
  EXPECT_EQ(terminal::handBackPlace(band, 24, 1, true), (Place{20, 1}));  // below the band
  EXPECT_EQ(terminal::handBackPlace(band, 1, 1, false), (Place{1, 1}));   // above it
  // Leaving a window with room around the screen: its first cell.
  EXPECT_EQ(terminal::handBackPlace(large, 22, 30, true), (Place{1, 1}));
  // A stop there: where the cursor is shown.
  EXPECT_EQ(terminal::handBackPlace(large, 22, 30, false), (Place{39, 90}));
  EXPECT_EQ(terminal::handBackPlace(message, 22, 70, true), (Place{20, 60}));
}

}  // namespace
