#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs in the emulator's shell before and after the program, and records
what the terminal sends for a few keys and how it answers a request for the
cursor style, so that the test can compare the two.

    probe.py NAME [SECONDS]

Puts the terminal in raw mode, asks for the cursor style (DECRQSS), writes
NAME.ready and collects every byte that comes until a "z" (the test's last
key) or a time limit (SECONDS, 30 by default); then puts the modes back and
writes the bytes, in hex, to NAME.
"""

import os
import select
import sys
import termios
import time
import tty

LIMIT_SECONDS = 30
CURSOR_STYLE_REQUEST = b"\033P$q q\033\\"


def main():
    name = sys.argv[1]
    limit = float(sys.argv[2]) if len(sys.argv) > 2 else LIMIT_SECONDS
    saved = termios.tcgetattr(0)
    data = b""
    try:
        tty.setraw(0)
        os.write(1, CURSOR_STYLE_REQUEST)
        open(name + ".ready", "w").close()
        deadline = time.monotonic() + limit
        while b"z" not in data and time.monotonic() < deadline:
            ready, _, _ = select.select([0], [], [], 0.1)
            if ready:
                chunk = os.read(0, 4096)
                if not chunk:
                    break
                data += chunk
    finally:
        termios.tcsetattr(0, termios.TCSADRAIN, saved)
    with open(name + ".tmp", "w") as f:
        f.write(data.hex())
    os.rename(name + ".tmp", name)


if __name__ == "__main__":
    main()
