#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the test's script inside GNU screen or tmux, in the emulator, and
records every byte the multiplexer writes to the terminal around it.

    multiplexer.py screen|tmux SCRIPT

The emulator runs this; it writes the multiplexer's configuration in the
current directory (the test's work directory) and runs the multiplexer
under script(1), which copies what the multiplexer writes into outer.log
there, unchanged, on its way to the emulator.

The configuration is the multiplexer's defaults but for:
- screen: `maptimeout 10`. screen takes Esc followed within maptimeout
  (300 ms by default) by another key as Alt with that key; the test sends
  a key 25 ms after Esc, as a person typing quickly would.
- tmux: `escape-time 10`, for the same reason (500 ms by default), and no
  status line, so that the pane is the whole 80 by 25 window.
Each has a socket of its own in the work directory.
"""

import os
import shlex
import sys

SCREENRC = "maptimeout 10\n"
TMUX_CONF = "set -sg escape-time 10\nset -g status off\n"


def main():
    kind, script = sys.argv[1], sys.argv[2]
    work = os.getcwd()
    if kind == "screen":
        config = os.path.join(work, "screenrc")
        with open(config, "w") as f:
            f.write(SCREENRC)
        sockets = os.path.join(work, "screen-sockets")
        os.mkdir(sockets, 0o700)
        os.environ["SCREENDIR"] = sockets
        inner = ["screen", "-c", config, "sh", script]
    elif kind == "tmux":
        config = os.path.join(work, "tmux.conf")
        with open(config, "w") as f:
            f.write(TMUX_CONF)
        inner = ["tmux", "-S", os.path.join(work, "tmux-socket"), "-f", config, "new-session",
                 "sh", script]
    else:
        sys.exit("usage: multiplexer.py screen|tmux SCRIPT")
    os.execvp("script", ["script", "-q", "-f", "-c", shlex.join(inner),
                         os.path.join(work, "outer.log")])


if __name__ == "__main__":
    main()
