// SPDX-License-Identifier: MIT
#include "viewer/menu.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/memory_terminal.h"

namespace {

using console::Console;
using console::makeAttribute;
using content::HelpPage;
using content::HelpTopic;
using content::kBlank;
using content::PageLine;
using content::PromptKind;
using test::MemoryTerminal;
using test::trimmedRow;

constexpr console::Attribute kGreyOnBlue = makeAttribute(7, 1, false);
constexpr console::Attribute kGreyOnBlack = makeAttribute(7, 0, false);

// Runs the viewer over the typed keys; returns the exit status.
int run(Console& console) { return viewer::runHelpViewer(console).status; }

// The menu as the screen must show it, written by hand: 25 rows of 80
// characters (tests/golden/menu.txt, which the end-to-end tests read too).
const std::vector<std::string>& goldenMenu() {
  static const std::vector<std::string> rows = [] {
    std::vector<std::string> lines;
    std::ifstream file(VARNOKA_GOLDEN_MENU);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }();
  return rows;
}

// Row 22 up to the cursor, which waits in column 30.
std::string menuPrompt() { return goldenMenu().at(21).substr(0, 29); }

void expectMenu(const console::TextScreen& s) {
  ASSERT_EQ(goldenMenu().size(), 25u) << VARNOKA_GOLDEN_MENU;
  // Row 25 holds the key labels when they are shown.
  for (int r = 1; r <= (s.keyLabels() ? 24 : 25); ++r) {
    EXPECT_EQ(test::rowText(s, r), goldenMenu()[r - 1]) << "row " << r;
  }
  EXPECT_EQ(s.row(), 22);
  EXPECT_EQ(s.column(), 30);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.cell(r, 80).attr, kGreyOnBlue) << "row " << r;
}

void expectQuitScreen(const console::TextScreen& s) {
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(trimmedRow(s, r), "") << "row " << r;
    EXPECT_EQ(s.cell(r, 1).attr, kGreyOnBlack) << "row " << r;
  }
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.column(), 1);
}

TEST(MenuLoop, QuitAnswersEndWithStatus0OnABlankGreyOnBlackScreen) {
  for (const char* answer : {"q\r", "Q\r", " q\r", "\"q\"\r"}) {
    MemoryTerminal terminal;
    Console console(terminal);
    console.screen().toggleKeyLabels();
    terminal.type(answer);
    EXPECT_EQ(run(console), 0) << answer;
    ASSERT_EQ(terminal.lines().size(), 1u);
    expectMenu(terminal.lines()[0]);
    expectQuitScreen(console.screen());
    EXPECT_FALSE(console.screen().keyLabels());
    EXPECT_TRUE(terminal.closed());
  }
}

TEST(MenuLoop, OtherAnswersRedrawTheMenu) {
  MemoryTerminal terminal;
  Console console(terminal);
  terminal.type("\rQQ\rquit\r1\rQ\r");
  EXPECT_EQ(run(console), 0);
  ASSERT_EQ(terminal.lines().size(), 5u);
  for (const console::TextScreen& s : terminal.lines()) expectMenu(s);
}

TEST(MenuLoop, TwoItemsRedoFromStartBelowWithoutRedrawingTheMenu) {
  MemoryTerminal terminal;
  Console console(terminal);
  terminal.type("q,x\rq\r");
  EXPECT_EQ(run(console), 0);
  ASSERT_EQ(terminal.lines().size(), 2u);
  const console::TextScreen& retry = terminal.lines()[1];
  EXPECT_EQ(trimmedRow(retry, 5), trimmedRow(terminal.lines()[0], 5));  // the box stays
  EXPECT_EQ(trimmedRow(retry, 22), menuPrompt() + "q,x");
  EXPECT_EQ(trimmedRow(retry, 23), "Redo from start");
  EXPECT_EQ(trimmedRow(retry, 24), "               Input Please:");
  EXPECT_EQ(retry.column(), 30);
}

TEST(MenuLoop, EndOfInputQuitsLikeQ) {
  MemoryTerminal terminal;
  Console console(terminal);
  terminal.type("abc");
  EXPECT_EQ(run(console), 0);
  expectQuitScreen(console.screen());
  EXPECT_TRUE(terminal.closed());
}

// The break and a signal end the viewer where they come, with the console
// closed and the screen left as it was: no quit screen.
TEST(MenuLoop, BreakAndSignalEndTheViewerWithTheirStatus) {
  struct Case {
    const char* name;
    console::Key key;
    console::ExitStatus expected;
  };
  const Case cases[] = {
      {"break", console::key::kCtrlC, {0, 0}},
      {"ctrl-break", console::key::kBreak, {0, 0}},
      {"signal", console::key::kTerminate, {128 + 15, 15}},
  };
  for (const Case& c : cases) {
    for (bool atPage : {false, true}) {
      MemoryTerminal terminal;
      terminal.termination = {128 + 15, 15};
      Console console(terminal);
      if (atPage) terminal.type("h\r\r");  // at the second page of H
      terminal.press(c.key);
      console::ExitStatus exit = viewer::runHelpViewer(console);
      EXPECT_EQ(exit.status, c.expected.status) << c.name << (atPage ? " at a page" : "");
      EXPECT_EQ(exit.signal, c.expected.signal) << c.name;
      EXPECT_TRUE(terminal.closed()) << c.name;
      EXPECT_EQ(console.screen().cell(1, 1).attr, kGreyOnBlue) << c.name;
      if (atPage) {
        EXPECT_EQ(trimmedRow(console, 4),
                  "         How interest on the bonds compounded continued;")
            << c.name;
      } else {
        EXPECT_EQ(test::rowText(console.screen(), 5), goldenMenu()[4]) << c.name;
      }
    }
  }
}

