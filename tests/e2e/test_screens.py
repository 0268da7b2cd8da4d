#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The viewer's screens as a terminal emulator (tmux) shows them: the menu,
its colours and cursor, topics of several pages, the retry, the break, the
key-label line and the quit screen (scenarios.py, which the Windows build
runs too), and each update in one write."""

import os

import harness
import scenarios
from harness import CONTINUE_PROMPT, MENU_PROMPT, Pane, TerminalTestCase
from scenarios import KEY_LABELS, NATIVE


class Menu(scenarios.Menu, TerminalTestCase):
    launcher = NATIVE


class Topics(scenarios.Topics, TerminalTestCase):
    launcher = NATIVE


class Retry(scenarios.Retry, TerminalTestCase):
    launcher = NATIVE


class Break(scenarios.Break, TerminalTestCase):
    launcher = NATIVE


class KeyLabels(scenarios.KeyLabels, TerminalTestCase):
    launcher = NATIVE


class Quit(scenarios.Quit, TerminalTestCase):
    launcher = NATIVE


class Updates(TerminalTestCase):
    def test_each_update_goes_out_in_one_write(self):
        # Under strace: every screen the program waits on, the menu, a typed
        # key, a page, the key labels, the end, is one write to the screen.
        strace = harness.require_tool("strace")
        argv = [strace, "-qq", "-o", "trace", "-e", "trace=write", "-e", "signal=none",
                harness.program()]
        # LeakSanitizer cannot run under a tracer; the other tests have it.
        env = dict(harness.UTF8, ASAN_OPTIONS="detect_leaks=0")
        with Pane(argv=argv, env=env) as pane:
            pane.wait_menu()
            steps = [
                (lambda: pane.type("h"), lambda s: s.row(22) == MENU_PROMPT + "h"),
                (lambda: pane.keys("Enter"), lambda s: s.row(15) == CONTINUE_PROMPT),
                (lambda: pane.keys("Enter"), lambda s: s.row(23) == CONTINUE_PROMPT),
                (lambda: pane.keys("C-t"), lambda s: s.row(25) == KEY_LABELS),
                (lambda: pane.keys("Enter"), lambda s: s.row(10) == CONTINUE_PROMPT),
                (lambda: pane.keys("Enter"), lambda s: s.row(22) == MENU_PROMPT.rstrip() and
                 s.row(25) == KEY_LABELS),
                (lambda: pane.type("q"), lambda s: s.row(22) == MENU_PROMPT + "q"),
            ]
            for n, (act, shown) in enumerate(steps, 1):
                act()
                pane.wait_screen(shown, "step %d" % n)
            pane.keys("Enter")
            self.assertEqual(pane.status(), 0)
            with open(os.path.join(pane.work, "trace")) as f:
                writes = [line for line in f if line.startswith("write(1,")]
            # The menu, one per step, and the last screen with the hand-back.
            self.assertEqual(len(writes), 1 + len(steps) + 1, "".join(writes))


if __name__ == "__main__":
    harness.main()
