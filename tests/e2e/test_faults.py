#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every way out under faults: signals while the terminal takes no output,
stopped jobs in a job-control shell, signals the viewer has no use for, too
few descriptors, a stack that overflows. Whatever the state of its output,
a signal that ends the program ends it promptly, by that signal, with the
terminal's modes handed back.

These tests drive the program in pseudo-terminals of their own, so that
they can stop the terminal's output (tcflow), read every byte the program
writes, and run real job-control shells."""

import ctypes
import os
import platform
import re
import signal
import sys
import tempfile
import time
import unittest

import harness
import pty_driver

# Under AddressSanitizer the sanitizer's runtime takes the crash signals (a
# stack overflow is its report, not the program's), and it needs descriptors
# of its own to check memory: the tests of a tiny stack and of four
# descriptors are for the plain builds.
SANITIZED = os.environ.get("VARNOKA_E2E_SANITIZED") == "1"

# How long a program asked to end may take when its terminal takes no
# output: it gives up on the bytes that restore the screen, not on ending.
PROMPT_END_SECONDS = 1

# The prompts as they reach the terminal: the renderer moves the cursor over
# blank cells instead of writing spaces.
MENU_PROMPT = harness.MENU_PROMPT.strip().encode()
REFUSED_TO_START = 71  # the signal handlers could not be installed (EX_OSERR)
TOPIC_PROMPT = harness.CONTINUE_PROMPT.strip().encode()

# System call numbers of the calls a program blocked on its output sleeps
# in (write, writev, pwrite64), where this machine's /proc can tell.
WRITE_CALLS = {"x86_64": {1, 18, 20}, "aarch64": {64, 66, 68}}.get(platform.machine(), set())


# ----------------------------------------------------------------------------
# A pseudo-terminal of our own


def pseudo_terminal(argv, env=None):
    """A pseudo-terminal of 80 by 25 whose master the test holds; argv runs
    in it as the leader of a new session, the pty its controlling terminal,
    with env added to this environment. A thread reads everything that
    arrives at the master, each chunk with the time it came. Use as a
    context manager: every process of the session is killed at the end."""
    return pty_driver.PtyProcess(argv, dict(os.environ, **(env or {})), hold_slave=True,
                                 background_reader=True)


def process_state(pid):
    """The state letter of /proc/PID/stat (R, S, T, Z...), None when gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None


def wait_blocked_writing(pid, settle=1.0):
    """Waits until pid sleeps in a write, for at most `settle` seconds (a
    program may wait for its output some other way: then it had the time
    to try)."""
    deadline = time.monotonic() + settle
    while time.monotonic() < deadline:
        try:
            with open("/proc/%d/syscall" % pid) as f:
                call = f.read().split()
        except OSError:
            return
        if call and call[0].isdigit() and int(call[0]) in WRITE_CALLS:
            return
        time.sleep(0.01)


class ViewerPty(harness.RunnerJob, pty_driver.PtyProcess):
    """The program in its own pty, started by pane_runner.py the way a
    job-control shell starts a foreground job; the runner's records (pid,
    status as $? reads, stty before and after) are in self.work."""

    def __init__(self, argv=None, env=None, ignore=(), **kwargs):
        self.make_work("varnoka-faults-", {"argv": argv or [harness.program()],
                                           "env": env or harness.UTF8, "ignore": list(ignore)})
        self.tell_runner("start")
        super().__init__(self.runner_command(), dict(os.environ, TERM="xterm"),
                         hold_slave=True, background_reader=True, **kwargs)

    def __exit__(self, *exc):
        super().__exit__(*exc)
        self.remove_work()
        return False

    def stty(self, name):
        return self.recorded_modes(name)

    def file_flags(self):
        """The status flags of the terminal's open file, which the runner
        shares with the program as a shell does its own: O_NONBLOCK left on
        it is left on for the shell too."""
        with open("/proc/%d/fdinfo/0" % self._pid_file("runner")) as f:
            return next(int(line.split()[1], 8) for line in f if line.startswith("flags:"))

    def wait_menu(self):
        return self.wait_for(MENU_PROMPT)

    def written_by_program(self):
        """All the program wrote, once it has ended: the runner prints its
        own text after it, and what arrived before that text is complete."""
        self.status()
        self.tell_runner("go")
        end = self.wait_for(b"after the program") - len(b"after the program")
        return self.output()[:end]


