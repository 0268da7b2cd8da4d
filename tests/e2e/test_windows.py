#!/usr/bin/env python3
"""varnoka-help.exe, the Windows build, under Wine in a tmux pane: Wine's
console turns the pane's bytes into console key events and passes the
program's ECMA-48 output on to tmux, so the screens are read back as cells
as they are for the POSIX build.

    test_windows.py build/windows/varnoka-help.exe

Where Wine turns a key into something other than what Windows gives, the
test says so and tests/windows_keys_test.cpp covers the key instead."""

import os
import subprocess
import tempfile
import time
import unittest

import harness
from harness import BLUE, CONTINUE_PROMPT, LIGHT_GREY, MENU_ROWS, MENU_PROMPT, TerminalTestCase

KEY_LABELS = "".join("%-8d" % k for k in range(1, 10)) + "10"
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


def pane(**options):
    return harness.Pane(env=WINE_ENV, argv=[wine(), exe()], **options)


def run(stdin_bytes, stdout=subprocess.PIPE):
    result = subprocess.run([wine(), exe()], input=stdin_bytes, stdout=stdout,
                            stderr=subprocess.PIPE, timeout=harness.WAIT_SECONDS * 3,
                            env=dict(os.environ, **WINE_ENV))
    return result


def text_at_10(text):
    return " " * 9 + text


class Screens(TerminalTestCase):
    def test_menu_cells_colours_and_cursor(self):
        with pane() as p:
            s = p.wait_menu()
            for r in (1, 2, 3, 4, 23, 24, 25):
                self.assertEqual(s.row(r), "", "row %d\n%s" % (r, s))
            for r in range(5, 22):
                self.assertEqual(s.row(r), MENU_ROWS[r - 1], "row %d" % r)
            self.assertEqual(s.at(22, 1, 29), MENU_PROMPT)
            self.assertEqual(s.cursor, (22, 30))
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
            self.assertGreater(reported, 17 * 47)
            # The PC's exact blue and grey, not the console's scheme's.
            shown = p.tmux("capture-pane", "-p", "-e", "-t", "e2e")
            self.assertIn("48;2;0;0;170", shown)
            self.assertIn("38;2;170;170;170", shown)

    def test_topic_h_pages_and_the_return_to_the_menu(self):
        pages = [
            ((4, "Interest on bonds is compounded several ways depending on"), 15),
            ((4, "How interest on the bonds compounded continued;"), 23),
            ((3, "How interest on the bonds compounded continued;"), 10),
        ]
        with pane() as p:
            p.wait_menu()
            p.type("h")
            p.keys("Enter")
            previous = None
            for (row, text), prompt_row in pages:
                s = p.wait_screen(
                    lambda s: s.row(prompt_row) == CONTINUE_PROMPT and
                    s.cursor == (prompt_row, len(CONTINUE_PROMPT) + 1) and s.text() != previous,
                    "the page with its prompt on row %d" % prompt_row)
                self.assertEqual(s.row(row), text_at_10(text), str(s))
                for r in range(prompt_row + 1, 26):
                    self.assertEqual(s.row(r), "", str(s))
                self.assertEqual(s.cell(row, 10).bg, BLUE)
                self.assertEqual(s.cell(row, 10).fg, LIGHT_GREY)
                previous = s.text()
                p.keys("Enter")
            p.wait_menu()


