// SPDX-License-Identifier: MIT
// How the program ends: a status, or a signal to end by. The terminal layer
// says how a signal or a closing console ends the program; main() ends it.
#pragma once

namespace console {

// The status the program ends with, and the signal it then ends by (0 for
// none; a POSIX shell then sees 128 + signal).
struct ExitStatus {
  int status = 0;
  int signal = 0;

  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

// A status for a programming error (EX_SOFTWARE).
inline constexpr int kInternalError = 70;
// A status for a system that refused what the program needs to run safely,
// its signal handlers (EX_OSERR).
inline constexpr int kOsError = 71;
// A status for an output that could not be written (EX_IOERR).
inline constexpr int kIoError = 74;

}  // namespace console
