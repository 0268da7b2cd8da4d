// The viewer's control flow: the subject menu, the page runner and the quit.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/console.h"
#include "viewer/topics.h"

namespace viewer {

// The boxed subject menu, drawn from column 15 of rows 5 to 21.
extern const std::array<std::string_view, 17> kMenuScreen;
inline constexpr std::string_view kMenuPrompt = "               Input Please: ";

// Draws the menu, reads choices and shows topics until Q or the break ends
// the program (by console::ProgramExit). Never returns.
[[noreturn]] void runHelpViewer(console::Console& console);

// Draws the menu in light grey on blue.
void drawMenu(console::Console& console);
// The answer to the menu prompt, upper-cased.
std::string readChoice(console::Console& console);
// Shows each page of the topic and waits for Enter after each.
void showTopic(console::Console& console, const HelpTopic& topic);
// Leaves a blank light-grey-on-black screen, closes the console and ends the
// program with status 0.
[[noreturn]] void quitViewer(console::Console& console);

}  // namespace viewer
