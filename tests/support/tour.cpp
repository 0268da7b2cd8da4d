// SPDX-License-Identifier: MIT
#include "support/tour.h"

#include "content/topics.h"
#include "support/memory_terminal.h"
#include "viewer/menu.h"

namespace test {

namespace {

class Recorder : public MemoryTerminal::Observer {
 public:
  Recorder(const MemoryTerminal& terminal, const std::vector<std::string>& names,
           const std::vector<std::string>& keys)
      : terminal_(terminal), names_(names), keys_(keys) {}

  void presented(const console::TextScreen& screen, const console::TextScreen::Changes& changes,
                 const terminal::Ecma48Renderer& renderer, std::string_view bytes) override {
    std::size_t batch = terminal_.batchesUsed();
    std::string name = batch < names_.size() ? names_[batch] : "extra";
    std::string keys = batch < keys_.size() ? keys_[batch] : "";
    shots.push_back(Shot{name, keys, screen, changes, renderer, std::string(bytes)});
  }

  std::vector<Shot> shots;

 private:
  const MemoryTerminal& terminal_;
  const std::vector<std::string>& names_;
  const std::vector<std::string>& keys_;
};

}  // namespace

std::string pageName(char letter, int page) {
  std::string name = std::to_string(page);
  name.insert(name.begin(), letter);
  return name;
}

std::vector<Shot> tourViewer() {
  MemoryTerminal terminal;
  terminal.render = true;
  terminal.record = false;
  // names[i] and keys[i]: the screen shown once batch i has been typed.
  std::vector<std::string> names{"menu"};
  std::vector<std::string> keys{""};
  auto type = [&](std::string batch, std::string name) {
    terminal.addBatch(batch);
    keys.push_back(std::move(batch));
    names.push_back(std::move(name));
  };
  for (const content::HelpTopic& topic : content::TopicTable) {
    for (std::size_t page = 0; page < topic.pages.size(); ++page) {
      std::string batch = "\r";
      // The letter as typed, in lower case, with the Enter that answers the menu.
      if (page == 0) batch.insert(batch.begin(), static_cast<char>(topic.letter - 'A' + 'a'));
      type(batch, pageName(topic.letter, static_cast<int>(page) + 1));
    }
    std::string after = "menu after ";
    after += topic.letter;
    type("\r", after);
  }
  type("q\r", "quit");

  Recorder recorder(terminal, names, keys);
  terminal.observer = &recorder;
  console::Console console(terminal);
  viewer::runHelpViewer(console);
  return std::move(recorder.shots);
}

}  // namespace test
