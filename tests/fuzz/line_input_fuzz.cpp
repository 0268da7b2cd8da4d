// SPDX-License-Identifier: MIT
// Fuzzing line input: arbitrary bytes arrive, burst by burst, with signals,
// resizes, stops and pauses between them, at the program's own session,
// which decodes them (or takes them as literal lines from a pipe), into the
// console's line editor, and every accepted line goes through the item
// parser. After every key the target checks what must always hold of the
// line, of the change the editing rules report and of the screen, and after
// every screen shown what the terminal shows of it; anything wrong ends in
// __builtin_trap() so that libFuzzer reports it with the input that did it.
//
// The parts:
//   input.h          the layout of one input: header, marks, bursts
//   script.h         the platform under the session: the input's bytes and
//                    events on a clock, the terminal the output is shown in
//   observer.h       the console's terminal: the session, checked at every
//                    key handed out and every screen shown
//   checks.h         what must hold: of the decoder, of one change, of the
//                    screen, of where the line is on it, of what the
//                    terminal shows, of the item
//   session.h        one run: a program after another on the same input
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

  fuzz::checkDecoderSplitting(setup, fuzz::profileOf(setup), body);
  try {
    fuzz::runSession(setup, body);
  } catch (...) {
    fuzz::fail("an exception left line input", __FILE__, __LINE__);
  }
  fuzz::showOnFailure(nullptr);
  return 0;
}
