#include "viewer/topics.h"

#include <array>

#include "content/content.h"

namespace viewer {

std::string_view promptText(PromptKind kind) {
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

std::span<const HelpTopic> topicTable() {
  // Filled on first use rather than at start-up, so it never depends on the
  // order in which the statics of the content sources are set up.
  static const std::array<HelpTopic, 12> table{
      content::kInputTopic,   content::kUpdateTopic,        content::kRemoveTopic,
      content::kArrangeTopic, content::kSearchTopic,        content::kEnterRatesTopic,
      content::kPrintTopic,   content::kHowCalculatedTopic, content::kOrderRatesTopic,
      content::kNotesTopic,   content::kDisclaimerTopic,    content::kSharewareTopic,
  };
  return table;
}

const HelpTopic* findTopic(std::string_view choice) {
  if (choice.size() != 1) return nullptr;
  for (const HelpTopic& topic : topicTable()) {
    if (topic.letter == choice.front()) return &topic;
  }
  return nullptr;
}

}  // namespace viewer
