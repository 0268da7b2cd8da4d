#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Job control as a user of an interactive shell meets it, in a
pseudo-terminal of its own: the program started in the background and
brought to the foreground, stopped from outside in every way and continued
in the foreground or the background, keys typed before it takes the
terminal, a file size limit on its screen, a terminal that has hung up
before it starts. Each run in a shell ends with a topic, Q, the status and
the terminal's modes as the shell had them (`stty -g`)."""

import copy
import os
import shutil
import signal
import tempfile
import termios
import time
import unittest

import harness
import pty_driver
from test_faults import (MENU_PROMPT, SHELL, TOPIC_PROMPT, ViewerPty, process_state, read_pid,
                         read_text, shell_env)

DASH = ["dash", "-i"]

# How long a job in the background is watched for output it must not write
# and for a stop it must not come to: five times as long as it takes to see
# that it is in the foreground.
QUIET_SECONDS = 0.5

# The first words of topic H's first page.
TOPIC_H_FIRST_PAGE = b"Interest on bonds is compounded several ways"


class Shell(pty_driver.PtyProcess):
    """An interactive shell (bash, or dash where it differs) in a
    pseudo-terminal of its own, with a work directory: the program runs in
    it as a job, its pid in WORK/pid."""

    def __init__(self, argv=SHELL):
        self.work = tempfile.mkdtemp(prefix="varnoka-jobs-")
        super().__init__(argv, dict(os.environ, **shell_env(self.work)), hold_slave=True,
                         background_reader=True)
        self.wait_for(b"$ ")
        self.command("stty -g > %s/before" % self.work)
        harness.wait_until(lambda: read_text(self.path("before")), "stty -g before")

    def __exit__(self, *exc):
        super().__exit__(*exc)
        shutil.rmtree(self.work, ignore_errors=True)
        return False

    def path(self, name):
        return os.path.join(self.work, name)

    def command(self, line):
        """Types a command line; the offset of the output before it."""
        mark = self.size()
        self.type(line.encode() + b"\n")
        return mark

    def start_viewer(self, before="", after="", wait=True):
        """Starts the program as a job, `before` and `after` around its
        command (a shell's `&`, a redirection); with `wait`, waits until it
        runs and returns its pid (viewer_pid())."""
        self.command("%sTERM=xterm LC_ALL=C.UTF-8 sh -c 'echo $$ > %s/pid; exec \"$0\"' %s%s" %
                     (before, self.work, harness.program(), after))
        return self.viewer_pid() if wait else None

    def viewer_pid(self):
        self.viewer = read_pid(self.work)
        return self.viewer

    def marker(self, since):
        """Has the shell echo a marker and waits for it: everything written
        to the terminal before the marker command ran has arrived by then.
        The offset where the marker's output begins."""
        self.command("echo mark-$((6*7))")
        return self.wait_for(b"mark-42\r\n", since=since) - len(b"mark-42\r\n")

    def stopped(self, pid, since):
        """Waits until the job is stopped and the shell has said so."""
        harness.wait_until(lambda: process_state(pid) == "T", "the program to stop")
        return self.wait_for(b"$ ", since=self.wait_for(b"Stopped", since=since))

    def finish(self, test, since):
        """Topic H's three pages, the menu, then quit()."""
        mark = self.wait_for(MENU_PROMPT, since=since)
        self.type(b"h\r")
        mark = self.wait_for(TOPIC_H_FIRST_PAGE, since=mark)
        self.type(b"\r\r\r")
        self.quit(test, self.wait_for(MENU_PROMPT, since=mark))

    def quit(self, test, since):
        """Q at the menu; then status 0, and the modes as the shell had them
        before."""
        self.type(b"q\r")
        # The shell's prompt once the program has ended: keys typed before
        # would be the program's.
        harness.wait_until(lambda: process_state(self.viewer) is None, "the program to end")
        self.wait_for(b"$ ", since=since)
        self.command("echo \"sta\"\"tus=$?\"; stty -g > %s/after" % self.work)
        self.wait_for(b"status=0\r\n", since=since)
        after = harness.wait_until(lambda: read_text(self.path("after")), "stty -g after")
        test.assertEqual(after, read_text(self.path("before")), "the modes handed back")


def reap(pid):
    """The wait status of the child pid once it has ended."""
    def ended():
        done, status = os.waitpid(pid, os.WNOHANG)
        return (status,) if done == pid else None
    return harness.wait_until(ended, "the program to end")[0]


