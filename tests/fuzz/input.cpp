#include "fuzz/input.h"

#include <algorithm>

namespace fuzz {

namespace {

const std::string_view kPrompts[4] = {
    "               Input Please: ",             // the menu's, 29 characters
    "               Hit enter to continue:",     // a page's, 37 characters
    "",                                          // none: editing starts at the print position
    ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>"   // 80 characters: from column 1 it ends
    ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>",  // in column 81, else it wraps
};

}  // namespace

Setup readSetup(std::span<const std::uint8_t> input) {
  std::uint8_t h[kHeaderSize] = {};
  std::copy_n(input.begin(), std::min(input.size(), kHeaderSize), h);
  Setup s;
  s.utf8 = (h[0] & 0x01) != 0;
  s.insertAtStart = (h[0] & 0x02) != 0;
  s.pipe = (h[0] & 0x04) != 0;
  s.burstInPause = (h[0] & 0x08) != 0;
  s.keyLabels = (h[0] & 0x10) != 0;
  s.throughInputString = (h[0] & 0x20) != 0;
  s.prompt = kPrompts[h[0] >> 6];
  s.arrivalMark = h[1];
  s.pauseMark = h[2];
  s.signalMark = h[3];
  s.startRow = h[4] % 24 + 1;
  s.startColumn = h[5] % 80 + 1;
  return s;
}

std::span<const std::uint8_t> bodyOf(std::span<const std::uint8_t> input) {
  return input.size() > kHeaderSize ? input.subspan(kHeaderSize) : input.subspan(input.size());
}

Mark markOf(const Setup& s, std::uint8_t b) {
  if (b == s.pauseMark) return Mark::Pause;
  if (b == s.arrivalMark) return Mark::Arrival;
  if (b == s.signalMark) return Mark::Signal;
  return Mark::None;
}

}  // namespace fuzz
