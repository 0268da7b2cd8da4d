#!/usr/bin/env python3
"""The viewer's screens as a terminal emulator (tmux) shows them: the menu,
its colours and cursor, topics of several pages, the retry, the break, the
key-label line and the quit screen."""

import os

import harness
from harness import (BLUE, CONTINUE_PROMPT, LIGHT_GREY, MENU_ROWS, MENU_PROMPT, Pane,
                     TerminalTestCase)

KEY_LABELS = "".join("%-8d" % k for k in range(1, 10)) + "10"


def text_at_10(text):
    return " " * 9 + text


class Menu(TerminalTestCase):
    def test_menu_cells_colours_and_cursor(self):
        with Pane() as pane:
            s = pane.wait_menu()
            for r in (1, 2, 3, 4, 23, 24, 25):
                self.assertEqual(s.row(r), "", "row %d\n%s" % (r, s))
            for r in range(5, 22):
                self.assertEqual(s.row(r), MENU_ROWS[r - 1], "row %d" % r)
            self.assertEqual(s.at(22, 1, 29), MENU_PROMPT)
            self.assertEqual(s.cursor, (22, 30))
            self.assertTrue(s.cursor_shown)
            # Every cell tmux reports on the screen is light grey on blue
            # (tmux leaves erased cells at the ends of rows out of its
            # report, whatever their colour).
            reported = 0
            for r in range(1, 26):
                for c in range(1, 81):
                    cell = s.cell(r, c)
                    if not cell.reported:
                        continue
                    reported += 1
                    self.assertEqual(cell.bg, BLUE, "row %d column %d: %r" % (r, c, cell))
                    self.assertFalse(cell.blink or cell.reverse, (r, c, cell))
                    if cell.char != " ":
                        self.assertEqual(cell.fg, LIGHT_GREY, (r, c, cell))
            self.assertGreater(reported, 17 * 61)

    def test_an_unknown_answer_redraws_the_menu(self):
        with Pane() as pane:
            pane.wait_menu()
            pane.type("xyz")
            pane.wait_text(MENU_PROMPT + "xyz", row=22)
            pane.keys("Enter")
            s = pane.wait_screen(lambda s: s.row(22) == MENU_PROMPT.rstrip() and
                                 s.cursor == (22, 30), "the menu again")
            self.assertNotIn("xyz", s.text())


class Topics(TerminalTestCase):
    def test_topic_h_shows_three_pages_then_the_menu(self):
        pages = [
            # (row and text of a line, prompt row)
            ((4, "Interest on bonds is compounded several ways depending on"), 15),
            ((4, "How interest on the bonds compounded continued;"), 23),
            ((3, "How interest on the bonds compounded continued;"), 10),
        ]
        with Pane() as pane:
            pane.wait_menu()
            pane.type("h")
            pane.keys("Enter")
            previous = None
            for (row, text), prompt_row in pages:
                s = pane.wait_screen(
                    lambda s: s.row(prompt_row) == CONTINUE_PROMPT and
                    s.cursor == (prompt_row, len(CONTINUE_PROMPT) + 1) and s.text() != previous,
                    "the page with its prompt on row %d" % prompt_row)
                self.assertEqual(s.row(row), text_at_10(text), str(s))
                # Nothing below the prompt: the page was cleared first.
                for r in range(prompt_row + 1, 26):
                    self.assertEqual(s.row(r), "", str(s))
                self.assertEqual(s.cell(row, 10).bg, BLUE)
                self.assertEqual(s.cell(row, 10).fg, LIGHT_GREY)
                previous = s.text()
                pane.keys("Enter")
            pane.wait_menu()

    def test_topic_e_tables_on_its_third_page(self):
        with Pane() as pane:
            pane.wait_menu()
            pane.type("e")
            pane.keys("Enter")
            pane.wait_text("UPDATE INTEREST RATES.", row=4)
            pane.keys("Enter")
            pane.wait_text("How to enter new interest rates into the program:", row=3)
            pane.keys("Enter")
            s = pane.wait_text("Example of what the interest rate tables look like:", row=3)
            self.assertEqual(s.row(3), text_at_10(
                "Example of what the interest rate tables look like:"))
            self.assertEqual(s.row(8), text_at_10("   May 1983 - Oct. 1983    7.06%"))
            self.assertEqual(s.row(17), text_at_10("   Nov 1995 - Apr. 1996     4.74%"))
            self.assertEqual(s.row(19), "               Hit enter for the main menu:")
            self.assertEqual(s.cursor, (19, 44))
            pane.keys("Enter")
            pane.wait_menu()

    def test_topic_n_first_page_scrolls_to_the_prompt_on_row_24(self):
        with Pane() as pane:
            pane.wait_menu()
            pane.type("n")
            pane.keys("Enter")
            s = pane.wait_screen(lambda s: s.row(24) == CONTINUE_PROMPT, "the prompt on row 24")
            self.assertEqual(s.row(1), text_at_10("NOTES, HINTS & MISC.:"))
            self.assertEqual(s.row(23), "")
            self.assertEqual(s.row(22), text_at_10("rate 1 / 2 of its face value."))
            self.assertEqual(s.row(25), "")
            self.assertEqual(s.cursor, (24, len(CONTINUE_PROMPT) + 1))
            pane.keys("Enter")
            pane.wait_text("SUPPORT POLICY", row=2)


