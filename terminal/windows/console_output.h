// SPDX-License-Identifier: MIT
// The screen drawn through the Windows console API, for a console that
// does not carry out ECMA-48: the legacy console (and Windows 7 and 8.1),
// which refuses virtual-terminal processing, and Wine's console window,
// which accepts it and then prints the sequences as text.
//
// Each update is the cells that changed, as one rectangle in one
// WriteConsoleOutputW call, then the cursor's place, shape and visibility
// with the console's own calls, each only when it changed, and the bell as
// BEL written with processed output. The cells go to the console's window,
// wherever it stands in the screen buffer, the screen where the view puts
// it and the border around it black. A view that changes is drawn whole,
// in one call as well. Nothing is appended to the session's bytes: they stay empty, and
// so do the restore bytes (the backend hands the console back, the colour
// table included).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terminal/output/console_cells.h"
#include "terminal/output/screen_output.h"

namespace terminal {

class ConsoleApiOutput final : public ScreenOutput {
 public:
  // Draws on the screen buffer `output` (a HANDLE). `own` are the console's
  // attributes as found, for the too-small message. Nothing is drawn once
  // `closing` is set (the console is going); the flag is the process's.
  ConsoleApiOutput(void* output, std::uint16_t own, const std::atomic<bool>& closing)
      : output_(output), own_(own), closing_(closing) {}

  void present(const TextScreen& screen, const TextScreen::Changes& changes,
               std::string& out) override;
  void lineStarting(const TextScreen&, std::string&) override {}
  void setView(const View& view, std::string& out) override;
  bool lost() const override { return lost_; }
  void invalidate() override;
  void close(const TextScreen& screen, const TextScreen::Changes& changes, Place cursor,
             std::string& out) override;
  void suspend(Place cursor, std::string& out) override;
  std::string restoreBytes() const override { return {}; }
  void cursorStyleReported(int) override {}

  // The console's cursor size (CONSOLE_CURSOR_INFO dwSize, the percentage of
  // the cell it fills from the bottom) for each shape: two of the sixteen
  // scan lines of a VGA cell for the underline, eight for the lower half
  // block.
  static constexpr unsigned long kUnderlinePercent = 13;
  static constexpr unsigned long kLowerHalfPercent = 50;

 private:
  bool drawable() const { return !closing_ && !lost_; }
  bool findWindow();
  void draw(const TextScreen& screen, const TextScreen::Changes& changes);
  void write(const CellRect& rect);
  void updateCursor(const TextScreen& screen);
  void hideCursor();
  void placeCursor(Place place);
  void handBack(Place cursor);

  void* output_;
  std::uint16_t own_;
  const std::atomic<bool>& closing_;
  bool lost_ = false;  // the console can no longer be written
  ConsoleCellDiff diff_;
  std::vector<ConsoleCell> cells_;  // the rectangle being written
  View view_;                       // where the screen stands in the window
  std::optional<int> top_;          // the window's first row and column in the buffer, when known
  int left_ = 0;
  bool tooSmall_ = false;             // the message is shown instead of the screen
  std::optional<bool> cursorShown_;   // as last set, when known
  std::optional<CursorShape> shape_;  // as last set, when known
  std::optional<Place> cursor_;       // where the cursor was last put in the window, when known
};

}  // namespace terminal