# ----------------------------------------------------------------------------
# What the bytes leave the terminal in


class TerminalState:
    """Follows the control functions that outlive a program: colours and
    attributes (SGR), the cursor shown or hidden (DECTCEM), the scrolling
    region (DECSTBM) and the cursor shape (DECSCUSR)."""

    _SEQUENCE = re.compile(rb"\x1b\[([0-9;:?]*)([ -/]*)([@-~])")

    def __init__(self, rows=25):
        self.rows = rows
        self.sgr = dict(fg=None, bg=None, bold=False, blink=False, reverse=False)
        self.cursor_shown = True
        self.region = (1, rows)
        self.cursor_shape = 0

    def feed(self, data):
        for m in self._SEQUENCE.finditer(data):
            params, inter, final = (g.decode("latin-1") for g in m.groups())
            if final == "m" and not inter and not params.startswith("?"):
                pty_driver.apply_sgr(params, self.sgr)
            elif final in "hl" and params.startswith("?"):
                if "25" in params[1:].split(";"):
                    self.cursor_shown = final == "h"
            elif final == "r" and not inter:
                values = [int(v) if v else 0 for v in params.split(";")] if params else []
                top = values[0] if values and values[0] else 1
                bottom = values[1] if len(values) > 1 and values[1] else self.rows
                self.region = (top, bottom)
            elif final == "q" and inter == " ":
                self.cursor_shape = int(params or 0)
        return self

    def problems(self):
        """What is not as the terminal's own defaults have it."""
        found = []
        if any(self.sgr.values()):
            found.append("colours or attributes %r" % self.sgr)
        if not self.cursor_shown:
            found.append("the cursor hidden")
        if self.region != (1, self.rows):
            found.append("the scrolling region %r" % (self.region,))
        if self.cursor_shape != 0:
            found.append("cursor shape %d" % self.cursor_shape)
        return found


class FaultTestCase(unittest.TestCase):
    maxDiff = None

    def assert_ends_promptly(self, term, sig):
        """The program ends within PROMPT_END_SECONDS of sig, by sig."""
        sent = time.monotonic()
        term.kill(sig)
        try:
            status = term.status(timeout=PROMPT_END_SECONDS)
        except AssertionError:
            self.fail("%s: the program still runs %d s later (state %s)" %
                      (sig.name if hasattr(sig, "name") else sig, PROMPT_END_SECONDS,
                       process_state(term.pid())))
        self.assertLess(time.monotonic() - sent, PROMPT_END_SECONDS + 1)
        self.assertEqual(status, 128 + sig, "ended by signal %d" % sig)

    def assert_modes_handed_back(self, term):
        self.assertEqual(term.stty("after"), term.stty("before"))
        self.assertEqual(term.modes(), term.initial_modes)
        self.assertFalse(term.file_flags() & os.O_NONBLOCK, "the terminal left non-blocking")

    def assert_screen_handed_back(self, term, drawn=True):
        """What the program wrote leaves the terminal in its own colours,
        the cursor shown in its own shape, the whole screen the scrolling
        region; drawn: the program had drawn its menu."""
        written = term.written_by_program()
        if drawn:
            self.assertIn(MENU_PROMPT, written)
        problems = TerminalState().feed(written).problems()
        self.assertEqual(problems, [], "the terminal is left with %s" % ", ".join(problems))


# ----------------------------------------------------------------------------
# 1 and 6: the terminal takes no output


class BlockedOutput(FaultTestCase):
    def blocked(self, term):
        """Stops the terminal's output at the menu and types a key, so that
        the program blocks writing its echo."""
        term.wait_menu()
        term.stop_output()
        term.type(b"h")
        wait_blocked_writing(term.pid())

    def test_a_signal_ends_the_program_while_its_output_is_blocked(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGSEGV,
                    signal.SIGABRT, signal.SIGBUS):
            with self.subTest(signal=sig.name), ViewerPty() as term:
                self.blocked(term)
                self.assert_ends_promptly(term, sig)
                self.assert_modes_handed_back(term)

    def test_a_flood_of_resizes_does_not_lose_the_signal_that_ends_it(self):
        with ViewerPty() as term:
            self.blocked(term)
            pid = term.pid()
            # Each resize delivered on its own (not merged with the next one
            # while pending): more of them than a pipe holds bytes.
            delivered = 0
            while delivered < 70000 and process_state(pid) not in (None, "Z"):
                os.kill(pid, signal.SIGWINCH)
                delivered += 1
                deadline = time.monotonic() + 0.05
                while winch_pending(pid) and time.monotonic() < deadline:
                    pass
            self.assertFalse(term.finished(), "the resizes ended the program")
            self.assert_ends_promptly(term, signal.SIGTERM)
            self.assert_modes_handed_back(term)


