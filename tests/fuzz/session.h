// SPDX-License-Identifier: MIT
// One run of the fuzz target over one input: the real session on the
// scripted platform, with a console reading lines through inputString as
// the viewer does, until the input ends. A break or a signal ends the
// program; the next one starts in the same terminal on the rest of the
// input.
#pragma once

#include <cstdint>
#include <span>

#include "fuzz/input.h"

namespace fuzz {

void runSession(const Setup& setup, std::span<const std::uint8_t> body);

}  // namespace fuzz
