#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs in the emulator's shell before the probe, for an emulator whose
colours and cursor shapes the test measures first: paints the screen in the
PC's blue, with a row of text in its light grey, as the terminal's
environment lets a program ask for them, then asks for each cursor shape of
SHAPES in turn (DECSCUSR) with the cursor on CELL, and waits for the test
to look at each. Every cell is written (GNU screen does not erase in the
current colours).

    paint.py NAME

The colours are asked for as the program asks for them: exactly where
COLORTERM says the terminal has direct colour, as the 256-colour cube's
nearest where TERM says it has that cube (or in xterm itself), as the
palette's blue and light grey otherwise; inside GNU screen or tmux, TERM
alone counts (screen 4 drops direct colour, whatever the terminal around it
has).

For each shape N it writes NAME.N.ready once the shape is asked for, and
goes on when the test leaves NAME.N.go (or after a time limit). At the end
it asks for the terminal's own shape again, clears the screen in the
terminal's own colours and writes NAME.done.
"""

import os
import sys
import time

CELL = (12, 40)  # row, column, counted from 1
TEXT_ROW = 2
SHAPES = (2, 4)  # steady block, steady underline
LIMIT_SECONDS = 30


def colours():
    """The SGR sequences for the PC's light grey on blue here, one for each
    colour (mlterm ignores an SGR of more than ten parameters)."""
    term = os.environ.get("TERM", "")
    multiplexer = term.startswith(("screen", "tmux"))
    if not multiplexer and os.environ.get("COLORTERM") in ("truecolor", "24bit"):
        return b"\033[38;2;170;170;170m\033[48;2;0;0;170m"
    if "256color" in term or (not multiplexer and os.environ.get("XTERM_VERSION")):
        return b"\033[38;5;248m\033[48;5;19m"
    return b"\033[37m\033[44m"


def wait_for(path):
    deadline = time.monotonic() + LIMIT_SECONDS
    while not os.path.exists(path) and time.monotonic() < deadline:
        time.sleep(0.02)


def main():
    name = sys.argv[1]
    # Every cell written, not erased: GNU screen erases in its own default
    # colours.
    cells = b"".join(b"\033[%d;1H%s" % (row, b" " * 80) for row in range(1, 26))
    os.write(1, b"\033[0m%s%s\033[%d;5H%s\033[%d;%dH" %
             ((colours(), cells, TEXT_ROW, b"#" * 60) + CELL))
    for shape in SHAPES:
        os.write(1, b"\033[%d q" % shape)
        open("%s.%d.ready" % (name, shape), "w").close()
        wait_for("%s.%d.go" % (name, shape))
    os.write(1, b"\033[0 q\033[0m\033[2J\033[H")
    open(name + ".done", "w").close()


if __name__ == "__main__":
    main()
