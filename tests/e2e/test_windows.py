#!/usr/bin/env python3
"""varnoka-help.exe, the Windows build, under Wine in a tmux pane: Wine's
console turns the pane's bytes into console key events and passes the
program's ECMA-48 output on to tmux, so the screens are read back as cells
as they are for the POSIX build.

    test_windows.py build/windows/varnoka-help.exe

The scenarios are the POSIX build's (scenarios.py), started by the WINE
launcher below, which says where the Windows build or Wine differs and why.
Where Wine turns a key into something other than what Windows gives, the
test says so and tests/windows_keys_test.cpp covers the key instead."""

import os
import unittest

import harness
import scenarios
from harness import MENU_PROMPT, TerminalTestCase

WINE_ENV = dict(harness.UTF8, WINEDEBUG="-all")


def wine():
    """How to run a Windows program: the build's cmake/wine-run, which makes
    its Wine prefix when missing, or wine itself."""
    path = harness.require_tool("wine", "wine64")
    return os.environ.get("VARNOKA_WINE_RUN") or path


def exe():
    path = harness.program()
    if not path.endswith(".exe"):
        raise unittest.SkipTest("%s is not the Windows build" % path)
    return path


class Wine(scenarios.Launcher):
    """The Windows build under Wine."""

    # Wine's console erases the rest of the row when a control sequence
    # follows a backspace in the same write ("abc", BS, BS, ESC [ 1 SP q
    # leaves "a"; the same bytes in two writes, or CUB instead of the
    # backspaces, do not; Windows' own console takes a backspace as a move).
    # The program moves back along a row with backspaces and writes each
    # update at once, so keys that come in together show Wine's fault: here
    # each key has its update of its own.
    key_pause = 0.3
    # The Windows build draws the PC's colours in 24-bit colour whatever the
    # console; the console's own 16 colours follow its colour scheme.
    exact_colours = True
    # Wine starts its server and console with the program (and the first
    # run makes the prefix).
    run_timeout = harness.WAIT_SECONDS * 3

    def argv(self):
        return [wine(), exe()]

    def env(self):
        return WINE_ENV


WINE = Wine()


class Menu(scenarios.Menu, TerminalTestCase):
    launcher = WINE


class Topics(scenarios.Topics, TerminalTestCase):
    launcher = WINE


class Retry(scenarios.Retry, TerminalTestCase):
    launcher = WINE


class Break(scenarios.Break, TerminalTestCase):
    launcher = WINE


class KeyLabels(scenarios.KeyLabels, TerminalTestCase):
    launcher = WINE


class Quit(scenarios.Quit, TerminalTestCase):
    launcher = WINE


class LineEditing(scenarios.LineEditing, TerminalTestCase):
    launcher = WINE

    def test_keys_wine_makes_nothing_of(self):
        # Wine's console makes no key event of tmux's Home (ESC [ 1 ~), and
        # a lone Esc only after a wait of its own (Esc then a letter is
        # Alt with it): faults of Wine, whose key events for them (VK_HOME,
        # VK_ESCAPE) the unit table covers. Should Wine learn Home, this
        # fails and the key joins EDITS.
        for name in ("Home",):
            with self.subTest(name), self.launcher.pane() as p:
                p.wait_menu()
                p.type("abc")
                p.keys(name)
                p.type("x")
                s = p.wait_screen(lambda s: s.row(22).startswith(MENU_PROMPT + "abc"), "the line")
                self.assertEqual(s.row(22), MENU_PROMPT + "abcx")


class PipedInput(scenarios.PipedInput, unittest.TestCase):
    launcher = WINE
    maxDiff = None


class PlainTextOutput(scenarios.PlainTextOutput, unittest.TestCase):
    launcher = WINE
    maxDiff = None


if __name__ == "__main__":
    harness.main()
