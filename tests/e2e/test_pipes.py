#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Input and output that are not a terminal: each input line is a typed
line, the end of the input quits like Q, and output that is not a terminal
gets every screen as plain text, without a single control sequence (the
scenarios of scenarios.py, which the Windows build runs too, and the
POSIX build's own: descriptors, signals, terminals without cursor
addressing)."""

import os
import signal
import subprocess
import tempfile
import unittest

import harness
import scenarios
from harness import MENU_PROMPT
from scenarios import NATIVE, menu_text, run_command

TIMEOUT = harness.WAIT_SECONDS


def run(stdin_bytes=None, stdin=None, env=None):
    return run_command([harness.program()], stdin_bytes, stdin, env)


def shell(script, stdout=subprocess.PIPE):
    """A sh script, the program's path in $0."""
    return run_command(["sh", "-c", script, harness.program()], stdout=stdout)


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


class PipedInput(scenarios.PipedInput, unittest.TestCase):
    launcher = NATIVE
    maxDiff = None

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


class PlainTextOutput(scenarios.PlainTextOutput, unittest.TestCase):
    launcher = NATIVE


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