class NoSize(FaultTestCase):
    def test_a_terminal_that_reports_no_size_is_taken_for_80_by_25(self):
        # A pty nobody gave a size reports 0 rows and 0 columns: the screen
        # is shown as on 80 by 25, not the request for a larger window.
        with ViewerPty(rows=0, columns=0) as term:
            term.wait_menu()
            term.type(b"q\r")
            self.assertEqual(term.status(), 0)
            written = term.written_by_program()
            self.assertNotIn(b"Please make the terminal", written)
            self.assertIn(b"\x1b[22;16H" + MENU_PROMPT, written)  # where it stands on 80x25
            self.assert_modes_handed_back(term)


def winch_pending(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(("ShdPnd:", "SigPnd:")) and \
                        int(line.split()[1], 16) & (1 << (signal.SIGWINCH - 1)):
                    return True
    except OSError:
        pass
    return False


# ----------------------------------------------------------------------------
# 2 and 3: stopped in a job-control shell


def shell_env(work):
    inputrc = os.path.join(work, "inputrc")
    with open(inputrc, "w") as f:
        f.write("set enable-bracketed-paste off\n")
    # A dumb terminal for the shell: its line editor then writes no control
    # functions of its own.
    return {"TERM": "dumb", "PS1": "$ ", "INPUTRC": inputrc, "HISTFILE": os.devnull}


SHELL = ["bash", "--norc", "--noprofile", "-i"]


def start_viewer_command(work):
    """A shell command line that starts the program in the foreground, its
    pid in WORK/pid (exec keeps it)."""
    return ("TERM=xterm LC_ALL=C.UTF-8 sh -c 'echo $$ > %s/pid; exec \"$0\"' %s\n" %
            (work, harness.program())).encode()


def read_pid(work):
    path = os.path.join(work, "pid")
    return int(harness.wait_until(lambda: read_text(path).strip(), "the program's pid"))


def read_text(path):
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return ""


class StoppedJobs(FaultTestCase):
    def test_kill_ends_a_stopped_viewer_without_touching_the_terminal(self):
        with tempfile.TemporaryDirectory() as work, \
                pseudo_terminal(SHELL, shell_env(work)) as term:
            term.wait_for(b"$ ")
            term.type(b"stty -g > %s/before\n" % work.encode())
            term.type(start_viewer_command(work))
            pid = read_pid(work)
            term.wait_for(MENU_PROMPT)
            # Ctrl-Z is a key to the viewer; a stop from outside stops it.
            os.kill(pid, signal.SIGTSTP)
            harness.wait_until(lambda: process_state(pid) == "T", "the viewer to stop")
            mark = term.wait_for(b"Stopped")
            # kill %1 sends SIGTERM, then SIGCONT. wait -f waits for the job
            # to end: a plain wait may answer at once for a job the shell
            # has not yet seen continue. Yet bash 5.2's wait -f answers with
            # the stop's status (148) when the shell learns of the continue
            # and the end at once, as on a busy machine: the line first
            # waits until the shell no longer lists the job as stopped.
            term.type(b"kill %%1; while [[ $(jobs -s) ]]; do :; done; wait -f %%1; "
                      b"echo \"sta\"\"tus=$?\"; stty -g > %s/after\n" % work.encode())
            end = term.wait_for(b"status=", since=mark)
            status = term.wait_for(b"\n", since=end)
            self.assertEqual(term.output()[end:status].strip(), b"143",
                             "the status of kill %%1 (state now %s)" % process_state(pid))
            self.assertIsNone(process_state(pid))
            after = harness.wait_until(lambda: read_text(os.path.join(work, "after")),
                                       "stty -g after")
            self.assertEqual(after, read_text(os.path.join(work, "before")))

    def test_an_orphaned_stopped_viewer_dies_quietly_on_the_hangup(self):
        libc = ctypes.CDLL(None, use_errno=True)
        PR_SET_CHILD_SUBREAPER = 36
        with tempfile.TemporaryDirectory() as work, \
                pseudo_terminal(SHELL, shell_env(work)) as term:
            term.wait_for(b"$ ")
            # A nested shell starts the viewer; it is stopped; the nested
            # shell goes away, leaving its process group orphaned with a
            # stopped member: the system sends it SIGHUP and SIGCONT. This
            # test takes over as the orphan's parent to learn how it ended.
            term.type(b"exec 2>&1; bash --norc --noprofile -i\n")
            term.type(b"echo $$ > %s/inner\n" % work.encode())
            inner = int(harness.wait_until(
                lambda: read_text(os.path.join(work, "inner")).strip(), "the nested shell"))
            term.type(start_viewer_command(work))
            pid = read_pid(work)
            term.wait_for(MENU_PROMPT)
            self.assertEqual(libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0)
            try:
                os.kill(pid, signal.SIGTSTP)
                harness.wait_until(lambda: process_state(pid) == "T", "the viewer to stop")
                term.wait_for(b"Stopped")
                term.wait_for(b"$ ", since=term.wait_for(b"Stopped"))
                mark = term.size()
                os.kill(inner, signal.SIGKILL)
                ended = harness.wait_until(lambda: os.waitpid(pid, os.WNOHANG)[1] or None
                                           if process_state(pid) == "Z" else None,
                                           "the orphaned viewer to end")
            finally:
                libc.prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0)
                if process_state(pid) is not None:
                    os.kill(pid, signal.SIGKILL)
            self.assertTrue(os.WIFSIGNALED(ended) and os.WTERMSIG(ended) == signal.SIGHUP,
                            "ended with wait status %#x" % ended)
            # Everything written before this line has arrived by the time
            # the outer shell's answer has.
            term.type(b"echo done-$((6*7))\n")
            end = term.wait_for(b"done-42", since=mark)
            after = term.output(mark)[:end - mark]
            self.assertNotIn(b"\x1b", after, "written to the terminal after the hangup")
            self.assertNotIn(MENU_PROMPT, after)


