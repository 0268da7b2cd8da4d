#include "viewer/menu.h"

namespace viewer {

using console::Console;

const std::array<std::string_view, 17> kMenuScreen = {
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
  answer.item = console::upperCase(answer.item);
  return answer;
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
