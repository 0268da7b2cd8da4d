// The layout of one fuzz input:
//
//   byte 0   flags, see Setup below
//   byte 1   arrival mark: ends a burst of bytes that arrive together
//   byte 2   pause mark: ends a burst, and the wait for the rest of a
//            sequence runs out (the decoder's timeout) if it is waiting
//   byte 3   signal mark: the byte after it says which signal came: odd
//            for SIGTERM, even below 0x80 for SIGINT (the break), even from
//            0x80 on for a repaint (SIGWINCH, SIGCONT)
//   byte 4   start row: that many line ends after clearing (mod 24)
//   byte 5   start column (mod 80, plus 1), reached with tabTo
//   rest     what the keyboard sends (the body); a mark byte is never fed
//            as a key
//
// A missing header byte counts as 0.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace fuzz {

constexpr std::size_t kHeaderSize = 6;
// The signal an odd byte after the signal mark stands for.
constexpr int kSignalOfTerminate = SIGTERM;

struct Setup {
  bool utf8 = false;                // bit 0: typed characters arrive as UTF-8
  bool insertAtStart = false;       // bit 1: Ins is the first key of every line
  bool pipe = false;                // bit 2: input is not a keyboard: literal lines
  bool burstInPause = false;        // bit 3: a burst arrives during the break's pause
  bool keyLabels = false;           // bit 4: the key-label line is on from the start
  bool throughInputString = false;  // bit 5: whole inputString calls, checked from the terminal
  std::string_view prompt;          // bits 6 and 7, see kPrompts in input.cpp
  std::uint8_t arrivalMark = 0;
  std::uint8_t pauseMark = 0;
  std::uint8_t signalMark = 0;
  int startRow = 1;     // 1 to 24
  int startColumn = 1;  // 1 to 80
};

// What the header chooses.
Setup readSetup(std::span<const std::uint8_t> input);

// The bytes after the header; none when the input is no longer than it.
std::span<const std::uint8_t> bodyOf(std::span<const std::uint8_t> input);

enum class Mark { None, Arrival, Pause, Signal };

// What a byte of the body marks. The pause mark wins over the arrival mark,
// which wins over the signal mark.
Mark markOf(const Setup& s, std::uint8_t b);

}  // namespace fuzz
