#!/usr/bin/env python3
"""Input and output that are not a terminal: each input line is a typed
line, the end of the input quits like Q, and output that is not a terminal
gets every screen as plain text, without a single control sequence."""

import os
import re
import signal
import subprocess
import tempfile
import unittest

import harness
from harness import CONTINUE_PROMPT, MENU_ROWS, MENU_PROMPT

TIMEOUT = harness.WAIT_SECONDS


def run(stdin_bytes=None, stdin=None, env=None):
    return run_command([harness.program()], stdin_bytes, stdin, env)


def shell(script, stdout=subprocess.PIPE):
    """A sh script, the program's path in $0."""
    return run_command(["sh", "-c", script, harness.program()], stdout=stdout)


def run_command(argv, stdin_bytes=None, stdin=None, env=None, stdout=subprocess.PIPE):
    """Runs argv in a process group of its own; on a timeout the whole group
    is killed, so that a program that does not end never outlives its test."""
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE if stdin_bytes is not None else stdin,
                            stdout=stdout, stderr=subprocess.PIPE, start_new_session=True,
                            env=dict(os.environ, **(env or harness.UTF8)))
    try:
        out, err = proc.communicate(stdin_bytes, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.communicate()
        raise AssertionError("%s did not end" % argv)
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
    return subprocess.CompletedProcess(argv, proc.returncode, out, err)


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def menu_text():
    """The menu as plain text: its rows down to the prompt's."""
    return "".join(row + "\n" for row in MENU_ROWS[:22])


class PipedInput(unittest.TestCase):
    maxDiff = None

    def assert_plain(self, out):
        self.assertNotIn(b"\x1b", out)
        self.assertIsNone(re.search(rb"[\x00-\x09\x0b-\x1f\x7f]", out),
                          "a control character in plain output")

    def test_lines_are_typed_and_the_end_of_input_quits(self):
        # Topic H's three pages, the menu, Q.
        result = run(b"h\n\n\n\nq\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_plain(result.stdout)
        text = result.stdout.decode()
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
                result = run(data)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assert_plain(result.stdout)
                self.assertIn(MENU_PROMPT.rstrip().encode(), result.stdout)

    def test_from_dev_null_and_from_a_file(self):
        with open(os.devnull, "rb") as null:
            result = run(stdin=null)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.decode(), menu_text() + "\n")
        with tempfile.TemporaryFile() as f:
            f.write(b"w\n\n\n\nq\n")
            f.seek(0)
            result = run(stdin=f)
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"               Hit enter to go to the main menu:\n", result.stdout)

    def test_closed_standard_descriptors(self):
        # Closed input: the end of input at once. Closed output: the program
        # still reads its lines and ends.
        result = shell('exec "$0" <&-')
        self.assertEqual(result.returncode, 0)
        self.assertIn(MENU_PROMPT.rstrip().encode(), result.stdout)
        result = shell('printf "h\\n\\n\\n\\nq\\n" | "$0" >&-')
        self.assertEqual(result.returncode, 0)

    def test_a_line_with_two_items_gets_redo_from_start(self):
        result = run(b"q,x\nq\n")
        self.assertEqual(result.returncode, 0)
        self.assertIn((MENU_PROMPT + "q,x\nRedo from start\n" + MENU_PROMPT.rstrip() +
                       "\n").encode(), result.stdout)

    def test_a_reader_that_goes_away_ends_the_program(self):
        # Endless input, and the reader stops after the first lines: the
        # program must notice its output is gone instead of running on.
        result = shell('(yes h | "$0"; echo "status $?" >&2) | head -c 100 > /dev/null')
        self.assertEqual(result.stderr, b"status 0\n")

    def test_sigterm_with_piped_input(self):
        proc = subprocess.Popen([harness.program()], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, start_new_session=True)
        try:
            self.assertIn(b"Input Please:", proc.stdout.read1(4096))
            proc.send_signal(signal.SIGTERM)
            proc.wait(timeout=TIMEOUT)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            proc.stdin.close()
            proc.stdout.close()
        self.assertEqual(proc.returncode, -signal.SIGTERM)


