// SPDX-License-Identifier: MIT
// The layout of one fuzz input:
//
//   byte 0   flags, see Setup below
//   byte 1   arrival mark: ends a burst of bytes that arrive together; the
//            next burst comes soon after (1 ms, or 100 ms with slow typing)
//   byte 2   pause mark: ends a burst, and the next one comes 2 s later, so
//            that the wait for the rest of a sequence runs out meanwhile
//   byte 3   signal mark: the byte after it says what came with the burst:
//              odd                 SIGTERM
//              even, below 0x80    SIGINT (the break)
//              even, 0x80 to 0xBF  SIGWINCH: bits 1 to 3 pick the window
//                                  from kWindows (the one there already:
//                                  only a repaint)
//              even, from 0xC0     SIGTSTP: the program stops, the shell
//                                  writes over the screen, and 50 ms later
//                                  SIGCONT continues it
//   byte 4   start row: that many line ends after clearing (mod 24)
//   byte 5   start column (mod 80, plus 1), reached with tabTo
//   byte 6   the terminal: bits 0 to 2 the window at the start (kWindows,
//            0 for 80 by 25), bits 3 to 5 the TERM (kTerminals), bit 6 Ctrl
//            held whenever the Linux console is asked
//   byte 7   the output: bits 0 to 3 the write from which on writing fails
//            (1 the first; 0 never), bit 4 how: the disk is full instead of
//            the reader gone
//   rest     what the keyboard (or the pipe) sends (the body); a mark byte
//            is never fed as a key
//
// A missing header byte counts as 0. Input that ends is the end of the
// keyboard's (or the pipe's) input, 1 ms (or after a pause mark 2 s) after
// the last burst.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "terminal/profile.h"
#include "terminal/view.h"

namespace fuzz {

constexpr std::size_t kHeaderSize = 8;
// The signal an odd byte after the signal mark stands for.
constexpr int kSignalOfTerminate = SIGTERM;
// The error a write gives when the disk is full.
constexpr int kDiskFull = 28;

// How long after one burst the next comes.
constexpr int kArrivalMs = 1;
constexpr int kSlowArrivalMs = 100;
constexpr int kPauseMs = 2000;
// How long a stopped program stays stopped.
constexpr int kStoppedMs = 50;

struct Setup {
  bool utf8 = false;           // bit 0: the locale is UTF-8; otherwise ASCII
  bool insertAtStart = false;  // bit 1: Ins is typed first, and after every carriage return
  bool pipe = false;           // bit 2: input is not a keyboard: literal lines
  bool slowTyping = false;     // bit 3: bursts come 100 ms apart (some during the break's pause)
  bool keyLabels = false;      // bit 4: the key-label line is on from the start
  // bit 5 unused
  std::string_view prompt;  // bits 6 and 7, see kPrompts in input.cpp
  std::uint8_t arrivalMark = 0;
  std::uint8_t pauseMark = 0;
  std::uint8_t signalMark = 0;
  int startRow = 1;     // 1 to 24
  int startColumn = 1;  // 1 to 80
  int window = 0;       // index into kWindows
  int terminal = 0;     // index into kTerminals
  bool ctrlHeld = false;
  int failingWrite = 0;  // 0: writes never fail
  bool diskFull = false;
};

// The windows an input can ask for; nothing: a size the terminal cannot
// tell (taken for 80 by 25).
inline constexpr std::optional<terminal::WindowSize> kWindows[8] = {
    terminal::WindowSize{25, 80},  terminal::WindowSize{24, 80},
    terminal::WindowSize{20, 80},  terminal::WindowSize{30, 120},
    terminal::WindowSize{20, 60},  terminal::WindowSize{25, 79},
    terminal::WindowSize{23, 100}, std::nullopt,
};

// The profile of the terminal an input asks for, with the keyboard's
// charset, and the keyboard its own unless input is a pipe.
terminal::Profile profileOf(const Setup& setup);

// What the header chooses.
Setup readSetup(std::span<const std::uint8_t> input);

// The bytes after the header; none when the input is no longer than it.
std::span<const std::uint8_t> bodyOf(std::span<const std::uint8_t> input);

enum class Mark { None, Arrival, Pause, Signal };

// What a byte of the body marks. The pause mark wins over the arrival mark,
// which wins over the signal mark.
Mark markOf(const Setup& s, std::uint8_t b);

}  // namespace fuzz