class Background(unittest.TestCase):
    def assert_nothing_written(self, shell, pid, since):
        """Nothing of the program reaches the terminal while it runs in the
        background, and it keeps running, however the shell is used."""
        time.sleep(QUIET_SECONDS)
        end = shell.marker(since)
        written = shell.output(since)[:end - since]
        self.assertNotIn(b"\x1b", written, "written from the background")
        self.assertNotIn(MENU_PROMPT, written)
        self.assertNotEqual(process_state(pid), "T", "stopped in the background")

    def test_started_in_the_background_then_brought_to_the_foreground(self):
        # bash sends no SIGCONT to a running job that fg brings to the
        # foreground; dash does.
        for argv in (SHELL, DASH):
            with self.subTest(shell=argv[0]):
                harness.require_tool(argv[0])
                self.background_then_foreground(argv)

    def background_then_foreground(self, argv):
        with Shell(argv) as shell:
            mark = shell.size()
            pid = shell.start_viewer(after=" &")
            self.assert_nothing_written(shell, pid, mark)
            shell.finish(self, shell.command("fg"))

    def test_stopped_then_continued_in_the_background_then_the_foreground(self):
        # SIGTSTP (what Ctrl-Z sends in a cooked terminal; to the program
        # Ctrl-Z is a key) hands the terminal back before the stop; SIGSTOP
        # stops it without a word.
        for sig in (signal.SIGTSTP, signal.SIGSTOP):
            with self.subTest(signal=sig.name), Shell() as shell:
                pid = shell.start_viewer()
                mark = shell.wait_for(MENU_PROMPT)
                os.kill(pid, sig)
                mark = shell.stopped(pid, mark)
                mark = shell.command("bg")
                shell.wait_for(b"&", since=mark)
                self.assert_nothing_written(shell, pid, mark)
                shell.finish(self, shell.command("fg"))

    def test_ended_in_the_background_it_writes_nothing(self):
        # A crash, or a signal that ends the program, sent while it is
        # stopped (it comes the moment bg continues it) or once it runs in
        # the background: the shell has the terminal, and keeps it as it is.
        for sig in (signal.SIGSEGV, signal.SIGTERM):
            for while_stopped in (True, False):
                with self.subTest(signal=sig.name, while_stopped=while_stopped), \
                        Shell() as shell:
                    pid = shell.start_viewer()
                    mark = shell.wait_for(MENU_PROMPT)
                    os.kill(pid, signal.SIGSTOP)
                    mark = shell.stopped(pid, mark)
                    if while_stopped:
                        os.kill(pid, sig)
                    mark = shell.command("bg")
                    if not while_stopped:
                        shell.wait_for(b"&", since=mark)
                        harness.wait_until(lambda: process_state(pid) not in ("T", None),
                                           "the program to run again")
                        os.kill(pid, sig)
                    harness.wait_until(lambda: process_state(pid) is None, "the program to end")
                    end = shell.marker(mark)
                    written = shell.output(mark)[:end - mark]
                    self.assertNotIn(b"\x1b", written, "written to the shell's screen")


class StoppedInTheForeground(unittest.TestCase):
    def test_stopped_from_outside_then_brought_to_the_foreground(self):
        # SIGSTOP, SIGTTIN and SIGTTOU stop the program without its knowing.
        # bash puts its own cooked modes back, and the program finds them
        # when it is continued; dash leaves the program's own in place.
        for argv in (SHELL, DASH):
            for sig in (signal.SIGTSTP, signal.SIGSTOP, signal.SIGTTIN, signal.SIGTTOU):
                with self.subTest(shell=argv[0], signal=sig.name):
                    harness.require_tool(argv[0])
                    self.stopped_then_foreground(argv, sig)

    def stopped_then_foreground(self, argv, sig):
        with Shell(argv) as shell:
            pid = shell.start_viewer()
            mark = shell.wait_for(MENU_PROMPT)
            shell.type(b"abc")
            mark = shell.wait_for(b"abc", since=mark)
            os.kill(pid, sig)
            shell.stopped(pid, mark)
            mark = shell.command("fg")
            # The whole screen again, the typed line in it, and keys read
            # again: Ctrl-U empties the line.
            shell.wait_for(b"abc", since=shell.wait_for(MENU_PROMPT, since=mark))
            shell.type(b"\x15")
            shell.finish(self, mark)

    def test_modes_changed_while_it_was_stopped_are_kept_and_handed_back(self):
        # Stopped without a word in the foreground of a runner that, unlike
        # bash, leaves the terminal as it is: meanwhile the terminal is made
        # cooked again, with one more mode than before, and h Enter typed,
        # queued as h LF. Continued, the program finds modes not its own:
        # the Enter counts, and those modes are the ones handed back.
        with ViewerPty() as term:
            mark = term.wait_menu()
            os.kill(term.pid(), signal.SIGSTOP)
            harness.wait_until(lambda: process_state(term.pid()) == "T", "the program to stop")
            changed = copy.deepcopy(term.initial_modes)
            changed[0] |= termios.IXANY
            termios.tcsetattr(term.slave, termios.TCSANOW, changed)
            term.type(b"h\r")
            os.kill(term.pid(), signal.SIGCONT)
            mark = term.wait_for(TOPIC_PROMPT, since=term.wait_for(TOPIC_H_FIRST_PAGE, since=mark))
            term.type(b"\r\r\r")
            term.wait_for(MENU_PROMPT, since=mark)
            term.type(b"q\r")
            self.assertEqual(term.status(), 0)
            self.assertEqual(term.modes(), changed)
            self.assertIn(" ixany", term.stty("after"))


