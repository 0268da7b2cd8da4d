// SPDX-License-Identifier: MIT
// What the renderer spends on the program's own screens. Every screen of a
// tour through all the pages must cost no more than its ECMA-48 lower bound
// (support/lower_bound.h), and a keystroke at the menu prompt at most 16
// bytes. Each update is also replayed into the emulated terminal, so no
// update gets cheap by showing less than the screen holds.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "content/topics.h"
#include "support/lower_bound.h"
#include "support/memory_terminal.h"
#include "support/tour.h"
#include "support/vt_screen.h"
#include "terminal/cp437.h"
#include "viewer/menu.h"

namespace {

using console::TextScreen;
using test::VtScreen;

// The most a single keystroke at a prompt may write.
constexpr std::size_t kKeystrokeBytes = 16;

// Checks the emulated terminal's glyphs and cursor against the model.
void expectShows(const VtScreen& vt, const TextScreen& screen, const std::string& where) {
  ASSERT_TRUE(vt.errors().empty()) << where << ": " << vt.errors().front();
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      const std::uint8_t code = screen.cell(row, column).code;
      const char32_t glyph = code == 0 ? U' ' : terminal::cp437::toUnicode(code);
      ASSERT_EQ(vt.cell(row, column).glyph, glyph) << where << " at " << row << "," << column;
    }
  }
  ASSERT_EQ(vt.cursorVisible(), screen.cursorVisible()) << where;
  if (screen.cursorVisible()) {
    EXPECT_EQ(vt.cursorRow(), screen.cursorRow()) << where;
    EXPECT_EQ(vt.cursorColumn(), screen.cursorColumn()) << where;
  }
}

TEST(RenderBytes, EveryScreenOfTheTourIsShownWithinItsLowerBound) {
  const std::vector<test::Shot> shots = test::tourViewer();

  // The tour: the menu, each topic's pages and the menu again, the quit.
  std::vector<std::string> names{"menu"};
  for (const content::HelpTopic& topic : content::TopicTable) {
    for (std::size_t page = 1; page <= topic.pages.size(); ++page) {
      names.push_back(test::pageName(topic.letter, static_cast<int>(page)));
    }
    names.push_back(std::string("menu after ") + topic.letter);
  }
  names.push_back("quit");
  ASSERT_EQ(shots.size(), names.size());

  VtScreen vt;
  for (std::size_t i = 0; i < shots.size(); ++i) {
    const test::Shot& shot = shots[i];
    ASSERT_EQ(shot.name, names[i]);
    vt.write(shot.bytes);
    expectShows(vt, shot.screen, shot.name);
    // The quit hands the terminal back (cursor shown, colours reset): that
    // costs what it costs, and the bound is for painting a screen.
    if (shot.name == "quit") continue;
    const std::size_t bound = test::lowerBoundPaint(shot.screen).size();
    EXPECT_LE(shot.bytes.size(), bound)
        << shot.name << ": " << shot.bytes.size() << " bytes against a lower bound of " << bound;
  }
}

// Records what each screen update wrote and which batch of keys it followed.
class Updates : public test::MemoryTerminal::Observer {
 public:
  explicit Updates(const test::MemoryTerminal& terminal) : terminal_(terminal) {}

  void presented(const TextScreen& screen, const TextScreen::Changes&,
                 const terminal::Ecma48Renderer&, std::string_view bytes) override {
    vt.write(bytes);
    expectShows(vt, screen, "after batch " + std::to_string(terminal_.batchesUsed()));
    afterBatch.push_back(terminal_.batchesUsed());
    written.emplace_back(bytes);
  }

  VtScreen vt;
  std::vector<std::size_t> afterBatch;  // batches used when each update was shown
  std::vector<std::string> written;     // the bytes of each update

 private:
  const test::MemoryTerminal& terminal_;
};

// A key typed at the end of the line is echoed as a terminal would echo it:
// its glyph and nothing more. Any other keystroke stays within 16 bytes.
TEST(RenderBytes, OneKeystrokeAtTheMenuPromptWritesAtMost16Bytes) {
  struct Case {
    std::string_view typed;  // already on the line
    char key;                // then this one key alone
  };
  const Case cases[] = {
      {"", 'h'},              // the first letter of the answer
      {"quit", 'x'},          // a letter after others
      {"", ' '},              // a blank over the blank after the prompt
      {"quit the menu", 21},  // Ctrl-U empties the line
      {"quit", '\b'},         // Backspace at the end of the line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.typed << "\" then code " << int(c.key));
    test::MemoryTerminal terminal;
    terminal.render = true;
    terminal.addBatch(c.typed);
    terminal.addBatch(std::string(1, c.key));
    terminal.addBatch("\r");
    Updates updates(terminal);
    terminal.observer = &updates;
    console::Console console(terminal);
    viewer::drawMenu(console);
    console.inputString(viewer::kMenuPrompt);

    std::vector<std::string> keystroke;  // the updates made for the key alone
    for (std::size_t i = 0; i < updates.written.size(); ++i) {
      if (updates.afterBatch[i] == 2) keystroke.push_back(updates.written[i]);
    }
    ASSERT_EQ(keystroke.size(), 1u) << "one update for the key";
    const bool echo = c.key >= ' ' && c.key <= '~';
    const std::size_t limit = echo ? 1 : kKeystrokeBytes;
    EXPECT_LE(keystroke.front().size(), limit) << testing::PrintToString(keystroke.front());
  }
}

}  // namespace
