// The help content's model: topics made of pages made of lines, each page
// closed by one of four prompts. The content itself is constant data in
// content/, one source per group of topics.
#pragma once

#include <span>
#include <string_view>

namespace viewer {

// One screen line of a page: blank (an empty line) or a text of at most 65
// characters printed from column 10.
struct PageLine {
  std::string_view text;  // empty for a blank line

  bool blank() const { return text.empty(); }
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
std::string_view promptText(PromptKind kind);

struct HelpPage {
  std::span<const PageLine> lines;  // in order, leading blank lines included
  PromptKind prompt;
};

struct HelpTopic {
  char letter;                      // the upper-case menu letter
  std::span<const HelpPage> pages;  // one to three
};

// The widest text a page line may hold.
inline constexpr std::size_t kMaxLineWidth = 65;
// The column every page line is printed from.
inline constexpr int kTextColumn = 10;

// The twelve topics, in menu order.
std::span<const HelpTopic> topicTable();

// The topic for an upper-case letter given as a whole string ("H"), or null.
const HelpTopic* findTopic(std::string_view choice);

}  // namespace viewer
