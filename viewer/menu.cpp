// SPDX-License-Identifier: MIT
#include "viewer/menu.h"

#include <algorithm>
#include <stdexcept>

namespace viewer {

using console::Console;

using content::findTopic;
using content::HelpPage;
using content::HelpTopic;
using content::kTextColumn;
using content::PageLine;
using content::promptText;

namespace {

constexpr std::size_t kMenuWidth = 47;
using MenuLine = std::array<char, kMenuWidth>;

// "*", `fill` across the box, "*".
constexpr MenuLine ruleLine(char fill) {
  MenuLine line{};
  line.fill(fill);
  line.front() = line.back() = '*';
  return line;
}

// "*", `indent` spaces, the text, and spaces up to the closing "*". A text
// that leaves no space before the frame stops the build.
constexpr MenuLine textLine(std::string_view text, std::size_t indent) {
  if (indent + text.size() > kMenuWidth - 3) {
    throw std::length_error("menu entry wider than the box");
  }
  MenuLine line = ruleLine(' ');
  std::copy(text.begin(), text.end(), line.begin() + 1 + static_cast<std::ptrdiff_t>(indent));
  return line;
}

constexpr std::array<MenuLine, kMenuRows> menuLines() {
  constexpr std::string_view kHeading = "Select from the following subjects:";
  std::array<MenuLine, kMenuRows> lines{};
  std::size_t row = 0;
  lines[row++] = ruleLine('*');
  lines[row++] = textLine(kHeading, (kMenuWidth - 2 - kHeading.size()) / 2);
  lines[row++] = ruleLine('-');
  for (const HelpTopic& topic : content::TopicTable) lines[row++] = textLine(topic.subject, 1);
  lines[row++] = textLine("(Q)uit", 1);
  lines[row++] = ruleLine('*');
  return lines;
}

constexpr std::array<MenuLine, kMenuRows> kMenuLines = menuLines();

constexpr std::array<std::string_view, kMenuRows> menuViews() {
  std::array<std::string_view, kMenuRows> views{};
  for (std::size_t i = 0; i < kMenuRows; ++i) views[i] = {kMenuLines[i].data(), kMenuWidth};
  return views;
}

}  // namespace

constexpr std::array<std::string_view, kMenuRows> kMenuScreen = menuViews();

void drawMenu(Console& console) {
  console.setColor(7, 9);
  console.clearScreen();
  for (int i = 0; i < 4; ++i) console.printLine("");
  for (std::string_view line : kMenuScreen) {
    console.tabTo(15);
    console.printLine(line);
  }
}

console::Answer readChoice(Console& console) {
  console::Answer answer = console.inputString(kMenuPrompt);
  answer.item = upperCase(answer.item);
  return answer;
}

std::string upperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

console::LineEnd showTopic(Console& console, const HelpTopic& topic) {
  for (const HelpPage& page : topic.pages) {
    console.clearScreen();
    for (const PageLine& line : page.lines) {
      if (!line.blank()) console.tabTo(kTextColumn);
      console.printLine(line.text);
    }
    // The answer is not looked at: any one item moves on.
    console::Answer answer = console.inputString(promptText(page.prompt));
    if (!answer.entered()) return answer.end;
  }
  return console::LineEnd::Entered;
}

console::ExitStatus quitViewer(Console& console) {
  console.clearScreen();
  console.setColor(7, 0, 0);
  console.clearScreen();
  console.close();
  return {};
}

console::ExitStatus runHelpViewer(Console& console) {
  for (;;) {
    drawMenu(console);
    console::Answer choice = readChoice(console);
    console::LineEnd end = choice.end;
    if (choice.entered()) {
      if (const HelpTopic* topic = findTopic(choice.item)) {
        end = showTopic(console, *topic);
      } else if (choice.item == "Q") {
        return quitViewer(console);
      }
    }
    // The end of the input quits as Q does; the break and a signal have
    // closed the console already.
    if (end == console::LineEnd::EndOfInput) return quitViewer(console);
    if (end != console::LineEnd::Entered) return console.exitFor(end);
  }
}

}  // namespace viewer