# ----------------------------------------------------------------------------
# 7: signals the program has no use for


def signals_that_end_a_program():
    sigs = [signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF,
            signal.SIGXCPU, signal.SIGSYS, signal.SIGTRAP, signal.SIGIO, signal.SIGPWR,
            signal.SIGSTKFLT]
    return [(s.name, s) for s in sigs] + [("SIGRTMIN+3", signal.SIGRTMIN + 3),
                                          ("SIGRTMAX", signal.SIGRTMAX)]


# The runner is a Python program, and Python ignores SIGPIPE and SIGXFSZ: a
# program it starts would find them ignored. This puts them back to the
# default before the program starts, as a shell leaves them (exec keeps the
# pid).
DEFAULT_PIPE_AND_XFSZ = [
    sys.executable, "-c", "import os, signal, sys; "
    "[signal.signal(s, signal.SIG_DFL) for s in (signal.SIGPIPE, signal.SIGXFSZ)]; "
    "os.execv(sys.argv[1], sys.argv[1:])"]


class StraySignals(FaultTestCase):
    def test_every_signal_that_ends_a_program_hands_the_terminal_back(self):
        for name, sig in signals_that_end_a_program():
            with self.subTest(signal=name), ViewerPty() as term:
                term.wait_menu()
                term.type(b"abc")
                term.wait_for(b"abc")
                term.kill(sig)
                self.assertEqual(term.status(), 128 + sig)
                self.assert_modes_handed_back(term)
                self.assert_screen_handed_back(term)

    def test_the_signals_of_a_failed_write_are_ignored(self):
        # A reader that went away and a file past its size limit show as
        # the write's error; their signals, from outside too, change nothing.
        for sig in (signal.SIGPIPE, signal.SIGXFSZ):
            argv = DEFAULT_PIPE_AND_XFSZ + [harness.program()]
            with self.subTest(signal=sig.name), ViewerPty(argv=argv) as term:
                term.wait_menu()
                term.kill(sig)
                term.type(b"h\r")
                term.wait_for(TOPIC_PROMPT)
                self.assertFalse(term.finished(), "%s ended the program" % sig.name)
                term.kill(signal.SIGTERM)
                self.assertEqual(term.status(), 128 + signal.SIGTERM)
                self.assert_modes_handed_back(term)

    def test_a_signal_ignored_at_the_start_stays_ignored(self):
        for name in ("SIGUSR1", "SIGALRM", "SIGXFSZ", "SIGIO", "SIGRTMIN"):
            with self.subTest(signal=name), ViewerPty(ignore=[name]) as term:
                term.wait_menu()
                term.kill(getattr(signal, name))
                term.type(b"h\r")
                term.wait_for(TOPIC_PROMPT)
                self.assertFalse(term.finished(), "%s ended the program" % name)


