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

std::string readChoice(Console& console) {
  return console::upperCase(console.inputString(kMenuPrompt));
}

void showTopic(Console& console, const HelpTopic& topic) {
  for (const HelpPage& page : topic.pages) {
    console.clearScreen();
    for (const PageLine& line : page.lines) {
      if (!line.blank()) console.tabTo(kTextColumn);
      console.printLine(line.text);
    }
    console.inputString(promptText(page.prompt));
  }
}

void quitViewer(Console& console) {
  console.clearScreen();
  console.setColor(7, 0, 0);
  console.clearScreen();
  console.close();
  throw console::ProgramExit{0, 0};
}

void runHelpViewer(Console& console) {
  try {
    for (;;) {
      drawMenu(console);
      std::string choice = readChoice(console);
      if (const HelpTopic* topic = findTopic(choice)) {
        showTopic(console, *topic);
      } else if (choice == "Q") {
        quitViewer(console);
      }
    }
  } catch (const console::InputEnded&) {
    quitViewer(console);
  }
}

}  // namespace viewer
