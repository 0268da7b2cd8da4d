# SPDX-License-Identifier: MIT
"""Drives varnoka-help in a tmux pane and reads the pane back as cells.

Every Pane has a tmux server of its own (a private socket, no configuration
file) and a work directory of its own, so test files run in parallel. The
program runs under pane_runner.py, which records the terminal modes before
and after, the exit status, and prints text of its own after the program
ends. The terminals themselves (tmux panes, bare pseudo-terminals) and the
screen read back as cells are tests/support/pty_driver.py's.

The program's path comes from the VARNOKA_HELP environment variable or the
first command-line argument (see main()).
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
import pty_driver  # noqa: E402
from pty_driver import (BLACK, BLUE, LIGHT_GREY, WAIT_SECONDS, Cell, Screen,  # noqa: E402,F401
                        WaitTimeout, parse_capture, wait_for_screen, wait_until)

RUNNER = os.path.join(HERE, "pane_runner.py")

PROGRAM = os.environ.get("VARNOKA_HELP", "")

# The program's locale in these tests unless a test says otherwise.
UTF8 = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}


def read_golden_screen(path, rows=25, columns=80):
    """A screen as it must look, from a file written by hand: one line per
    row, each exactly `columns` characters (blanks included, so that a
    stripped line shows as an error here rather than as a different screen)."""
    with open(path, encoding="ascii", newline="") as f:
        lines = f.read().split("\n")
    if lines[-1] != "" or len(lines) != rows + 1:
        raise ValueError("%s: %d lines, not %d rows ending with a line feed" %
                         (path, len(lines) - 1, rows))
    for n, line in enumerate(lines[:-1], 1):
        if len(line) != columns:
            raise ValueError("%s: row %d is %d characters, not %d" % (path, n, len(line), columns))
    return lines[:-1]


# The menu as the screen shows it: tests/golden/menu.txt, which the unit
# tests (tests/menu_test.cpp) compare with too. MENU_ROWS are its rows as
# Screen.row() reads them (trailing blanks removed); the cursor waits at
# MENU_CURSOR, right after MENU_PROMPT.
GOLDEN_MENU = os.path.join(os.path.dirname(HERE), "golden", "menu.txt")
MENU_SCREEN = read_golden_screen(GOLDEN_MENU)
MENU_ROWS = [row.rstrip() for row in MENU_SCREEN]
MENU_CURSOR = (22, 30)
MENU_PROMPT = MENU_SCREEN[MENU_CURSOR[0] - 1][:MENU_CURSOR[1] - 1]
CONTINUE_PROMPT = "               Hit enter to continue:"


def program():
    if not PROGRAM or not os.access(PROGRAM, os.X_OK):
        raise unittest.SkipTest("VARNOKA_HELP does not name the built program")
    return PROGRAM


# ----------------------------------------------------------------------------
# Tools a test needs besides the program

# Debian packages of the tools the tests look for, where the name differs.
PACKAGES = {"Xvfb": "xvfb", "wine": "wine64"}
MISSING = []  # why tests of this file were skipped, one line each


def require_tool(name, package=None):
    """The path of the program `name`, which the calling test needs.

    Without it the test is skipped, and once the file's other tests have run,
    main() reports the reason and exits 77, which CTest counts as skipped.
    With VARNOKA_REQUIRE_ALL_TESTS=1 in the environment (CI, where everything
    is installed) a missing tool fails the test instead."""
    path = shutil.which(name)
    if path:
        return path
    reason = "%s not found (Debian package %s)" % (name, package or PACKAGES.get(name, name))
    if os.environ.get("VARNOKA_REQUIRE_ALL_TESTS") == "1":
        raise AssertionError(reason + ", and VARNOKA_REQUIRE_ALL_TESTS=1 asks for every test")
    if reason not in MISSING:
        MISSING.append(reason)
    raise unittest.SkipTest(reason)


# ----------------------------------------------------------------------------
# The program under pane_runner.py


class RunnerJob:
    """The program started by pane_runner.py, and what the runner records
    of it in the work directory: its pid, each stop, its status as a
    shell's $? reads it, `stty -a` before and after."""

    def make_work(self, prefix, config):
        """A work directory of its own holding the runner's configuration.
        The runner and the program end when this process does."""
        self.work = tempfile.mkdtemp(prefix=prefix)
        with open(os.path.join(self.work, "config.json"), "w") as f:
            json.dump(dict(config, test_pid=os.getpid()), f)

    def runner_command(self):
        return ["python3", RUNNER, self.work]

    def tell_runner(self, name):
        """Leaves the file `name` ("start", "go") the runner waits for."""
        with open(os.path.join(self.work, name), "w"):
            pass

    def remove_work(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def record(self, name):
        """The runner's record `name`, None while it has not written it."""
        try:
            with open(os.path.join(self.work, name)) as f:
                return f.read()
        except FileNotFoundError:
            return None

    def _pid_file(self, name):
        try:
            return int(self.record(name))
        except (TypeError, ValueError):
            return None

    def wait_for_job(self, predicate, what, timeout=WAIT_SECONDS):
        """Waits until predicate() holds; the error after timeout shows what
        the terminal showed then (its `shows()`)."""
        return wait_until(predicate, what, timeout, seen=getattr(self, "shows", None))

    def pid(self, wait=True):
        """The program's process id."""
        if wait:
            self.wait_for_job(lambda: self.record("pid"), "the program to start")
        return self._pid_file("pid")

    def kill(self, sig):
        os.kill(self.pid(), sig)

    def finished(self):
        return self.record("status") is not None

    def stopped(self):
        return self.record("stopped") is not None

    def status(self, timeout=WAIT_SECONDS):
        """Waits for the program to end; its status as the shell's $? reads."""
        self.wait_for_job(self.finished, "the program to end", timeout)
        return int(self.record("status"))

    def recorded_modes(self, name):
        """`stty -a` as the runner recorded it ("before" or "after"), with
        the size left out."""
        return normalise_modes(self.record(name))

    def job_pids(self):
        """The program's and the runner's process ids, those known so far."""
        return [pid for pid in (self.pid(wait=False), self._pid_file("runner")) if pid]


# ----------------------------------------------------------------------------
# The pane


class Pane(RunnerJob, pty_driver.TmuxPane):
    """A tmux server with one pane of the given size running the program
    under pane_runner.py (runner_options go to its configuration: stdout,
    own_group, forward_hangup, ignore); tmux_setup: tmux commands of the
    test's own for the server (its status line, say). Use as a context
    manager: the server
    is killed and the work directory removed at the end, whatever happens."""

    def __init__(self, width=80, height=25, env=None, stdin=None, fill=None, argv=None,
                 tmux_setup=(), **runner_options):
        require_tool("tmux")
        self.make_work("varnoka-e2e-", {
            "argv": argv or [program()],
            "env": UTF8 if env is None else env,
            "stdin": stdin,
            "fill": fill or [],
            **runner_options,
        })
        self.bell_file = os.path.join(self.work, "bells")
        self.output_log = os.path.join(self.work, "output.log")
        super().__init__(" ".join(self.runner_command()), width, height, name="e2e",
                         setup=[["set-hook", "-g", "alert-bell",
                                 "run-shell 'echo bell >> %s'" % self.bell_file],
                                *tmux_setup])

    def __enter__(self):
        try:
            super().__enter__()
            # Record what reaches the pane, for the one thing this tmux
            # cannot report: the cursor shape.
            self.tmux("pipe-pane", "-t", self.name, "-O", "cat > %s" % self.output_log)
            self.tell_runner("start")
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        # Neither the program nor the runner outlives its test, stopped or
        # not; the runner stops waiting once it finds "go".
        self.tell_runner("go")
        pids = self.job_pids()
        super().__exit__(*exc)
        for pid in pids:
            for sig in (signal.SIGCONT, signal.SIGKILL):
                try:
                    os.kill(pid, sig)
                except OSError:
                    pass
        self.remove_work()
        return False

    # --- Reading the pane ---------------------------------------------------

    def wait_menu(self):
        """Waits for the menu with the cursor at the prompt."""
        return self.wait_screen(lambda s: s.row(22) == MENU_ROWS[21] and
                                s.row(5) == MENU_ROWS[4] and
                                s.cursor == MENU_CURSOR and s.cursor_shown, "the menu")

    def scroll_the_text_area(self):
        """At the menu: two answers of two items; the second "Redo from
        start" scrolls the text area (rows 1 to 24) up by two rows."""
        for n in (1, 2):
            self.type("q,x")
            self.keys("Enter")
            self.wait_screen(lambda s: s.cursor == (24, 30) and
                             s.row(24) == MENU_PROMPT.rstrip() and
                             (n == 1 or s.row(20) == MENU_PROMPT + "q,x"),
                             "Redo from start %d" % n)

    def bells(self):
        try:
            with open(self.bell_file) as f:
                return len(f.read().split())
        except FileNotFoundError:
            return 0

    def output_bytes(self):
        try:
            with open(self.output_log, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def cursor_shape_sent(self, up_to=b"line 30"):
        """The cursor shape the program left behind, from the record of what
        reached the pane: the parameter of the last DECSCUSR (CSI Ps SP q)
        sent before the text up_to, 0 (the terminal's own shape) when none
        was. The record lags behind the pane: up_to is text written after
        the program's last word (by default the runner's, after its end)."""
        self.wait_for_job(lambda: up_to in self.output_bytes(), "the record of the output")
        output = self.output_bytes()
        shapes = re.findall(rb"\x1b\[(\d*) q", output[:output.index(up_to)])
        return int(shapes[-1] or b"0") if shapes else 0

    # --- The runner's records -----------------------------------------------

    def modes(self, name):
        """`stty -a` as the runner recorded it ("before" or "after"), with
        the size left out."""
        return self.recorded_modes(name)

    def modes_now(self):
        """`stty -a` of the pane's terminal now, read from outside."""
        out = subprocess.run(["stty", "-a", "-F", self.tty()], capture_output=True, text=True,
                             timeout=WAIT_SECONDS, stdin=subprocess.DEVNULL)
        return normalise_modes(out.stdout)

    def print_after(self):
        """Lets the runner print its text after the program's end and waits
        until it has."""
        self.tell_runner("go")
        self.wait_for_job(lambda: os.path.exists(os.path.join(self.work, "printed")),
                          "the text after the program")
        return self.wait_screen(lambda s: s.find("line 30") is not None, "line 30 printed")


class Window(pty_driver.TmuxPane):
    """The terminal window a user looks at, holding a tmux client attached
    to pane's server: a tmux server of its own whose one pane, width by
    height, shows what pane's session draws there (its status line too,
    where that is on). The client resizes pane's window to its own size.

    Read this way every cell comes back with its colours: the client's
    terminal does not erase in the background colour, so tmux draws every
    blank, where pane.screen() leaves erased cells out."""

    def __init__(self, pane, width=80, height=25):
        super().__init__("exec env -u TMUX tmux -u -S %s -f /dev/null attach -t %s" %
                         (pane.socket, pane.name), width, height, name="window")


def press_until_ended(pane, key):
    """Presses key until the program ends. The break discards what is typed
    before its short pause is over, so a key may need pressing again; the
    keys that are discarded change nothing."""
    deadline = time.monotonic() + WAIT_SECONDS
    while not pane.finished():
        if time.monotonic() > deadline:
            raise AssertionError("the program did not end after the break's key\n%s" %
                                 pane.screen())
        pane.keys(key)
        try:
            wait_until(pane.finished, "the end", timeout=1)
        except AssertionError:
            pass


def normalise_modes(stty_output):
    return re.sub(r"rows \d+; columns \d+; ", "", stty_output)


# ----------------------------------------------------------------------------
# Checks shared by the test files


class TerminalTestCase(unittest.TestCase):
    maxDiff = None

    def assert_handed_back(self, pane, status, cursor=None):
        """The program ended with this status and left the terminal as it
        found it: the same modes, the cursor shown in the terminal's own
        shape, the whole screen the scrolling region, and text printed
        afterwards in the terminal's own colours, scrolling as a whole."""
        self.assertEqual(pane.status(), status)
        self.assertEqual(pane.modes("after"), pane.modes("before"))
        s = pane.screen()
        height = len(s.cells)
        self.assertTrue(s.cursor_shown, "the cursor is hidden after the program\n%s" % s)
        self.assertEqual(s.region, (1, height), "scrolling region after the program")
        if cursor is not None:
            self.assertEqual(s.cursor, cursor)
        shape = pane.display("#{cursor_shape}")
        if shape:  # a tmux that reports it
            self.assertEqual(shape, "default")
        start = s.cursor[0]
        s = pane.print_after()
        self.assertEqual(pane.cursor_shape_sent(), 0, "the cursor shape is not handed back")
        # 31 lines from wherever the cursor stood: the last ones fill the
        # bottom rows in order, so the whole screen scrolled (in a window
        # with room below for them all, they follow the cursor's row).
        end = min(height, start + 31)
        self.assertEqual(s.row(end), "")
        for back in range(1, min(end - 1, 31)):
            self.assertEqual(s.row(end - back), "line %02d" % (31 - back), str(s))
        for r in range(1, height + 1):
            if s.row(r).startswith("line "):
                for c in range(1, 8):
                    self.assertTrue(s.cell(r, c).default_colours(),
                                    "row %d column %d: %r after the program" %
                                    (r, c, s.cell(r, c)))
        return s


class StopWhenStuck(unittest.TextTestResult):
    """A test result that stops the run at the first test failed by a wait
    that timed out (WaitTimeout, or a subprocess's timeout): the program is
    stuck or far off, and every test after it would only wait as long to
    fail the same way."""

    stuck = None  # the test that timed out
    # VARNOKA_E2E_KEEP_GOING=1 runs every test all the same.
    keep_going = os.environ.get("VARNOKA_E2E_KEEP_GOING") == "1"

    def _note(self, test, err):
        timed_out = err is not None and issubclass(err[0], (WaitTimeout, subprocess.TimeoutExpired))
        if timed_out and self.stuck is None and not self.keep_going:
            self.stuck = test
            self.failfast = True  # ends the test's remaining subtests too
            self.stop()

    def addFailure(self, test, err):
        super().addFailure(test, err)
        self._note(test, err)

    def addError(self, test, err):
        super().addError(test, err)
        self._note(test, err)

    def addSubTest(self, test, subtest, err):
        super().addSubTest(test, subtest, err)
        self._note(subtest, err)


class StoppingRunner(unittest.TextTestRunner):
    resultclass = StopWhenStuck


def main():
    """unittest's main, the program's path taken from the first argument.

    Exits 0 when every test passed, 1 when one failed, and 77 when none failed
    but some were skipped for a missing tool (see require_tool): it prints
    "SKIPPED: <reason>" and, when VARNOKA_SKIPPED_DIR names a directory, leaves
    the reasons in <VARNOKA_TEST_NAME or file name>.txt there for the summary
    printed after a CTest run. The first test that fails by a wait timing out
    ends the run (StopWhenStuck)."""
    global PROGRAM
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        PROGRAM = os.path.abspath(sys.argv.pop(1))
    result = unittest.main(testRunner=StoppingRunner, verbosity=2, exit=False).result
    if result.stuck is not None:
        print("Stopped after %s: a wait timed out, so the tests after it were not run "
              "(VARNOKA_E2E_KEEP_GOING=1 runs them all the same)" % result.stuck)
    if not result.wasSuccessful():
        sys.exit(1)
    if MISSING:
        for reason in MISSING:
            print("SKIPPED: " + reason)
        notes = os.environ.get("VARNOKA_SKIPPED_DIR")
        if notes:
            name = os.environ.get("VARNOKA_TEST_NAME") or os.path.basename(sys.argv[0])
            os.makedirs(notes, exist_ok=True)
            with open(os.path.join(notes, name + ".txt"), "w") as f:
                f.write("\n".join(MISSING) + "\n")
        sys.exit(77)
    sys.exit(0)
