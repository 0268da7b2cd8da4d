# SPDX-License-Identifier: MIT
"""The end-to-end scenarios every build of the program must pass, whatever
starts it. A launcher says how the program is started: the POSIX build as
it is (NATIVE, here), the Windows build under Wine (test_windows.py). Where
a build's terminal differs, the launcher says how and why, and the
scenario asks it.

Each scenario class is a mixin; a test file runs it by binding it to a
launcher and a TestCase:

    class Menu(scenarios.Menu, harness.TerminalTestCase):
        launcher = scenarios.NATIVE

The native files: test_screens.py (Menu, Topics, Retry, Break, KeyLabels,
Quit), test_input.py (LineEditing), test_pipes.py (PipedInput,
PlainTextOutput)."""

import os
import re
import signal
import subprocess
import tempfile
import time

import harness
from harness import (BLUE, CONTINUE_PROMPT, LIGHT_GREY, MENU_CURSOR, MENU_PROMPT, MENU_ROWS,
                     WAIT_SECONDS)

KEY_LABELS = "".join("%-8d" % k for k in range(1, 10)) + "10"


def text_at_10(text):
    return " " * 9 + text


def run_command(argv, stdin_bytes=None, stdin=None, env=None, stdout=subprocess.PIPE,
                timeout=WAIT_SECONDS):
    """Runs argv in a process group of its own, env added to this
    environment; on a timeout the whole group is killed, so that a program
    that does not end never outlives its test."""
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE if stdin_bytes is not None else stdin,
                            stdout=stdout, stderr=subprocess.PIPE, start_new_session=True,
                            env=dict(os.environ, **(env or harness.UTF8)))
    try:
        out, err = proc.communicate(stdin_bytes, timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, err = proc.communicate()
        raise harness.WaitTimeout("%s did not end within %g s; it wrote %r and on standard error %r" %
                                  (argv, timeout, (out or b"")[-300:], (err or b"")[-300:]))
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
    return subprocess.CompletedProcess(argv, proc.returncode, out, err)


# ----------------------------------------------------------------------------
# Launchers


class Launcher:
    """The POSIX build, started as it is."""

    # Seconds to wait after each key of the line-editing scenario before
    # the next: none where keys that come in together may be handled
    # together.
    key_pause = 0.0
    # True where the build draws the PC's exact colours (24-bit) whatever
    # the terminal; the POSIX build picks its colour mode by the environment.
    exact_colours = False
    # How long a run with redirected input and output may take.
    run_timeout = WAIT_SECONDS

    def argv(self):
        return [harness.program()]

    def env(self):
        return harness.UTF8

    def pane(self, **options):
        """The program in a tmux pane (harness.Pane's options)."""
        return harness.Pane(argv=self.argv(), env=self.env(), **options)

    def run(self, stdin_bytes, stdout=subprocess.PIPE):
        """The program with stdin_bytes as its input through a pipe, its
        output to a pipe (returned) or to the file stdout."""
        return run_command(self.argv(), stdin_bytes, env=self.env(), stdout=stdout,
                           timeout=self.run_timeout)


NATIVE = Launcher()


# ----------------------------------------------------------------------------
# Screens in a terminal


class Menu:
    def test_menu_cells_colours_and_cursor(self):
        with self.launcher.pane() as pane:
            s = pane.wait_menu()
            self.assertEqual(s.rows(), MENU_ROWS, str(s))
            self.assertEqual(s.at(22, 1, 29), MENU_PROMPT)
            self.assertEqual(s.cursor, MENU_CURSOR)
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
            if self.launcher.exact_colours:
                # The PC's exact blue and grey, not a scheme's.
                shown = pane.tmux("capture-pane", "-p", "-e", "-t", pane.name)
                self.assertIn("48;2;0;0;170", shown)
                self.assertIn("38;2;170;170;170", shown)

    def test_an_unknown_answer_redraws_the_menu(self):
        with self.launcher.pane() as pane:
            pane.wait_menu()
            pane.type("xyz")
            pane.wait_text(MENU_PROMPT + "xyz", row=22)
            pane.keys("Enter")
            s = pane.wait_screen(lambda s: s.row(22) == MENU_PROMPT.rstrip() and
                                 s.cursor == (22, 30), "the menu again")
            self.assertNotIn("xyz", s.text())


class Topics:
    def test_topic_h_shows_three_pages_then_the_menu(self):
        pages = [
            # (row and text of a line, prompt row)
            ((4, "Interest on bonds is compounded several ways depending on"), 15),
            ((4, "How interest on the bonds compounded continued;"), 23),
            ((3, "How interest on the bonds compounded continued;"), 10),
        ]
        with self.launcher.pane() as pane:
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
        with self.launcher.pane() as pane:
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
        with self.launcher.pane() as pane:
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


class Retry:
    def test_two_items_at_the_menu_get_redo_from_start(self):
        with self.launcher.pane() as pane:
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
        with self.launcher.pane() as pane:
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


class Break:
    def test_ctrl_c_breaks_and_one_key_ends_the_program(self):
        with self.launcher.pane() as pane:
            pane.wait_menu()
            pane.type("abc")
            pane.keys("Left", "Left")
            # The line is read before Ctrl-C is pressed: where Ctrl-C is the
            # terminal's SIGINT (under Wine, which raises it as the
            # console's CTRL_C_EVENT), the terminal drops what is typed and
            # not yet read when it comes.
            pane.wait_screen(lambda s: s.cursor == (22, 31), "the cursor moved left")
            pane.keys("C-c")
            s = pane.wait_text("Hit any key to return to system", row=23)
            # After the typed text, not at the cursor.
            self.assertEqual(s.row(22), MENU_PROMPT + "abc*Break*")
            self.assertEqual(s.row(5), MENU_ROWS[4], "the screen is not cleared")
            self.assertEqual(s.cell(22, 33).bg, BLUE)
            # One break per press, whether the press comes as a key, as a
            # signal or both: a second break for the same press would be
            # taken for the key that ends the program. The break's pause is
            # a fraction of this wait.
            with self.assertRaises(AssertionError):
                pane.status(timeout=2)
            pane.type("x")
            self.assert_handed_back(pane, 0)

    def test_break_at_a_page_prompt(self):
        with self.launcher.pane() as pane:
            pane.wait_menu()
            pane.type("h")
            pane.keys("Enter")
            pane.wait_text(CONTINUE_PROMPT, row=15)
            pane.keys("C-c")
            s = pane.wait_text("Hit any key to return to system", row=16)
            self.assertEqual(s.row(15), CONTINUE_PROMPT + "*Break*")
            harness.press_until_ended(pane, "Enter")
            self.assert_handed_back(pane, 0)


class KeyLabels:
    def test_ctrl_t_shows_and_hides_the_key_labels(self):
        with self.launcher.pane() as pane:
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


class Quit:
    def test_q_leaves_a_blank_screen_and_the_terminal_as_it_was(self):
        with self.launcher.pane() as pane:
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


class LineEditing:
    # (what, tmux keys: literal text in a list, the line shown after them)
    EDITS = [
        ("Left, Backspace, overwrite", [["abcd"], "Left", "Left", "BSpace", ["x"]], "axd"),
        ("Ctrl-K home, Ctrl-N end", [["abcd"], "C-k", ["x"], "C-n", ["y"]], "xbcdy"),
        ("Ins puts in, Del deletes", [["abcd"], "Left", "Left", "Left", "IC", ["zz"], "DC"],
         "azzcd"),
        ("Ctrl-Left by words, Ctrl-End cuts", [["one two three"], "C-Left", "C-Left", "C-End"],
         "one"),
        ("Ctrl-Left, Ctrl-Right", [["one two"], "C-Left", "C-Left", "C-Right", ["X"]], "one Xwo"),
        ("Ctrl-U clears the line", [["abc"], "C-u", ["q"]], "q"),
        ("Right past the end enters a space", [["ab"], "Right", ["c"]], "ab c"),
    ]

    def test_a_line_edited_with_the_editing_keys(self):
        for what, keys, shown in self.EDITS:
            with self.subTest(what), self.launcher.pane() as pane:
                pane.wait_menu()
                for k in keys:
                    if isinstance(k, list):
                        pane.type(k[0])
                    else:
                        pane.keys(k)
                    time.sleep(self.launcher.key_pause)
                s = pane.wait_screen(lambda s: s.row(22) == MENU_PROMPT + shown,
                                     "%r on the prompt's row" % shown)
                self.assertEqual(s.row(23), "")


# ----------------------------------------------------------------------------
# Input and output that are not a terminal


def menu_text():
    """The menu as plain text: its rows down to the prompt's."""
    return "".join(row + "\n" for row in MENU_ROWS[:22])


class PlainOutput:
    """Runs the program with its screens going to a pipe or a file."""

    OUTPUTS = ("a pipe", "a file")

    def output_to(self, output, stdin_bytes):
        """The program's output, its screens written to `output` (one of
        OUTPUTS); it must end with status 0."""
        if output == "a pipe":
            result = self.launcher.run(stdin_bytes)
            data = result.stdout
        else:
            with tempfile.TemporaryDirectory() as work:
                path = os.path.join(work, "screens.txt")
                with open(path, "wb") as out:
                    result = self.launcher.run(stdin_bytes, stdout=out)
                with open(path, "rb") as f:
                    data = f.read()
        self.assertEqual(result.returncode, 0, result.stderr)
        return data

    def assert_plain(self, out):
        self.assertNotIn(b"\x1b", out)
        self.assertIsNone(re.search(rb"[\x00-\x09\x0b-\x1f\x7f]", out),
                          "a control character in plain output")


class PipedInput(PlainOutput):
    def test_lines_are_typed_and_the_end_of_input_quits(self):
        # Topic H's three pages, the menu, Q.
        for output in self.OUTPUTS:
            with self.subTest(output):
                out = self.output_to(output, b"h\n\n\n\nq\n")
                self.assert_plain(out)
                text = out.decode()
                self.assertTrue(text.startswith(menu_text()), text[:2000])
                self.assertEqual(text.count(MENU_PROMPT.rstrip() + "\n"), 2)
                self.assertEqual(text.count(CONTINUE_PROMPT + "\n"), 3)
                order = [text.index(s) for s in (
                    "Interest on bonds is compounded several ways",
                    "For Bonds issued between March 1, 1993 and May 1, 1995;",
                    "For Bonds over five(5) years old the interest paid on them")]
                self.assertEqual(order, sorted(order))
                self.assertGreater(text.rindex(MENU_PROMPT.rstrip()), order[-1])

    def test_input_ending_without_q_quits_with_status_0(self):
        for name, data in (("empty", b""), ("no newline after the last line", b"h\n\n\n\nxyz"),
                           ("carriage returns", b"h\r\n\r\n\r\n\r\n")):
            with self.subTest(name):
                out = self.output_to("a pipe", data)
                self.assert_plain(out)
                self.assertIn(MENU_PROMPT.rstrip().encode(), out)


class PlainTextOutput(PlainOutput):
    def test_topic_e_reads_as_its_three_pages(self):
        for output in self.OUTPUTS:
            with self.subTest(output):
                out = self.output_to(output, b"e\n\n\n\nq\n")
                self.assertNotIn(b"\x1b", out)
                lines = out.decode("ascii").split("\n")
                for line in ("         UPDATE INTEREST RATES. - Allows user to input the new",
                             "         How to enter new interest rates into the program:",
                             "         Example of what the interest rate tables look like:",
                             "            May 1983 - Oct. 1983    7.06%",
                             "               Hit enter for the main menu:"):
                    self.assertEqual(lines.count(line), 1, line)
                # The menu before and after, as the screen shows it.
                self.assertEqual(lines[:22], MENU_ROWS[:22])
                self.assertEqual(lines.count(MENU_PROMPT.rstrip()), 2)
                # Page 3 as the screen shows it, row by row.
                start = lines.index("         Example of what the interest rate tables look like:")
                self.assertEqual(lines[start - 2:start], ["", ""])
                self.assertEqual(lines[start + 5], "            May 1983 - Oct. 1983    7.06%")
                self.assertEqual(lines[start + 16], "               Hit enter for the main menu:")
                self.assertEqual(lines.count(CONTINUE_PROMPT), 2)
                self.assertLess(
                    lines.index("         UPDATE INTEREST RATES. - Allows user to input the new"),
                    lines.index("         How to enter new interest rates into the program:"))
