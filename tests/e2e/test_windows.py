#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""varnoka-help.exe, the Windows build, under Wine in a tmux pane: Wine's
console turns the pane's bytes into console key events and passes the
program's ECMA-48 output on to tmux, so the screens are read back as cells
as they are for the POSIX build.

    test_windows.py build/windows/varnoka-help.exe

The scenarios are the POSIX build's (scenarios.py), started by the WINE
launcher below, which says where the Windows build or Wine differs and why.
Where Wine turns a key into something other than what Windows gives, the
test says so and tests/windows_keys_test.cpp covers the key instead.
Sizes: panes of 120x30 (the screen centred) and 80x24 (a band of its rows)."""

import os
import unittest

import harness
import scenarios
from harness import (BLACK, BLUE, CONTINUE_PROMPT, MENU_CURSOR, MENU_PROMPT, MENU_ROWS,
                     MENU_SCREEN, TerminalTestCase)
from scenarios import KEY_LABELS, text_at_10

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


class Sizes(TerminalTestCase):
    """Wine's console takes its size from the terminal at the start (Wine 8
    sends no resize event later): the screen centred in a larger one, a
    band of its rows in one of 24 rows."""
    launcher = WINE

    def test_120x30_the_screen_centred_with_black_around_it(self):
        top, left = (30 - 25) // 2, (120 - 80) // 2
        prompt_row = MENU_CURSOR[0] + top
        with self.launcher.pane(width=120, height=30) as pane:
            s = pane.wait_screen(
                lambda s: s.row(prompt_row) == " " * left + MENU_PROMPT.rstrip() and
                s.cursor == (prompt_row, MENU_CURSOR[1] + left), "the menu centred")
            for r in range(1, 31):
                inside = top < r <= top + 25
                line = " " * left + MENU_SCREEN[r - top - 1] if inside else ""
                self.assertEqual(s.row(r), line.rstrip(), "row %d\n%s" % (r, s))
                if not inside:
                    continue
                # The cells tmux reports: black to the left of the screen,
                # blue on it (it reports none past a row's last character,
                # so none of a blank row).
                self.assertEqual(s.cell(r, 1).reported, bool(line.strip()), (r, s.cell(r, 1)))
                for c in range(1, left + 81):
                    cell = s.cell(r, c)
                    if cell.reported:
                        self.assertEqual(cell.bg, BLACK if c <= left else BLUE, (r, c, cell))
            pane.type("h")
            pane.keys("Enter")
            s = pane.wait_screen(lambda s: s.row(15 + top) == " " * left + CONTINUE_PROMPT,
                                 "H's first page centred")
            self.assertEqual(s.row(4 + top), " " * left + text_at_10(
                "Interest on bonds is compounded several ways depending on"))
            self.assertEqual(s.cursor, (15 + top, left + len(CONTINUE_PROMPT) + 1))
            self.assertEqual(s.rows()[:top], [""] * top)
            for _ in range(3):
                pane.keys("Enter")
            pane.wait_screen(lambda s: s.row(prompt_row) == " " * left + MENU_PROMPT.rstrip() and
                             s.row(5 + top) == " " * left + MENU_ROWS[4], "the menu again")
            pane.type("q")
            pane.keys("Enter")
            # Handed back with the cursor at the window's first cell.
            self.assert_handed_back(pane, 0, cursor=(1, 1))

    def test_80x24_the_whole_menu_a_band_that_follows_the_labels_and_a_topic(self):
        with self.launcher.pane(width=80, height=24) as pane:
            s = pane.wait_menu()
            self.assertEqual(s.rows(), MENU_ROWS[:24], str(s))
            # The key labels take row 25: the band moves down by one row,
            # and stays there when they go.
            pane.keys("C-t")
            s = pane.wait_screen(lambda s: s.row(24) == KEY_LABELS, "the labels on row 24")
            self.assertEqual(s.rows()[:23], MENU_ROWS[1:24], str(s))
            self.assertEqual(s.cursor, (MENU_CURSOR[0] - 1, MENU_CURSOR[1]))
            pane.keys("C-t")
            s = pane.wait_screen(lambda s: s.row(24) == "", "the labels gone")
            self.assertEqual(s.rows(), MENU_ROWS[1:25], str(s))
            self.assertEqual(s.cursor, (MENU_CURSOR[0] - 1, MENU_CURSOR[1]))
            # N's first page uses rows 1 to 24: the band moves back up.
            pane.type("n")
            pane.keys("Enter")
            s = pane.wait_screen(lambda s: s.row(24) == CONTINUE_PROMPT and
                                 s.row(1) == text_at_10("NOTES, HINTS & MISC.:"),
                                 "N's first page")
            self.assertEqual(s.row(22), text_at_10("rate 1 / 2 of its face value."))
            self.assertEqual(s.cursor, (24, len(CONTINUE_PROMPT) + 1))
            pane.keys("Enter")
            pane.wait_text("SUPPORT POLICY", row=2)
            pane.keys("Enter")
            pane.wait_text("Do you want more information", row=3)
            pane.keys("Enter")
            pane.wait_menu()
            pane.type("q")
            pane.keys("Enter")
            self.assert_handed_back(pane, 0, cursor=(1, 1))

    def test_80x24_the_break_on_ns_first_page_ends_at_the_next_key(self):
        # Rows 1 to 24 and the break's last line on 25: the band holds the
        # break's lines and the rows above them, the program ending.
        with self.launcher.pane(width=80, height=24) as pane:
            pane.wait_menu()
            pane.type("n")
            pane.keys("Enter")
            s = pane.wait_text(CONTINUE_PROMPT, row=24)
            page = s.rows()
            pane.keys("C-c")
            s = pane.wait_text("Hit any key to return to system", row=24)
            self.assertEqual(s.rows()[:23], page[1:23] + [CONTINUE_PROMPT + "*Break*"], str(s))
            harness.press_until_ended(pane, "Enter")
            self.assert_handed_back(pane, 0)


class PipedInput(scenarios.PipedInput, unittest.TestCase):
    launcher = WINE
    maxDiff = None


class PlainTextOutput(scenarios.PlainTextOutput, unittest.TestCase):
    launcher = WINE
    maxDiff = None


if __name__ == "__main__":
    harness.main()