TEST(MenuLoop, EveryTopicLetterShowsItsPagesAndReturnsToTheMenu) {
  for (const HelpTopic& topic : content::TopicTable) {
    for (char letter : {topic.letter, static_cast<char>(topic.letter + ('a' - 'A'))}) {
      MemoryTerminal terminal;
      Console console(terminal);
      terminal.type(std::string(1, letter) + "\r" + std::string(topic.pages.size(), '\r') + "q\r");
      EXPECT_EQ(run(console), 0) << letter;
      // The menu, one line per page, the menu again.
      ASSERT_EQ(terminal.lines().size(), topic.pages.size() + 2) << letter;
      expectMenu(terminal.lines().back());
    }
  }
}

// ----------------------------------------------------------------------------
// The page runner, on a topic of its own

constexpr PageLine kFirst[] = {
    kBlank, kBlank, {"First page, first line."}, kBlank, {"Second line."}};
constexpr PageLine kSecond[] = {kBlank, {"Only line of page two."}};
constexpr PageLine kLong[] = {kBlank, kBlank, {"3"},  {"4"},  {"5"},  {"6"},  {"7"},
                              {"8"},  {"9"},  {"10"}, {"11"}, {"12"}, {"13"}, {"14"},
                              {"15"}, {"16"}, {"17"}, {"18"}, {"19"}, {"20"}, {"21"},
                              {"22"}, {"23"}, {"24"}, {"25"}};
constexpr HelpPage kPages[] = {
    {kFirst, PromptKind::Continue},
    {kSecond, PromptKind::Continue},
    {kLong, PromptKind::ForTheMainMenu},
};
constexpr HelpTopic kTopic{'T', "(T)est topic", kPages};

TEST(PageRunner, ShowsEachPageOnAClearedScreenFromColumn10) {
  MemoryTerminal terminal;
  Console console(terminal);
  console.setColor(7, 9);
  console.clearScreen();
  console.printText("menu leftovers");
  terminal.type("word\r\r\r");
  viewer::showTopic(console, kTopic);
  ASSERT_EQ(terminal.lines().size(), 3u);

  const console::TextScreen& first = terminal.lines()[0];
  EXPECT_EQ(trimmedRow(first, 1), "");
  EXPECT_EQ(trimmedRow(first, 3), "         First page, first line.");
  EXPECT_EQ(trimmedRow(first, 5), "         Second line.");
  EXPECT_EQ(trimmedRow(first, 6), "               Hit enter to continue:");
  EXPECT_EQ(first.row(), 6);
  EXPECT_EQ(first.column(), 38);
  EXPECT_EQ(first.cell(25, 1).attr, kGreyOnBlue);

  const console::TextScreen& second = terminal.lines()[1];
  EXPECT_EQ(trimmedRow(second, 2), "         Only line of page two.");
  EXPECT_EQ(trimmedRow(second, 3), "               Hit enter to continue:");
  EXPECT_EQ(trimmedRow(second, 4), "");  // the answer to page one is gone

  // 25 lines and the prompt: the two leading blank rows scrolled away.
  const console::TextScreen& last = terminal.lines()[2];
  EXPECT_EQ(trimmedRow(last, 1), "         3");
  EXPECT_EQ(trimmedRow(last, 23), "         25");
  EXPECT_EQ(trimmedRow(last, 24), "               Hit enter for the main menu:");
  EXPECT_EQ(trimmedRow(last, 25), "");
  EXPECT_EQ(last.cell(25, 1).attr, kGreyOnBlue);
}

TEST(PageRunner, TwoItemsAtAPagePromptAskAgainWithoutRedrawing) {
  MemoryTerminal terminal;
  Console console(terminal);
  console.clearScreen();
  terminal.type("a,b\r\r\r\r");
  viewer::showTopic(console, kTopic);
  ASSERT_EQ(terminal.lines().size(), 4u);
  const console::TextScreen& retry = terminal.lines()[1];
  EXPECT_EQ(trimmedRow(retry, 3), "         First page, first line.");
  EXPECT_EQ(trimmedRow(retry, 7), "Redo from start");
  EXPECT_EQ(trimmedRow(retry, 8), "               Hit enter to continue:");
}

TEST(UpperCase, ChangesOnlyAToZ) {
  EXPECT_EQ(viewer::upperCase("quit"), "QUIT");
  EXPECT_EQ(viewer::upperCase("a1,z\"{`@["), "A1,Z\"{`@[");
  std::string high;
  for (int c = 128; c < 256; ++c) high += static_cast<char>(c);
  EXPECT_EQ(viewer::upperCase(high), high);
}

}  // namespace
