#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs foot, a Wayland terminal, in weston's X11 backend: one X window
under Xvfb that the test finds, screenshots and sends keys to like any
other emulator's.

    weston_foot.py SCRIPT

weston runs as root here (cage, a smaller compositor, refuses to), with
its defaults but for a plain black background and no panel, its socket in
XDG_RUNTIME_DIR (the test's work directory). Its X window keeps the size
it starts with, so it starts at OUTPUT: foot's window of 80 by 25 cells in
its default font (7 by 14 pixels here), with foot's own title bar and a few
pixels to spare, so that foot's cells are most of what the screenshot
shows and the test finds them as the most common colour. foot runs `sh
SCRIPT`; when it ends, weston is ended too.

weston draws its own pointer over what it shows; the test moves it off
foot's cells first (pointer_away).
"""

import os
import signal
import subprocess
import sys
import time

OUTPUT = (600, 420)
SOCKET = "wayland-varnoka"
CONFIG = """[core]
idle-time=0

[shell]
background-color=0xff000000
panel-position=none
"""
LIMIT_SECONDS = 20


def pointer_away(run):
    """Moves weston's pointer, which weston draws where it last was (foot
    shows an I-beam over its cells), into a bottom corner of weston's
    window outside foot's cells, where all but its tip falls outside."""
    shot = run.shot()
    if shot is None or not shot.find_cells():
        raise AssertionError("foot's cells not found")
    left, _, right, bottom = shot.box
    x, y = shot.width - 1, shot.height - 1
    if right > x and bottom > y:
        x = 0
    subprocess.run(["xdotool", "mousemove", "--window", run.window, str(x), str(y)],
                   env=run.display.env, check=True)


def main():
    script = sys.argv[1]
    runtime = os.environ["XDG_RUNTIME_DIR"]
    config = os.path.join(runtime, "weston.ini")
    with open(config, "w") as f:
        f.write(CONFIG)
    weston = subprocess.Popen(["weston", "--config=" + config, "--backend=x11-backend.so",
                               "--width=%d" % OUTPUT[0], "--height=%d" % OUTPUT[1],
                               "--socket=" + SOCKET])
    deadline = time.monotonic() + LIMIT_SECONDS
    while not os.path.exists(os.path.join(runtime, SOCKET)):
        if time.monotonic() > deadline or weston.poll() is not None:
            sys.exit("weston did not start")
        time.sleep(0.05)
    try:
        status = subprocess.call(["foot", "--window-size-chars=80x25", "sh", script],
                                 env=dict(os.environ, WAYLAND_DISPLAY=SOCKET))
    finally:
        weston.send_signal(signal.SIGTERM)
        weston.wait()
    sys.exit(status)


if __name__ == "__main__":
    main()
