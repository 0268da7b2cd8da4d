// SPDX-License-Identifier: MIT
// The help content: the shape of each topic, the lines themselves, where the
// delicate pages put their text and prompt on the screen, and the contact
// lines made from the build settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "content/contacts.h"
#include "content/topics.h"
#include "support/memory_terminal.h"
#include "viewer/menu.h"

namespace {

using content::HelpPage;
using content::HelpTopic;
using content::PromptKind;
using test::trimmedRow;

constexpr int kTextRows = console::TextScreen::kTextRows;

const HelpTopic& topicFor(char letter) {
  const HelpTopic* topic = content::findTopic(std::string(1, letter));
  if (topic == nullptr) throw std::out_of_range(std::string("no topic ") + letter);
  return *topic;
}

const HelpPage& pageOf(char letter, std::size_t number) {
  const HelpTopic& topic = topicFor(letter);
  if (number < 1 || number > topic.pages.size()) throw std::out_of_range("no such page");
  return topic.pages[number - 1];
}

// A row as trimmedRow shows it when `text` is printed from column 10.
std::string shownAt10(std::string_view text) {
  std::string row = text.empty() ? std::string() : std::string(9, ' ') + std::string(text);
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// The screen as each page's prompt waits, one per page, after showing the
// whole topic with Enter at every prompt.
std::vector<console::TextScreen> screensOf(const HelpTopic& topic) {
  test::MemoryTerminal term;
  console::Console con(term);
  con.setColor(7, 9);
  term.type("\r\r\r\r");
  viewer::showTopic(con, topic);
  EXPECT_EQ(term.keysLeft(), 4 - topic.pages.size()) << "topic " << topic.letter;
  return term.lines();
}

// --- The table of topics -------------------------------------------------------

TEST(TopicTable, HoldsTheTwelveTopicsInMenuOrderWithTheirPagesAndPrompts) {
  using enum PromptKind;
  struct Shape {
    char letter;
    std::vector<PromptKind> prompts;  // one per page
  };
  const Shape shapes[] = {
      {'I', {GoToTheMainMenu}},
      {'U', {GoToTheMainMenu}},
      {'R', {GoToTheMainMenu}},
      {'A', {GoToTheMainMenu}},
      {'S', {GoToTheMainMenu}},
      {'E', {Continue, Continue, ForTheMainMenu}},
      {'P', {GoToTheMainMenu}},
      {'H', {Continue, Continue, Continue}},
      {'O', {GoToMainMenu}},
      {'N', {Continue, Continue, GoToMainMenu}},
      {'D', {Continue, Continue, GoToTheMainMenu}},
      {'W', {Continue, Continue, GoToTheMainMenu}},
  };
  const std::span<const HelpTopic> table = content::TopicTable;
  ASSERT_EQ(table.size(), std::size(shapes));
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Shape& shape = shapes[i];
    EXPECT_EQ(table[i].letter, shape.letter) << "entry " << i;
    ASSERT_EQ(table[i].pages.size(), shape.prompts.size()) << "topic " << shape.letter;
    for (std::size_t p = 0; p < shape.prompts.size(); ++p) {
      EXPECT_EQ(table[i].pages[p].prompt, shape.prompts[p])
          << "topic " << shape.letter << " page " << p + 1;
    }
  }
}

TEST(TopicTable, FindsEachTopicByItsLetterAlone) {
  for (const HelpTopic& topic : content::TopicTable) {
    EXPECT_EQ(content::findTopic(std::string(1, topic.letter)), &topic) << topic.letter;
  }
  for (std::string_view other : {"", "Q", "h", "HH", " H", "H ", "1", "QUIT"}) {
    EXPECT_EQ(content::findTopic(other), nullptr) << '"' << other << '"';
  }
}

// --- The menu box drawn from the table --------------------------------------------

TEST(MenuBox, IsTheFrameTheHeadingASubjectLinePerTopicAndTheQuit) {
  const std::string_view expected[] = {
      "***********************************************",
      "*     Select from the following subjects:     *",
      "*---------------------------------------------*",
      "* (I)nput a new bond                          *",
      "* (U)pdate the bond values                    *",
      "* (R)emove a bond from the portfolio          *",
      "* (A)rrange the bonds in the portfolio        *",
      "* (S)earch for a bond                         *",
      "* (E)nter new interest rates into the program *",
      "* (P)rint the portfolio                       *",
      "* (H)ow the bond values are calculated        *",
      "* (O)rder the newest interest rates           *",
      "* (N)otes, Support, Hints & Misc. Information *",
      "* (D)isclaimer                                *",
      "* (W)hat is ASP and shareware anyway?         *",
      "* (Q)uit                                      *",
      "***********************************************",
  };
  ASSERT_EQ(viewer::kMenuScreen.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(viewer::kMenuScreen[i], expected[i]) << "line " << i + 1;
  }
}

TEST(MenuBox, EveryLetterInBracketsHasItsTopicAndEveryTopicItsLetter) {
  std::string letters;  // every "(X)" of the box, in order
  for (std::string_view line : viewer::kMenuScreen) {
    for (std::size_t at = line.find('('); at != std::string_view::npos;
         at = line.find('(', at + 1)) {
      if (at + 2 < line.size() && line[at + 2] == ')') letters += line[at + 1];
    }
  }
  for (char letter : letters) {
    const HelpTopic* topic = content::findTopic(std::string(1, letter));
    if (letter == 'Q') {
      EXPECT_EQ(topic, nullptr) << "Q quits; it is no topic";
    } else {
      EXPECT_NE(topic, nullptr) << "(" << letter << ") on the menu has no topic";
    }
  }
  EXPECT_EQ(std::count(letters.begin(), letters.end(), 'Q'), 1) << letters;
  for (const HelpTopic& topic : content::TopicTable) {
    EXPECT_EQ(std::count(letters.begin(), letters.end(), topic.letter), 1)
        << "topic " << topic.letter << " in the box " << letters;
    EXPECT_NE(topic.subject.find(std::string{'(', topic.letter, ')'}), std::string_view::npos)
        << "topic " << topic.letter << ": \"" << topic.subject << '"';
  }
}

TEST(PromptText, IsTheWordingOfEachKind) {
  const std::pair<PromptKind, std::string_view> cases[] = {
      {PromptKind::Continue, "               Hit enter to continue:"},
      {PromptKind::GoToTheMainMenu, "               Hit enter to go to the main menu:"},
      {PromptKind::GoToMainMenu, "               Hit enter to go to main menu:"},
      {PromptKind::ForTheMainMenu, "               Hit enter for the main menu:"},
  };
  for (const auto& [kind, text] : cases) EXPECT_EQ(content::promptText(kind), text);
}

// --- The lines ---------------------------------------------------------------------

TEST(Content, EveryLineIsPrintableAsciiThatFitsFromColumn10) {
  for (const HelpTopic& topic : content::TopicTable) {
    for (std::size_t p = 0; p < topic.pages.size(); ++p) {
      const auto lines = topic.pages[p].lines;
      for (std::size_t r = 0; r < lines.size(); ++r) {
        const std::string_view text = lines[r].text;
        SCOPED_TRACE(testing::Message() << topic.letter << (p + 1) << " row " << (r + 1));
        EXPECT_LE(text.size(), content::kMaxLineWidth) << '"' << text << '"';
        for (char c : text) EXPECT_TRUE(c >= ' ' && c <= '~') << "code " << int(c);
      }
    }
  }
}

TEST(Content, EveryPageOpensBlankAndLosesOnlyBlankRowsToScrolling) {
  for (const HelpTopic& topic : content::TopicTable) {
    for (std::size_t p = 0; p < topic.pages.size(); ++p) {
      const auto lines = topic.pages[p].lines;
      std::size_t leading = 0;
      while (leading < lines.size() && lines[leading].blank()) ++leading;
      SCOPED_TRACE(testing::Message() << topic.letter << (p + 1));
      EXPECT_GE(leading, 1u);
      EXPECT_LE(leading, 3u);
      // The prompt takes the row after the last line.
      const std::size_t rows = lines.size() + 1;
      if (rows > kTextRows) {
        EXPECT_LE(rows - kTextRows, leading);
      }
    }
  }
}

TEST(Content, SpotChecksOfExactRows) {
  struct Row {
    char letter;
    std::size_t page;
    std::size_t row;
    std::string_view text;
  };
  const Row rows[] = {
      {'P', 1, 3, "PRINT PORTFOLIO - Generates a hard copy of the portfolio."},
      {'A', 1, 8, " C)  Arrange by serial number (ascending or descending order)"},
      {'E', 1, 18, "NOTE: It takes me about 3 weeks to get the interest rates "},
      {'E', 2, 6, "There are two interest rate tables that need to be updated. "},
      {'H', 1, 5, "the age of the bond and when it was issued. "},
      {'H', 1, 10, "yields.  Interest on these bonds is compounded semiannually. "},
      {'O', 1, 9, "them yourself.  The cost is $1.00"},
      {'N', 1, 24, "rate 1 / 2 of its face value."},
      {'D', 1, 4, "VARNOKA will track up to 1,000, EE Savings bonds. "},
      {'D', 1, 14, "values of bonds issued before 1983 (the value is underestimated)."},
      {'D', 3, 4, "                 LEGAL NOTICE"},
  };
  for (const Row& row : rows) {
    const auto lines = pageOf(row.letter, row.page).lines;
    ASSERT_LE(row.row, lines.size()) << row.letter << row.page;
    EXPECT_EQ(lines[row.row - 1].text, row.text) << row.letter << row.page << " row " << row.row;
  }
}

TEST(Content, SomePromptsFollowTheLastTextLineDirectly) {
  const std::pair<char, std::size_t> pages[] = {{'E', 1}, {'N', 2}, {'D', 2}};
  for (const auto& [letter, number] : pages) {
    EXPECT_FALSE(pageOf(letter, number).lines.back().blank()) << letter << number;
  }
}

// --- On the screen -----------------------------------------------------------------

TEST(Screen, EveryPageShowsItsLinesFromColumn10WithThePromptRightAfter) {
  for (const HelpTopic& topic : content::TopicTable) {
    const auto screens = screensOf(topic);
    ASSERT_EQ(screens.size(), topic.pages.size()) << "topic " << topic.letter;
    for (std::size_t p = 0; p < screens.size(); ++p) {
      const console::TextScreen& screen = screens[p];
      const HelpPage& page = topic.pages[p];
      const int rows = static_cast<int>(page.lines.size()) + 1;
      const int scrolled = rows > kTextRows ? rows - kTextRows : 0;
      SCOPED_TRACE(testing::Message() << topic.letter << (p + 1));
      for (int r = 1; r < rows - scrolled; ++r) {
        EXPECT_EQ(trimmedRow(screen, r), shownAt10(page.lines[r + scrolled - 1].text))
            << "row " << r;
      }
      const std::string_view prompt = content::promptText(page.prompt);
      EXPECT_EQ(trimmedRow(screen, rows - scrolled), prompt);
      EXPECT_EQ(screen.row(), rows - scrolled);
      EXPECT_EQ(screen.column(), static_cast<int>(prompt.size()) + 1);
      for (int r = rows - scrolled + 1; r <= kTextRows; ++r) EXPECT_EQ(trimmedRow(screen, r), "");
    }
  }
}

TEST(Screen, DelicatePagesPutTheirRowsAndPromptWhereTheyBelong) {
  struct Placement {
    char letter;
    std::size_t page;
    int promptRow;
    std::vector<std::pair<int, std::string_view>> rows;  // text as printed from column 10
  };
  const Placement placements[] = {
      // Two rows too long: the leading blanks scroll away.
      {'N', 1, 24, {{1, "NOTES, HINTS & MISC.:"}, {22, "rate 1 / 2 of its face value."}, {23, ""}}},
      {'N', 2, 24, {{2, "SUPPORT POLICY"}, {21, "If loaded as a DOS program under Windows95:"}}},
      {'D', 2, 11, {{3, "               DISCLAIMER -AGREEMENT"}, {10, "of Varnoka."}}},
      {'E',
       1,
       22,
       {{4, "UPDATE INTEREST RATES. - Allows user to input the new"},
        {18, "NOTE: It takes me about 3 weeks to get the interest rates "}}},
      {'H',
       1,
       15,
       {{7, "For Bonds issued after May 1, 1995;"},
        {9, "This rate is 85% of the average of six-months Treasury security"}}},
      {'H',
       2,
       23,
       {{6, "These bonds earn 4.0% if they are between six(6) months and"},
        {16, "six(6) months starting at 4.16% until it reaches 6.0% (5 yrs.)."},
        {22, ""}}},
      {'H', 3, 10, {{4, "For Bonds over five(5) years old the interest paid on them"}, {9, ""}}},
      {'E',
       3,
       19,
       {{5, ""},
        {6, "        FOR BONDS"},
        {7, "        PURCHASED       INTEREST RATE"},
        {8, "   May 1983 - Oct. 1983    7.06%"},
        {9, "   Nov.1983 - Apr. 1984    7.04%"},
        {10, "   May 1984 - Oct  1984    7.18%"},
        {11, "   Nov.1984 - Apr. 1985    7.33%"},
        {12, ""},
        {13, "  Example of Short term chart:"},
        {14, ""},
        {15, "       DATE RANGE     INTEREST RATE"},
        {16, "   May 1995 - Oct. 1995     5.25%"},
        {17, "   Nov 1995 - Apr. 1996     4.74%"},
        {18, ""}}},
  };
  for (const Placement& placement : placements) {
    SCOPED_TRACE(testing::Message() << placement.letter << placement.page);
    const auto screens = screensOf(topicFor(placement.letter));
    ASSERT_GE(screens.size(), placement.page);
    const console::TextScreen& screen = screens[placement.page - 1];
    const std::string_view prompt =
        content::promptText(pageOf(placement.letter, placement.page).prompt);
    EXPECT_EQ(screen.row(), placement.promptRow);
    EXPECT_EQ(trimmedRow(screen, placement.promptRow), prompt);
    for (const auto& [row, text] : placement.rows) {
      EXPECT_EQ(trimmedRow(screen, row), shownAt10(text)) << "row " << row;
    }
  }
}

// --- Contact lines -----------------------------------------------------------------

TEST(ContactLine, PutsTheValueAfterItsWordsOrLeavesTheWordsAlone) {
  const std::string indent(14, ' ');
  const std::string sixty(60, '9');
  struct Case {
    std::string_view words;
    std::string_view value;
    std::string expected;
  };
  const Case cases[] = {
      {"Phone: ", "", "Phone: "},
      {"Phone: ", "(555) 010-0100", "Phone: (555) 010-0100"},
      {"or write me:  ", "A. N. Author", "or write me:  A. N. Author"},
      {"E-mail: ", "\"help\\desk\"@example.com", "E-mail: \"help\\desk\"@example.com"},
      {indent, "", ""},  // an address line without its value is blank
      {indent, "12 Main Street", indent + "12 Main Street"},
      {"", "", ""},
      {"Fax: ", sixty, "Fax: " + sixty},  // exactly 65 characters
  };
  for (const Case& c : cases) {
    const content::ContactLine line = content::contactLine(c.words, c.value);
    EXPECT_EQ(line.text(), c.expected) << '"' << c.words << "\" + \"" << c.value << '"';
  }
}

TEST(ContactLine, RefusesALineWiderThanAPageLine) {
  EXPECT_THROW(content::contactLine("Fax: ", std::string(61, '9')), std::length_error);
  EXPECT_THROW(content::contactLine(std::string(14, ' '), std::string(52, 'x')), std::length_error);
}

TEST(ContactLine, PagesCarryTheConfiguredValuesOnTheirRows) {
  namespace contacts = content::contacts;
  const std::string underName(14, ' ');
  const std::string indent(10, ' ');
  struct Row {
    char letter;
    std::size_t page;
    std::size_t row;
    std::string words;
    std::string_view value;
  };
  const Row rows[] = {
      {'N', 2, 7, "Phone: ", contacts::kSupportPhone},
      {'N', 2, 8, "E-mail: ", contacts::kSupportEmail},
      {'N', 2, 9, "or write me:  ", contacts::kSupportName},
      {'N', 2, 10, underName, contacts::kSupportAddress1},
      {'N', 2, 11, underName, contacts::kSupportAddress2},
      {'N', 3, 19, indent, contacts::kOrderName},
      {'N', 3, 20, indent, contacts::kOrderStreet},
      {'N', 3, 21, indent, contacts::kOrderTown},
      {'W', 3, 20, "Ombudsman's address: ", contacts::kOmbudsmanAddress},
      {'W', 3, 21, "Ombudsman's fax: ", contacts::kOmbudsmanFax},
      {'W', 3, 22, "Ombudsman's online ID: ", contacts::kOmbudsmanOnline},
  };
  for (const Row& row : rows) {
    std::string expected = row.words + std::string(row.value);
    if (expected.find_first_not_of(' ') == std::string::npos) expected.clear();
    const auto lines = pageOf(row.letter, row.page).lines;
    ASSERT_LE(row.row, lines.size());
    EXPECT_EQ(lines[row.row - 1].text, expected) << row.letter << row.page << " row " << row.row;
  }
}

}  // namespace
