#!/usr/bin/env python3
"""Terminals of other sizes: a larger one shows the 80 by 25 screen at the
top left and nothing else; a smaller one shows a one-line request for 80 by
25 until it grows, keeping the keys typed meanwhile in order."""

import signal

import harness
from harness import CONTINUE_PROMPT, MENU_PROMPT, MENU_ROWS, Pane, TerminalTestCase

SHELL_TEXT = ["shell output %02d " % n + "#" * 80 for n in range(1, 41)]


def the_request(width):
    """Checks on a screen showing the too-small message: one row, within the
    width, asking for 80 by 25."""
    def check(s):
        rows = [r for r in s.rows() if r]
        return len(rows) == 1 and s.row(1) == rows[0] and "80" in rows[0] and "25" in rows[0] \
            and len(rows[0]) <= width
    return check


class LargerTerminal(TerminalTestCase):
    def test_screen_at_the_top_left_and_nothing_of_the_shell_left(self):
        with Pane(width=100, height=30, fill=SHELL_TEXT) as pane:
            pane.wait_menu()
            s = pane.screen()
            self.assertIsNone(s.find("shell output"), str(s))
            self.assertIsNone(s.find("#"), str(s))
            for r in range(5, 22):
                self.assertEqual(s.row(r), MENU_ROWS[r - 1])
            for r in range(23, 31):
                self.assertEqual(s.row(r), "")
            # Only the 80 by 25 screen takes the viewer's colours.
            for r in range(1, 31):
                for c in range(81, 101):
                    self.assertNotEqual(s.cell(r, c).bg, harness.BLUE, (r, c))
            # A topic that scrolls stays inside the 80 by 25 screen.
            pane.type("n")
            pane.keys("Enter")
            s = pane.wait_text(CONTINUE_PROMPT, row=24)
            self.assertEqual(s.row(1), " " * 9 + "NOTES, HINTS & MISC.:")
            self.assertEqual(s.rows()[24:], [""] * 6)
            pane.keys("Enter")
            pane.wait_text("SUPPORT POLICY", row=2)
            pane.keys("Enter")
            pane.wait_text("Do you want more information", row=3)
            pane.keys("Enter")
            pane.wait_menu()
            pane.type("q")
            pane.keys("Enter")
            self.assert_handed_back(pane, 0, cursor=(1, 1))

    def test_growing_repaints_at_the_top_left(self):
        with Pane() as pane:
            pane.wait_menu()
            pane.type("abc")
            pane.wait_text(MENU_PROMPT + "abc", row=22)
            pane.resize(120, 40)
            s = pane.wait_screen(lambda s: len(s.cells) == 40 and
                                 s.row(22) == MENU_PROMPT + "abc" and s.cursor == (22, 33),
                                 "the menu at 120x40")
            self.assertEqual(s.row(5), MENU_ROWS[4])
            self.assertEqual(s.rows()[22:], [""] * 18)
            pane.keys("C-c")
            pane.wait_text("Hit any key to return to system", row=23)
            harness.press_until_ended(pane, "Enter")
            self.assert_handed_back(pane, 0)


class SmallerTerminal(TerminalTestCase):
    def test_request_until_large_enough_and_keys_kept_in_order(self):
        with Pane(width=60, height=20, fill=SHELL_TEXT) as pane:
            s = pane.wait_screen(the_request(60), "the request for 80x25")
            self.assertIsNone(s.find("shell output"))
            # Typed while too small: they wait, in order, and are not shown.
            pane.type("h")
            pane.keys("Enter")
            pane.resize(70, 24)
            pane.wait_screen(the_request(70), "the request at 70x24")
            pane.resize(80, 25)
            s = pane.wait_screen(lambda s: s.row(15) == CONTINUE_PROMPT, "topic H")
            self.assertEqual(s.row(4), " " * 9 +
                             "Interest on bonds is compounded several ways depending on")
            self.assertEqual(s.cursor, (15, len(CONTINUE_PROMPT) + 1))
            for _ in range(3):
                pane.keys("Enter")
            pane.wait_menu()
            pane.type("q")
            pane.keys("Enter")
            self.assert_handed_back(pane, 0, cursor=(1, 1))

    def test_shrinking_shows_the_request_and_growing_the_screen_again(self):
        with Pane() as pane:
            pane.wait_menu()
            pane.type("d")
            pane.wait_text(MENU_PROMPT + "d", row=22)
            pane.resize(79, 25)
            pane.wait_screen(the_request(79), "the request at 79x25")
            pane.resize(80, 24)
            pane.wait_screen(the_request(80), "the request at 80x24")
            pane.resize(40, 10)
            pane.wait_screen(the_request(40), "the request at 40x10")
            pane.resize(80, 25)
            s = pane.wait_screen(lambda s: s.row(22) == MENU_PROMPT + "d" and
                                 s.cursor == (22, 31), "the menu again")
            self.assertEqual(s.row(5), MENU_ROWS[4])
            self.assertIsNone(s.find("80x25"))
            # Ended while too small: handed back all the same.
            pane.resize(60, 20)
            pane.wait_screen(the_request(60), "the request at 60x20")
            pane.kill(signal.SIGTERM)
            self.assertEqual(pane.status(), 128 + signal.SIGTERM)
            pane.resize(80, 25)
            self.assert_handed_back(pane, 128 + signal.SIGTERM)

    def test_terminal_closing_while_too_small_ends_the_program(self):
        # The keys wait in the terminal while it is too small, but a
        # terminal that goes away is still noticed.
        with Pane(width=60, height=20) as pane:
            pane.wait_screen(the_request(60), "the request for 80x25")
            pane.type("h")
            pane.pid()
            pane.tmux("kill-pane", "-t", "e2e")
            self.assertEqual(pane.status(), 0)


if __name__ == "__main__":
    harness.main()