class Retry(TerminalTestCase):
    def test_two_items_at_the_menu_get_redo_from_start(self):
        with Pane() as pane:
            pane.wait_menu()
            pane.type("q,x")
            pane.keys("Enter")
            s = pane.wait_screen(lambda s: s.row(23) == "Redo from start" and
                                 s.cursor == (24, 30), "Redo from start")
            self.assertEqual(s.row(22), MENU_PROMPT + "q,x")
            self.assertEqual(s.row(24), MENU_PROMPT.rstrip())
            self.assertEqual(s.row(5), MENU_ROWS[4])
            # The retry's answer counts: q alone quits.
            pane.type("q")
            pane.keys("Enter")
            self.assertEqual(pane.status(), 0)

    def test_two_items_at_a_page_prompt_get_redo_from_start(self):
        with Pane() as pane:
            pane.wait_menu()
            pane.type("h")
            pane.keys("Enter")
            pane.wait_text(CONTINUE_PROMPT, row=15)
            pane.type('"a"x')
            pane.keys("Enter")
            s = pane.wait_screen(lambda s: s.row(16) == "Redo from start" and
                                 s.cursor == (17, len(CONTINUE_PROMPT) + 1), "Redo from start")
            self.assertEqual(s.row(15), CONTINUE_PROMPT + '"a"x')
            self.assertEqual(s.row(17), CONTINUE_PROMPT)
            pane.keys("Enter")
            pane.wait_text("How interest on the bonds compounded continued;", row=4)


class Break(TerminalTestCase):
    def test_ctrl_c_breaks_and_one_key_ends_the_program(self):
        with Pane() as pane:
            pane.wait_menu()
            pane.type("abc")
            pane.keys("Left", "Left")
            pane.wait_screen(lambda s: s.cursor == (22, 31), "the cursor moved left")
            pane.keys("C-c")
            s = pane.wait_text("Hit any key to return to system", row=23)
            # After the typed text, not at the cursor.
            self.assertEqual(s.row(22), MENU_PROMPT + "abc*Break*")
            self.assertEqual(s.row(5), MENU_ROWS[4], "the screen is not cleared")
            self.assertEqual(s.cell(22, 33).bg, BLUE)
            harness.press_until_ended(pane, "x")
            self.assert_handed_back(pane, 0)

    def test_break_at_a_page_prompt(self):
        with Pane() as pane:
            pane.wait_menu()
            pane.type("h")
            pane.keys("Enter")
            pane.wait_text(CONTINUE_PROMPT, row=15)
            pane.keys("C-c")
            s = pane.wait_text("Hit any key to return to system", row=16)
            self.assertEqual(s.row(15), CONTINUE_PROMPT + "*Break*")
            harness.press_until_ended(pane, "Enter")
            self.assert_handed_back(pane, 0)


class KeyLabels(TerminalTestCase):
    def test_ctrl_t_shows_and_hides_the_key_labels(self):
        with Pane() as pane:
            pane.wait_menu()
            pane.keys("C-t")
            s = pane.wait_screen(lambda s: s.row(25) != "", "the key labels")
            self.assertEqual(s.row(25), KEY_LABELS)
            for c in (1, 9, 65, 73, 74):
                self.assertEqual(s.cell(25, c).bg, BLUE)
                self.assertEqual(s.cell(25, c).fg, LIGHT_GREY)
            self.assertEqual(s.cursor, (22, 30))
            self.assertEqual(s.row(22), MENU_PROMPT.rstrip())
            # They stay over a topic page (drawn again by each clear).
            pane.type("o")
            pane.keys("Enter")
            s = pane.wait_text("How to get the new interest rates")
            self.assertEqual(s.row(25), KEY_LABELS)
            pane.keys("Enter")
            pane.wait_menu()
            pane.keys("C-t")
            s = pane.wait_screen(lambda s: s.row(25) == "", "the key labels gone")
            self.assertEqual(s.cursor, (22, 30))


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


class Quit(TerminalTestCase):
    def test_q_leaves_a_blank_screen_and_the_terminal_as_it_was(self):
        with Pane() as pane:
            pane.wait_menu()
            pane.scroll_the_text_area()
            s = pane.screen()
            self.assertEqual(s.row(3), MENU_ROWS[4], "scrolled by two rows")
            self.assertEqual(s.row(21), "Redo from start")
            self.assertEqual(s.row(23), "Redo from start")
            self.assertEqual(s.row(25), "", "row 25 does not scroll")
            pane.keys("C-t")
            pane.wait_screen(lambda s: s.row(25) != "", "the key labels")
            pane.type("q")
            pane.keys("Enter")
            self.assertEqual(pane.status(), 0)
            s = pane.screen()
            self.assertEqual(s.rows(), [""] * 25, str(s))
            # No cell kept the blue of the menu.
            for r in range(1, 26):
                for c in range(1, 81):
                    self.assertNotEqual(s.cell(r, c).bg, BLUE, (r, c))
            self.assert_handed_back(pane, 0, cursor=(1, 1))


if __name__ == "__main__":
    harness.main()