class TypedAhead(unittest.TestCase):
    def test_keys_typed_before_the_program_takes_the_terminal(self):
        # The terminal is cooked, with ICRNL, until the program sets its
        # modes: the Enter typed then is queued as LF, and is Enter all the
        # same. A LF typed once the program has the terminal is Ctrl-J,
        # which does nothing.
        with Shell() as shell:
            go = shell.path("go")
            os.mkfifo(go)
            mark = shell.size()
            shell.start_viewer(before="echo re\"\"ady; read _ < %s; " % go, wait=False)
            mark = shell.wait_for(b"ready\r\n", since=mark)
            shell.type(b"h\r")
            shell.wait_for(b"h\r\n", since=mark)
            with open(go, "w") as f:
                f.write("\n")
            shell.viewer_pid()
            mark = shell.wait_for(TOPIC_H_FIRST_PAGE, since=mark)
            mark = shell.wait_for(TOPIC_PROMPT, since=mark)
            shell.type(b"\nx")
            shell.wait_for(b"x", since=mark)
            self.assertEqual(shell.output(mark).count(TOPIC_PROMPT), 0, "LF was taken as Enter")
            shell.type(b"\r\r\r")
            shell.quit(self, shell.wait_for(MENU_PROMPT, since=mark))


class OutputFaults(unittest.TestCase):
    def test_a_file_size_limit_on_the_screen(self):
        # bash leaves SIGXFSZ at its default: the write past the limit must
        # fail and be reported, not end the program by the signal.
        with Shell() as shell:
            screen = shell.path("screen.txt")
            mark = shell.size()
            shell.start_viewer(before="(ulimit -f 2; ", after=" > %s)" % screen)
            # Topic E's pages and the menu as text are more than 2 KB.
            shell.type(b"e\r\r\r\r")
            shell.wait_for(b"varnoka-help: cannot write the screen: File too large\r\n",
                           since=mark)
            mark = shell.command("echo \"sta\"\"tus=$?\"; stty -g > %s/after" % shell.work)
            shell.wait_for(b"status=74", since=mark)
            self.assertEqual(os.path.getsize(screen), 2048)
            after = harness.wait_until(lambda: read_text(shell.path("after")), "stty -g after")
            self.assertEqual(after, read_text(shell.path("before")))

    def test_a_terminal_that_hung_up_before_the_start(self):
        # The program's terminal, its master closed: it ends as when the
        # terminal hangs up later, with status 0 and nothing on standard
        # error. Its own session, so that no hangup signal comes.
        master, slave = os.openpty()
        os.close(master)
        with tempfile.TemporaryFile() as errors:
            pid = os.posix_spawn(harness.program(), [harness.program()],
                                 dict(os.environ, TERM="xterm", **harness.UTF8),
                                 file_actions=[(os.POSIX_SPAWN_DUP2, slave, 0),
                                               (os.POSIX_SPAWN_DUP2, slave, 1),
                                               (os.POSIX_SPAWN_DUP2, errors.fileno(), 2)],
                                 setsid=True)
            os.close(slave)
            try:
                status = reap(pid)
            except AssertionError:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
                raise
            errors.seek(0)
            self.assertEqual(errors.read(), b"")
        self.assertTrue(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0,
                        "ended with wait status %#x" % status)


if __name__ == "__main__":
    harness.main()