class LineInput(TerminalTestCase):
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

    # Wine's console erases the rest of the row when a control sequence
    # follows a backspace in the same write ("abc", BS, BS, ESC [ 1 SP q
    # leaves "a"; the same bytes in two writes, or CUB instead of the
    # backspaces, do not; Windows' own console takes a backspace as a move).
    # The program moves back along a row with backspaces and writes each
    # update at once, so keys that come in together show Wine's fault: here
    # each key has its update of its own.
    KEY_PAUSE_SECONDS = 0.3

    def test_a_line_edited_with_the_editing_keys(self):
        for what, keys, shown in self.EDITS:
            with self.subTest(what), pane() as p:
                p.wait_menu()
                for k in keys:
                    if isinstance(k, list):
                        p.type(k[0])
                    else:
                        p.keys(k)
                    time.sleep(self.KEY_PAUSE_SECONDS)
                s = p.wait_screen(lambda s: s.row(22) == MENU_PROMPT + shown,
                                  "%r on the prompt's row" % shown)
                self.assertEqual(s.row(23), "")

    def test_keys_wine_makes_nothing_of(self):
        # Wine's console makes no key event of tmux's Home (ESC [ 1 ~), and
        # a lone Esc only after a wait of its own (Esc then a letter is
        # Alt with it): faults of Wine, whose key events for them (VK_HOME,
        # VK_ESCAPE) the unit table covers. Should Wine learn Home, this
        # fails and the key joins EDITS above.
        for name in ("Home",):
            with self.subTest(name), pane() as p:
                p.wait_menu()
                p.type("abc")
                p.keys(name)
                p.type("x")
                s = p.wait_screen(lambda s: s.row(22).startswith(MENU_PROMPT + "abc"), "the line")
                self.assertEqual(s.row(22), MENU_PROMPT + "abcx")

    def test_two_items_get_redo_from_start(self):
        with pane() as p:
            p.wait_menu()
            p.type("q,x")
            p.keys("Enter")
            s = p.wait_screen(lambda s: s.row(23) == "Redo from start" and s.cursor == (24, 30),
                              "Redo from start")
            self.assertEqual(s.row(22), MENU_PROMPT + "q,x")
            self.assertEqual(s.row(24), MENU_PROMPT.rstrip())
            p.type("q")
            p.keys("Enter")
            self.assertEqual(p.status(), 0)

    def test_ctrl_t_shows_and_hides_the_key_labels(self):
        with pane() as p:
            p.wait_menu()
            p.keys("C-t")
            s = p.wait_screen(lambda s: s.row(25) == KEY_LABELS, "the key labels")
            self.assertEqual(s.cell(25, 1).bg, BLUE)
            self.assertEqual(s.cursor, (22, 30))
            p.keys("C-t")
            p.wait_screen(lambda s: s.row(25) == "", "row 25 blank again")


class Exits(TerminalTestCase):
    def test_ctrl_c_is_the_break_once(self):
        # Under Wine Ctrl-C is the terminal's SIGINT, which Wine raises as
        # the console's CTRL_C_EVENT (Windows gives the key instead; the
        # unit tests cover that, and a press that comes both ways). The
        # terminal drops what is typed and not yet read when SIGINT comes,
        # so the line is on the screen before Ctrl-C is pressed.
        with pane() as p:
            p.wait_menu()
            p.type("abc")
            p.wait_screen(lambda s: s.row(22) == MENU_PROMPT + "abc", "abc typed")
            p.keys("C-c")
            s = p.wait_screen(lambda s: s.row(23) == "Hit any key to return to system",
                              "the break's lines")
            self.assertEqual(s.row(22), MENU_PROMPT + "abc*Break*")
            # A second break for the same press would be taken for the key
            # that ends the program. The break's pause is a fraction of this
            # wait, and one key after it ends the program.
            with self.assertRaises(AssertionError):
                p.status(timeout=2)
            p.type("x")
            self.assertEqual(p.status(), 0)
            self.assertTrue(p.screen().cursor_shown)

    def test_q_quits_with_status_0_on_a_blank_screen(self):
        with pane() as p:
            p.wait_menu()
            p.type("q")
            p.keys("Enter")
            self.assertEqual(p.status(), 0)
            s = p.screen()
            self.assertEqual(s.text().strip(), "")
            self.assertEqual(s.cursor, (1, 1))
            self.assertTrue(s.cursor_shown)
            self.assertEqual(s.region, (1, 25))


class Pipes(unittest.TestCase):
    maxDiff = None

    def test_piped_lines_are_typed_and_the_screens_are_plain_text(self):
        result = run(b"e\n\n\n\nq\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn(b"\x1b", result.stdout)
        lines = result.stdout.decode("ascii").replace("\r\n", "\n").split("\n")
        for line in ("         UPDATE INTEREST RATES. - Allows user to input the new",
                     "         How to enter new interest rates into the program:",
                     "         Example of what the interest rate tables look like:",
                     "               Hit enter for the main menu:"):
            self.assertEqual(lines.count(line), 1, line)
        self.assertEqual(lines.count(MENU_PROMPT.rstrip()), 2)
        self.assertEqual(lines[4:21], MENU_ROWS[4:21])

    def test_input_ending_without_q_quits_with_status_0(self):
        for name, data in (("empty", b""), ("no newline at the end", b"h\n\n\n\nxyz"),
                           ("carriage returns", b"h\r\n\r\n\r\n\r\n")):
            with self.subTest(name):
                result = run(data)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn(b"\x1b", result.stdout)
                self.assertIn(MENU_PROMPT.rstrip().encode(), result.stdout)

    def test_screens_to_a_file(self):
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "screens.txt")
            with open(path, "wb") as out:
                result = run(b"h\n\n\n\nq\n", stdout=out)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(path, "rb") as f:
                data = f.read()
        self.assertNotIn(b"\x1b", data)
        self.assertEqual(data.count(CONTINUE_PROMPT.encode()), 3)


if __name__ == "__main__":
    harness.main()
