#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs first in the emulator's shell, and returns once the emulator has
settled, so that what the shell records next ("before") is the terminal as
the emulator keeps it, not a moment of its start-up:

1. the emulator answers a cursor position request (CSI 6 n): it is reading
   what the shell writes, so its own set-up of the pseudo-terminal is done.
   VTE (xfce4-terminal) starts the shell first and sets IUTF8 afterwards;
   a "before" taken in between shows -iutf8;
2. then the file "go" appears: the test has seen the emulator's window
   mapped and holding the keyboard focus.

    settle.py

Writes "settled" once the answer has come. Exits 1 when the answer or "go"
does not come within the time limit.
"""

import os
import select
import sys
import termios
import time

LIMIT_SECONDS = 60
CURSOR_POSITION_REQUEST = b"\033[6n"
QUIET = termios.ICANON | termios.ECHO  # what is turned off while the answer comes


def answered(data):
    """True once data holds a cursor position report, CSI row ; column R."""
    start = data.find(b"\033[")
    return start >= 0 and data.find(b"R", start) >= 0


def main():
    deadline = time.monotonic() + LIMIT_SECONDS
    saved = termios.tcgetattr(0)
    quiet = termios.tcgetattr(0)
    quiet[3] &= ~QUIET
    data = b""
    try:
        termios.tcsetattr(0, termios.TCSANOW, quiet)
        os.write(1, CURSOR_POSITION_REQUEST)
        while not answered(data) and time.monotonic() < deadline:
            ready, _, _ = select.select([0], [], [], 0.1)
            if ready:
                chunk = os.read(0, 64)
                if not chunk:
                    break
                data += chunk
    finally:
        # Only the two local modes go back as they were: the emulator may
        # have changed others meanwhile (that is what is waited for here).
        now = termios.tcgetattr(0)
        now[3] = (now[3] & ~QUIET) | (saved[3] & QUIET)
        termios.tcsetattr(0, termios.TCSANOW, now)
    if not answered(data):
        sys.exit("settle.py: no answer to the cursor position request; got %r" % data)
    open("settled", "w").close()
    while not os.path.exists("go"):
        if time.monotonic() > deadline:
            sys.exit("settle.py: the test never said go")
        time.sleep(0.02)


if __name__ == "__main__":
    main()
