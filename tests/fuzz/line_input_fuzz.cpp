// Fuzzing line input: arbitrary bytes go through the key decoder into the
// line editor, and every accepted line through the item parser. After every
// key the target checks what must always hold of the line, of the change the
// editing rules report and of the screen; anything wrong ends in
// __builtin_trap() so that libFuzzer reports it with the input that did it.
//
// The parts:
//   input.h          the layout of one input: header flags, marks, bursts
//   fuzz_terminal.h  the terminal: keys from the input's bytes, burst by burst
//   checks.h         what must hold: of the decoder, of one change, of the
//                    screen, of where the line is on it, of the item
//   session.h        one run: Console driven through that terminal
//   replay_main.cpp  main() of varnoka_fuzz_replay, which runs files once
//                    each without libFuzzer
// The key table the checks hold the editor to is tests/support/key_actions.h,
// shared with the unit tests.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/checks.h"
#include "fuzz/input.h"
#include "fuzz/session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::checkCharacterKeys();
  const std::span<const std::uint8_t> input(data, size);
  const fuzz::Setup setup = fuzz::readSetup(input);
  const std::span<const std::uint8_t> body = fuzz::bodyOf(input);

  fuzz::checkDecoderSplitting(setup, body);
  try {
    fuzz::runSession(setup, body);
  } catch (...) {
    fuzz::fail("an exception left line input", __FILE__, __LINE__);
  }
  fuzz::showOnFailure(nullptr);
  return 0;
}
