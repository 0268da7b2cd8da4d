// SPDX-License-Identifier: MIT
// The viewer's screens one after another as a user meets them: the menu at
// start-up, then for every topic in menu order each of its pages and the menu
// drawn again after the last one, and finally the quit. Each is captured as
// the console is about to show it, with the renderer as it stood then, so a
// benchmark or a test can render any of them again exactly as the program does.
#pragma once

#include <string>
#include <vector>

#include "console/text_screen.h"
#include "terminal/output/ecma48.h"

namespace test {

struct Shot {
  std::string name;                      // "menu", "E2", "menu after E", "quit"
  std::string keys;                      // what was typed to reach it ("" at start-up)
  console::TextScreen screen;            // about to be shown
  console::TextScreen::Changes changes;  // what changed on it since the last update
  terminal::Ecma48Renderer renderer;     // before it showed the screen
  std::string bytes;                     // what showed it
};

// Runs the viewer through every page and back to the menu, then quits.
std::vector<Shot> tourViewer();

// The page names of a topic: its letter and the page number ("E1" to "E3").
std::string pageName(char letter, int page);

}  // namespace test