# ----------------------------------------------------------------------------
# 8: too few descriptors for anything beyond the three standard ones


@unittest.skipIf(SANITIZED, "not under the sanitizers")
class FewDescriptors(FaultTestCase):
    def viewer(self):
        return ViewerPty(argv=["/bin/sh", "-c", 'ulimit -n 4 && exec "$0"', harness.program()])

    def test_a_resize_still_repaints_with_four_descriptors(self):
        with self.viewer() as term:
            mark = term.wait_menu()
            term.kill(signal.SIGWINCH)
            # The whole screen drawn again: the menu's prompt comes again.
            term.wait_for(MENU_PROMPT, since=mark)

    def test_signals_still_hand_back_with_four_descriptors(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=sig.name), self.viewer() as term:
                mark = term.wait_menu()
                term.kill(sig)
                if sig == signal.SIGINT:
                    term.wait_for(b"Hit any key to return to system", since=mark)
                    harness.wait_until(lambda: term.type(b" ") or term.finished(),
                                       "the break's key to end the program")
                    self.assertEqual(term.status(), 0)
                else:
                    self.assertEqual(term.status(), 128 + sig)
                self.assert_modes_handed_back(term)
                self.assert_screen_handed_back(term)


# ----------------------------------------------------------------------------
# 10: the stack runs out


@unittest.skipIf(SANITIZED, "not under the sanitizers")
class StackOverflow(FaultTestCase):
    def test_a_crash_on_a_tiny_stack_hands_the_terminal_back(self):
        # How deep the stack goes differs from run to run (its start is
        # placed at random), so a few limits around what a run needs, a few
        # runs each: some overflow before the terminal is taken, some while
        # a screen is drawn, some not at all. The runs that crash after the
        # menu came are the ones that prove the crash handler's own stack.
        crashes_after_the_menu = 0
        for limit_kb in (12, 16, 20):
            for attempt in range(4):
                argv = ["/bin/sh", "-c", 'ulimit -s %d && exec "$0"' % limit_kb,
                        harness.program()]
                with self.subTest(stack_kb=limit_kb, attempt=attempt), \
                        ViewerPty(argv=argv) as term:
                    harness.wait_until(lambda: MENU_PROMPT in term.output() or term.finished(),
                                       "the menu or the end")
                    for key in (b"e\r", b"\r", b"\r", b"\r", b"h\r", b"\r", b"\r", b"\r",
                                b"q\r"):
                        if term.finished():
                            break
                        term.type(key)
                        time.sleep(0.05)
                    status = term.status()
                    if status == 0:
                        continue
                    if status == REFUSED_TO_START:
                        # So little stack that even the signal handlers
                        # could not go in: the terminal is never taken.
                        self.assertNotIn(MENU_PROMPT, term.output())
                        self.assert_modes_handed_back(term)
                        continue
                    self.assertEqual(status, 128 + signal.SIGSEGV)
                    self.assert_modes_handed_back(term)
                    drawn = MENU_PROMPT in term.output()
                    self.assert_screen_handed_back(term, drawn=drawn)
                    crashes_after_the_menu += drawn
        if crashes_after_the_menu == 0:
            raise unittest.SkipTest("no run overflowed its stack after drawing the menu")


if __name__ == "__main__":
    harness.main()
