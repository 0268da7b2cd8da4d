#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Faults around the keys and the output: a lone Esc and the break while
the window is being resized, and output that cannot be written (a full
device, a full file system, a file size limit, a reader that went away)."""

import errno
import os
import resource
import signal
import subprocess
import tempfile
import threading
import time
import unittest

import harness
import pty_driver
from harness import CONTINUE_PROMPT, MENU_PROMPT, Pane, TerminalTestCase
from test_faults import ViewerPty

BREAK_PAUSE_SECONDS = 0.3
HIT_ANY_KEY = b"Hit any key to return to system"

# Topic E's three pages and the menu twice, as plain text.
TOPIC_E_AND_QUIT = b"e\n\n\n\nq\n"

EX_IOERR = 74


class Resizes:
    """While active, a SIGWINCH to pid every 20 to 30 ms, as a window being
    dragged to a new size sends them."""

    def __init__(self, pid):
        self.pid = pid
        self.active = threading.Event()
        self.sent = 0
        self.thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        while self.active.is_set():
            try:
                os.kill(self.pid, signal.SIGWINCH)
            except OSError:
                return
            self.sent += 1
            time.sleep(0.02 + 0.01 * (self.sent % 2))

    def __enter__(self):
        self.active.set()
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.active.clear()
        self.thread.join(timeout=harness.WAIT_SECONDS)
        return False


def sleep_until(moment):
    delay = moment - time.monotonic()
    if delay > 0:
        time.sleep(delay)


# ----------------------------------------------------------------------------
# Keys while the window is being resized


class EscDuringResizes(TerminalTestCase):
    def test_a_lone_esc_then_a_key_while_the_window_is_resized(self):
        with Pane() as pane:
            pane.wait_menu()
            pane.type("x")
            pane.wait_text(MENU_PROMPT + "x", row=22)
            with Resizes(pane.pid()) as resizes:
                pane.keys("Escape")
                sleep_until(time.monotonic() + 0.3)
                pane.type("h")
                # Esc cleared the line; h is typed on the empty line.
                s = pane.wait_screen(lambda s: s.row(22) == MENU_PROMPT + "h" and
                                     s.cursor == (22, 31), "the line holding just h",
                                     timeout=5)
            self.assertGreater(resizes.sent, 5)
            pane.keys("Enter")
            pane.wait_text(CONTINUE_PROMPT, row=15)
            self.assertEqual(pane.bells(), 0, "a beep for Esc and h\n%s" % s)


class BreakDuringResizes(unittest.TestCase):
    def test_the_break_message_is_shown_before_the_pause(self):
        # The best of three tries, so that one slow moment of a loaded
        # machine does not count; a message held back by the pause never
        # comes sooner than the pause.
        latencies = []
        for attempt in range(3):
            with ViewerPty() as term:
                mark = term.wait_menu()
                sent = pty_driver.clock()  # the clock of term.arrival()
                term.type(b"\x03")
                term.wait_for(HIT_ANY_KEY, since=mark)
                self.assertLess(term.output().find(b"*Break*", mark),
                                term.output().find(HIT_ANY_KEY, mark))
                latencies.append(term.arrival(HIT_ANY_KEY, since=mark) - sent)
                harness.wait_until(lambda: term.type(b" ") or term.finished(),
                                   "the break's key to end the program")
                self.assertEqual(term.status(), 0)
            if latencies[-1] < BREAK_PAUSE_SECONDS / 2:
                break
        self.assertLess(min(latencies), BREAK_PAUSE_SECONDS / 2,
                        "the break's lines came %s s after Ctrl-C" %
                        ", ".join("%.3f" % t for t in latencies))

    def test_resizes_do_not_cut_the_pause_short(self):
        # A key typed 100 ms after Ctrl-C, inside the pause, is thrown away
        # even while resizes keep coming; the break waits for a further key.
        for attempt in range(3):
            with ViewerPty() as term:
                mark = term.wait_menu()
                with Resizes(term.pid()):
                    sent = time.monotonic()
                    term.type(b"\x03")
                    sleep_until(sent + 0.1)
                    term.type(b"x")
                    late = time.monotonic() - sent > 0.2
                    sleep_until(sent + 2 * BREAK_PAUSE_SECONDS)
                if late:
                    continue  # this machine was too slow to type inside the pause
                term.wait_for(HIT_ANY_KEY, since=mark)
                sleep_until(sent + 3 * BREAK_PAUSE_SECONDS)
                self.assertFalse(term.finished(),
                                 "a key typed inside the pause ended the break")
                term.type(b"y")
                self.assertEqual(term.status(), 0)
                return
        raise unittest.SkipTest("no try typed its key inside the pause")


# ----------------------------------------------------------------------------
# Output that cannot be written


def run_viewer(stdout, stdin_bytes=TOPIC_E_AND_QUIT, preexec=None):
    proc = subprocess.Popen([harness.program()], stdin=subprocess.PIPE, stdout=stdout,
                            stderr=subprocess.PIPE, start_new_session=True,
                            env=dict(os.environ, **harness.UTF8), preexec_fn=preexec)
    try:
        _, err = proc.communicate(stdin_bytes, timeout=harness.WAIT_SECONDS)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    return proc.returncode, err.decode(errors="replace")


def whole_output():
    proc = subprocess.run([harness.program()], input=TOPIC_E_AND_QUIT, capture_output=True,
                          env=dict(os.environ, **harness.UTF8), timeout=harness.WAIT_SECONDS)
    return proc.stdout


def file_size_limit():
    resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)


class WriteErrors(TerminalTestCase):
    def test_a_failed_write_ends_with_status_74_and_the_error_named(self):
        whole = whole_output()
        self.assertGreater(len(whole), 4096)
        with tempfile.TemporaryDirectory() as work:
            small = os.path.join(work, "small")
            os.mkdir(small)
            mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4k", "tmpfs", small],
                                     capture_output=True).returncode == 0
            try:
                cases = [("/dev/full", "/dev/full", errno.ENOSPC, None),
                         ("a file size limit", os.path.join(work, "limited"), errno.EFBIG,
                          file_size_limit)]
                if mounted:
                    cases.append(("a full file system", os.path.join(small, "topic-e.txt"),
                                  errno.ENOSPC, None))
                for name, path, error, preexec in cases:
                    with self.subTest(name), open(path, "wb") as out:
                        status, err = run_viewer(out, preexec=preexec)
                        self.assertEqual(status, EX_IOERR, err)
                        self.assertIn(os.strerror(error), err)
                        if path != "/dev/full":
                            with open(path, "rb") as f:
                                written = f.read()
                            self.assertLess(len(written), len(whole))
                            self.assertEqual(written, whole[:len(written)])
            finally:
                if mounted:
                    subprocess.run(["umount", small], capture_output=True)

    def test_a_reader_that_went_away_is_the_end_of_the_input(self):
        read, write = os.pipe()
        os.close(read)
        try:
            status, err = run_viewer(write)
        finally:
            os.close(write)
        self.assertEqual((status, err), (0, ""))

    def test_the_terminal_is_handed_back_before_the_error_is_reported(self):
        # The keyboard is the terminal, the screen /dev/full.
        with Pane(stdout="/dev/full") as pane:
            self.assertEqual(pane.status(), EX_IOERR)
            self.assertEqual(pane.modes("after"), pane.modes("before"))
            pane.wait_text(os.strerror(errno.ENOSPC))


if __name__ == "__main__":
    harness.main()
