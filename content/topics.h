// SPDX-License-Identifier: MIT
// The help content: topics made of pages made of lines, each page closed by
// one of four prompts, and the one table of the topics in menu order.
//
// Adding a topic takes its pages in a content source (the group it belongs
// to) and one entry here: the declaration of its pages and its row in
// TopicTable. The menu box is drawn from the table.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace content {

// One screen line of a page: blank (an empty line) or a text of at most 65
// characters printed from column 10.
struct PageLine {
  std::string_view text;  // empty for a blank line

  constexpr bool blank() const { return text.empty(); }
};

// A blank PageLine, for readable tables.
inline constexpr PageLine kBlank{};

// How a page asks for Enter at its end.
enum class PromptKind {
  Continue,         // "               Hit enter to continue:"
  GoToTheMainMenu,  // "               Hit enter to go to the main menu:"
  GoToMainMenu,     // "               Hit enter to go to main menu:"
  ForTheMainMenu,   // "               Hit enter for the main menu:"
};

// The text of a prompt, printed from column 1.
constexpr std::string_view promptText(PromptKind kind) {
  switch (kind) {
    case PromptKind::Continue:
      return "               Hit enter to continue:";
    case PromptKind::GoToTheMainMenu:
      return "               Hit enter to go to the main menu:";
    case PromptKind::GoToMainMenu:
      return "               Hit enter to go to main menu:";
    case PromptKind::ForTheMainMenu:
      return "               Hit enter for the main menu:";
  }
  return {};  // not a PromptKind
}

struct HelpPage {
  std::span<const PageLine> lines;  // in order, leading blank lines included
  PromptKind prompt;
};

struct HelpTopic {
  char letter;                      // the upper-case menu letter
  std::string_view subject;         // its menu entry, the letter in brackets
  std::span<const HelpPage> pages;  // one to three
};

// The widest text a page line may hold.
inline constexpr std::size_t kMaxLineWidth = 65;
// The column every page line is printed from.
inline constexpr int kTextColumn = 10;

// --- The topic table -----------------------------------------------------------

// The pages of each topic, with their number, defined by the content source
// named above each group.

// portfolio_topics.cpp
extern const HelpPage kInputPages[1], kUpdatePages[1], kRemovePages[1], kArrangePages[1],
    kSearchPages[1], kPrintPages[1];
// interest_topics.cpp
extern const HelpPage kEnterRatesPages[3], kHowCalculatedPages[3], kOrderRatesPages[1];
// notes_topics.cpp
extern const HelpPage kNotesPages[3], kDisclaimerPages[3], kSharewarePages[3];

// Every topic in menu order. Q, the quit, is the menu's own entry, not a topic.
inline constexpr HelpTopic TopicTable[] = {
    {'I', "(I)nput a new bond", kInputPages},
    {'U', "(U)pdate the bond values", kUpdatePages},
    {'R', "(R)emove a bond from the portfolio", kRemovePages},
    {'A', "(A)rrange the bonds in the portfolio", kArrangePages},
    {'S', "(S)earch for a bond", kSearchPages},
    {'E', "(E)nter new interest rates into the program", kEnterRatesPages},
    {'P', "(P)rint the portfolio", kPrintPages},
    {'H', "(H)ow the bond values are calculated", kHowCalculatedPages},
    {'O', "(O)rder the newest interest rates", kOrderRatesPages},
    {'N', "(N)otes, Support, Hints & Misc. Information", kNotesPages},
    {'D', "(D)isclaimer", kDisclaimerPages},
    {'W', "(W)hat is ASP and shareware anyway?", kSharewarePages},
};

// The topic for an upper-case letter given as a whole string ("H"), or null.
constexpr const HelpTopic* findTopic(std::string_view choice) {
  if (choice.size() != 1) return nullptr;
  for (const HelpTopic& topic : TopicTable) {
    if (topic.letter == choice.front()) return &topic;
  }
  return nullptr;
}

}  // namespace content
