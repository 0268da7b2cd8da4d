// One run of the fuzz target over one input: Console driven through the
// fuzz terminal, on a fresh console after every break or signal, until the
// input ends. Each line is read either key by key, the way inputString
// edits it, with every key checked as it goes, or (a header flag) through
// whole inputString calls, checked from the terminal's side.
#pragma once

#include <cstdint>
#include <span>

#include "fuzz/input.h"

namespace fuzz {

void runSession(const Setup& setup, std::span<const std::uint8_t> body);

}  // namespace fuzz
