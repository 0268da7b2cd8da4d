#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Brings an emulator that has no option for its size in cells to 80 by 25,
as a person would: by resizing its window.

In the emulator's shell, before anything else:

    fit.py NAME

paints the screen blue, writes the terminal's size ("ROWS COLUMNS") to NAME
each time it changes, and ends, clearing the screen, once it is 25 by 80
(or after a time limit). The test, meanwhile, calls fit_window(run): it
reads the cells' size in pixels from a screenshot and resizes the window by
the cells missing.
"""

import fcntl
import os
import struct
import subprocess
import sys
import termios
import time

ROWS, COLUMNS = 25, 80
LIMIT_SECONDS = 30


def terminal_size():
    rows, columns, _, _ = struct.unpack(
        "HHHH", fcntl.ioctl(1, termios.TIOCGWINSZ, b"\0" * 8))
    return rows, columns


def main():
    name = sys.argv[1]
    os.write(1, b"\033[0;44m\033[2J")
    deadline = time.monotonic() + LIMIT_SECONDS
    written = None
    while time.monotonic() < deadline:
        size = terminal_size()
        if size != written and size[0] and size[1]:
            with open(name + ".tmp", "w") as f:
                f.write("%d %d\n" % size)
            os.rename(name + ".tmp", name)
            written = size
            os.write(1, b"\033[2J")  # the new rows and columns blue too
        if size == (ROWS, COLUMNS):
            break
        time.sleep(0.05)
    os.write(1, b"\033[0m\033[2J\033[H")


def read_size(run, name):
    try:
        with open(run.path(name)) as f:
            rows, columns = f.read().split()
        return int(rows), int(columns)
    except (FileNotFoundError, ValueError):
        return None


def fit_window(run, name="fit", wait=lambda predicate, what: None):
    """Resizes run's window until the terminal is 80 by 25; wait is the
    test's wait_until."""
    for _ in range(4):
        size = wait(lambda: read_size(run, name), "the terminal's size")
        if size == (ROWS, COLUMNS):
            return
        shot = wait(lambda: (lambda s: s if s is not None and s.find_cells() else None)(
            run.shot()), "the blue cells")
        left, top, right, bottom = shot.box
        cell_width = (right - left) / size[1]
        cell_height = (bottom - top) / size[0]
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", run.window],
                                  env=run.display.env, capture_output=True, text=True,
                                  check=True).stdout
        values = dict(line.split("=", 1) for line in geometry.split())
        width = int(values["WIDTH"]) + round((COLUMNS - size[1]) * cell_width)
        height = int(values["HEIGHT"]) + round((ROWS - size[0]) * cell_height)
        subprocess.run(["xdotool", "windowsize", "--sync", run.window, str(width), str(height)],
                       env=run.display.env, check=True)
        wait(lambda: read_size(run, name) != size, "the new size")
    raise AssertionError("the window did not come to 80 by 25: %r" % (read_size(run, name),))


if __name__ == "__main__":
    main()