class PlainTextFile(unittest.TestCase):
    def test_topic_e_written_to_a_file_reads_as_its_three_pages(self):
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "topic-e.txt")
            with open(path, "wb") as out:
                result = shell('printf "e\\n\\n\\n\\nq\\n" | "$0"', stdout=out)
            self.assertEqual(result.returncode, 0)
            with open(path, "rb") as f:
                data = f.read()
        self.assertNotIn(b"\x1b", data)
        lines = data.decode("ascii").split("\n")
        for line in ("         UPDATE INTEREST RATES. - Allows user to input the new",
                     "         How to enter new interest rates into the program:",
                     "         Example of what the interest rate tables look like:",
                     "            May 1983 - Oct. 1983    7.06%",
                     "               Hit enter for the main menu:"):
            self.assertEqual(lines.count(line), 1, line)
        # Page 3 as the screen shows it, row by row.
        start = lines.index("         Example of what the interest rate tables look like:")
        self.assertEqual(lines[start - 2:start], ["", ""])
        self.assertEqual(lines[start + 5], "            May 1983 - Oct. 1983    7.06%")
        self.assertEqual(lines[start + 16], "               Hit enter for the main menu:")
        self.assertEqual(lines.count(CONTINUE_PROMPT), 2)
        self.assertLess(lines.index("         UPDATE INTEREST RATES. - Allows user to input the new"),
                        lines.index("         How to enter new interest rates into the program:"))


class PlainOutputFromATerminal(harness.TerminalTestCase):
    def test_keyboard_on_the_terminal_and_the_screen_to_a_file(self):
        with harness.Pane(stdout="screen.txt") as pane:
            out = os.path.join(pane.work, "screen.txt")
            harness.wait_until(lambda: b"Input Please:" in read_bytes(out), "the menu in the file")
            pane.type("o")
            pane.keys("Enter")
            harness.wait_until(lambda: b"main menu:" in read_bytes(out), "topic O")
            pane.keys("Enter")
            pane.type("q")
            pane.keys("Enter")
            self.assertEqual(pane.status(), 0)
            data = read_bytes(out)
            self.assertNotIn(b"\x1b", data)
            self.assertIn(b"How to get the new interest rates", data)
            self.assertEqual(data.count(MENU_PROMPT.rstrip().encode()), 2)
            self.assertEqual(pane.modes("after"), pane.modes("before"))
            # The terminal itself was never written to.
            self.assertEqual(pane.screen().rows(), [""] * 25)


class TerminalWithoutCursorAddressing(harness.TerminalTestCase):
    """TERM=dumb (an editor's shell buffer) or no TERM at all: the terminal
    cannot place the cursor, so it gets what a file gets, and lines are
    typed with the terminal's own echo and editing."""

    def test_plain_screens_and_lines_edited_by_the_terminal(self):
        for name, env in (("TERM=dumb", dict(harness.UTF8, TERM="dumb")),
                          ("no TERM", dict(harness.UTF8, TERM=""))):
            with self.subTest(name), harness.Pane(env=env) as pane:
                pane.wait_text(MENU_PROMPT.rstrip())
                # The terminal's own erase: "h", Backspace, "e" is the line "e".
                pane.type("h")
                pane.keys("BSpace")
                pane.type("e")
                pane.keys("Enter")
                pane.wait_text("UPDATE INTEREST RATES. - Allows user to input the new")
                for _ in range(3):
                    pane.keys("Enter")
                pane.type("q")
                pane.keys("Enter")
                self.assertEqual(pane.status(), 0)
                self.assertEqual(pane.modes("after"), pane.modes("before"))
                output = pane.output_bytes()
                shown = output[:output.index(b"line 01")] if b"line 01" in output else output
                self.assertNotIn(b"\x1b", shown, "a control sequence on a dumb terminal")
                self.assertIn(b"How to enter new interest rates into the program:", shown)


if __name__ == "__main__":
    harness.main()
