// SPDX-License-Identifier: MIT
// The viewer's control flow: the subject menu, the page runner and the quit.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/console.h"
#include "content/topics.h"

namespace viewer {

// The boxed subject menu, drawn from column 15 from row 5 on: the frame, the
// heading, one line for each topic of content::TopicTable in its order, the
// quit and the frame again; every line 47 characters.
inline constexpr std::size_t kMenuRows = std::size(content::TopicTable) + 5;
extern const std::array<std::string_view, kMenuRows> kMenuScreen;
inline constexpr std::string_view kMenuPrompt = "               Input Please: ";

// Draws the menu, reads choices and shows topics until Q, the break, the end
// of the input or a signal; returns how the program then ends. The console
// is closed by then.
console::ExitStatus runHelpViewer(console::Console& console);

// Draws the menu in light grey on blue.
void drawMenu(console::Console& console);
// The answer to the menu prompt, upper-cased.
console::Answer readChoice(console::Console& console);

// A copy of text with a to z made capitals; every other code unchanged.
std::string upperCase(std::string_view text);
// Shows each page of the topic and waits for Enter after each; returns
// LineEnd::Entered when the last page was answered, or how the input ended
// instead.
console::LineEnd showTopic(console::Console& console, const content::HelpTopic& topic);
// Leaves a blank light-grey-on-black screen and closes the console: the
// program ends with status 0.
console::ExitStatus quitViewer(console::Console& console);

}  // namespace viewer
