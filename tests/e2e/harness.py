"""Drives varnoka-help in a tmux pane and reads the pane back as cells.

Every Pane has a tmux server of its own (a private socket, no configuration
file) and a work directory of its own, so test files run in parallel. The
program runs under pane_runner.py, which records the terminal modes before
and after, the exit status, and prints text of its own after the program
ends.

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
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(HERE, "pane_runner.py")

PROGRAM = os.environ.get("VARNOKA_HELP", "")

# Generous: a loaded CI machine running the sanitizer build beside us.
WAIT_SECONDS = 20

# The program's locale in these tests unless a test says otherwise.
UTF8 = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}

# Colours as the ECMA-48 palette numbers them (0 black ... 4 blue ... 7 light
# grey); the PC's light grey on blue is 7 on 4 here. None is the terminal's
# default colour.
BLACK, BLUE, LIGHT_GREY = 0, 4, 7

# The program asks for the PC's colours as 256-colour entries (TERM says
# 256color, as tmux's does) or as exact RGB (COLORTERM truecolor): each of
# those forms is read back as the palette number of the same PC colour, so
# that the tests' numbers hold in every colour mode.
_PC_AS_ECMA48 = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15]
_PC_AS_256 = [16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231]
_PC_RGB = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
           0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]
_FROM_256 = dict(zip(_PC_AS_256, _PC_AS_ECMA48))
_FROM_RGB = dict(zip(_PC_RGB, _PC_AS_ECMA48))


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


def wait_until(predicate, what, timeout=WAIT_SECONDS):
    """Polls predicate until it returns something true; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


# ----------------------------------------------------------------------------
# Cells from capture-pane -e


class Cell:
    __slots__ = ("char", "fg", "bg", "bold", "blink", "reverse", "reported")

    def __init__(self, char=" ", fg=None, bg=None, bold=False, blink=False, reverse=False,
                 reported=False):
        self.char = char
        self.fg = fg
        self.bg = bg
        self.bold = bold
        self.blink = blink
        self.reverse = reverse
        # False for the cells past the last one tmux reports on a row: erased
        # cells at the end of a row come back as nothing, whatever their
        # colour, so their colours are not known.
        self.reported = reported

    def default_colours(self):
        return self.fg is None and self.bg is None and not (self.bold or self.blink or
                                                            self.reverse)

    def __repr__(self):
        return "Cell(%r, fg=%r, bg=%r%s)" % (self.char, self.fg, self.bg,
                                             ", blink" if self.blink else "")


_SGR = re.compile(r"\x1b\[([0-9;:]*)m")
_OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;?]*[ -/]*[@-~]|\][^\x07\x1b]*(\x07|\x1b\\)|[()][0-9A-Za-z]|.)")


def _apply_sgr(params, state):
    values = [int(p) if p else 0 for p in re.split(r"[;:]", params)] if params else [0]
    i = 0
    while i < len(values):
        v = values[i]
        if v == 0:
            state.update(fg=None, bg=None, bold=False, blink=False, reverse=False)
        elif v == 1:
            state["bold"] = True
        elif v == 22:
            state["bold"] = False
        elif v in (5, 6):
            state["blink"] = True
        elif v == 25:
            state["blink"] = False
        elif v == 7:
            state["reverse"] = True
        elif v == 27:
            state["reverse"] = False
        elif 30 <= v <= 37:
            state["fg"] = v - 30
        elif 90 <= v <= 97:
            state["fg"] = v - 90 + 8
        elif v == 39:
            state["fg"] = None
        elif 40 <= v <= 47:
            state["bg"] = v - 40
        elif 100 <= v <= 107:
            state["bg"] = v - 100 + 8
        elif v == 49:
            state["bg"] = None
        elif v in (38, 48):
            key = "fg" if v == 38 else "bg"
            if i + 2 < len(values) and values[i + 1] == 5:
                state[key] = _FROM_256.get(values[i + 2], values[i + 2])
                i += 2
            elif i + 4 < len(values) and values[i + 1] == 2:
                r, g, b = values[i + 2:i + 5]
                state[key] = _FROM_RGB.get((r << 16) | (g << 8) | b, ("rgb", r, g, b))
                i += 4
        i += 1


def parse_capture(text, width, height):
    """capture-pane -p -e output to rows of Cells, each padded to width."""
    rows = []
    lines = text.split("\n")
    state = dict(fg=None, bg=None, bold=False, blink=False, reverse=False)
    for line in lines[:height]:
        row = []
        i = 0
        while i < len(line):
            if line[i] == "\x1b":
                m = _SGR.match(line, i)
                if m:
                    _apply_sgr(m.group(1), state)
                    i = m.end()
                    continue
                m = _OTHER_ESCAPE.match(line, i)
                i = m.end() if m else i + 1
                continue
            row.append(Cell(line[i], reported=True, **state))
            i += 1
        row = row[:width]
        row += [Cell() for _ in range(width - len(row))]
        rows.append(row)
    while len(rows) < height:
        rows.append([Cell() for _ in range(width)])
    return rows


class Screen:
    """What the pane shows: cells, the cursor, the scrolling region."""

    def __init__(self, cells, cursor, cursor_shown, region):
        self.cells = cells            # rows of Cells, row 1 first
        self.cursor = cursor          # (row, column), counting from 1
        self.cursor_shown = cursor_shown
        self.region = region          # (top row, bottom row), counting from 1

    def row(self, r):
        """The text of row r (from 1), trailing spaces removed."""
        return "".join(c.char for c in self.cells[r - 1]).rstrip()

    def rows(self):
        return [self.row(r) for r in range(1, len(self.cells) + 1)]

    def text(self):
        return "\n".join(self.rows())

    def cell(self, r, c):
        return self.cells[r - 1][c - 1]

    def at(self, r, c, length):
        """The characters of row r from column c on, `length` of them."""
        return "".join(cell.char for cell in self.cells[r - 1][c - 1:c - 1 + length])

    def find(self, text):
        """The (row, column) where text first appears, or None."""
        for r in range(1, len(self.cells) + 1):
            column = "".join(c.char for c in self.cells[r - 1]).find(text)
            if column >= 0:
                return (r, column + 1)
        return None

    def __str__(self):
        return "\n".join("%2d|%s" % (r, line) for r, line in enumerate(self.rows(), 1))


# ----------------------------------------------------------------------------
# The pane


class Pane:
    """A tmux server with one pane of the given size running the program
    under pane_runner.py (runner_options go to its configuration: stdout,
    own_group, forward_hangup). Use as a context manager: the server is killed and
    the work directory removed at the end, whatever happens."""

    def __init__(self, width=80, height=25, env=None, stdin=None, fill=None, argv=None,
                 **runner_options):
        require_tool("tmux")
        self.width = width
        self.height = height
        self.socket = "vh-e2e-%d-%s" % (os.getpid(), uuid.uuid4().hex[:10])
        self.work = tempfile.mkdtemp(prefix="varnoka-e2e-")
        self.bell_file = os.path.join(self.work, "bells")
        self.output_log = os.path.join(self.work, "output.log")
        config = {
            "argv": argv or [program()],
            "env": UTF8 if env is None else env,
            "stdin": stdin,
            "fill": fill or [],
            **runner_options,
        }
        with open(os.path.join(self.work, "config.json"), "w") as f:
            json.dump(config, f)
        self.socket_path = None

    # --- tmux -------------------------------------------------------------

    def tmux(self, *args, check=True):
        env = dict(os.environ, LC_ALL="C.UTF-8")
        env.pop("TMUX", None)
        result = subprocess.run(["tmux", "-u", "-L", self.socket, "-f", "/dev/null", *args],
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                env=env, timeout=WAIT_SECONDS)
        if check and result.returncode != 0:
            raise AssertionError("tmux %s failed: %s" % (" ".join(args), result.stderr))
        return result.stdout

    def __enter__(self):
        try:
            self.tmux("new-session", "-d", "-x", str(self.width), "-y", str(self.height),
                      "-s", "e2e", "python3 %s %s" % (RUNNER, self.work),
                      ";", "set", "-g", "status", "off",
                      ";", "set-hook", "-g", "alert-bell",
                      "run-shell 'echo bell >> %s'" % self.bell_file)
            # The server leaves its socket behind when it is killed.
            self.socket_path = self.tmux("display", "-p", "#{socket_path}").strip()
            # Record what reaches the pane, for the one thing this tmux
            # cannot report: the cursor shape.
            self.tmux("pipe-pane", "-t", "e2e", "-O", "cat > %s" % self.output_log)
            with open(os.path.join(self.work, "start"), "w"):
                pass
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        # Neither the program nor the runner outlives its test, stopped or
        # not; the runner stops waiting once it finds "go".
        with open(os.path.join(self.work, "go"), "w"):
            pass
        pids = [self.pid(wait=False), self._pid_file("runner")]
        self.tmux("kill-server", check=False)
        if self.socket_path:
            try:
                os.unlink(self.socket_path)
            except OSError:
                pass
        for pid in pids:
            if pid:
                for sig in (signal.SIGCONT, signal.SIGKILL):
                    try:
                        os.kill(pid, sig)
                    except OSError:
                        pass
        shutil.rmtree(self.work, ignore_errors=True)
        return False

    # --- Reading the pane ---------------------------------------------------

    def display(self, fmt):
        return self.tmux("display", "-p", "-t", "e2e", fmt).rstrip("\n")

    def screen(self):
        text = self.tmux("capture-pane", "-p", "-e", "-N", "-t", "e2e")
        info = self.display("#{cursor_x} #{cursor_y} #{cursor_flag} "
                            "#{scroll_region_upper} #{scroll_region_lower} "
                            "#{pane_width} #{pane_height}").split()
        x, y, flag, upper, lower, width, height = (int(v) for v in info)
        cells = parse_capture(text, width, height)
        return Screen(cells, (y + 1, x + 1), flag == 1, (upper + 1, lower + 1))

    def wait_screen(self, predicate, what, timeout=WAIT_SECONDS):
        """Waits until predicate(screen) holds; returns that screen."""
        last = [None]

        def check():
            s = self.screen()
            last[0] = s
            return s if predicate(s) else None

        try:
            return wait_until(check, what, timeout)
        except AssertionError:
            raise AssertionError("timed out waiting for %s; the pane shows:\n%s" %
                                 (what, last[0]))

    def wait_text(self, text, row=None, timeout=WAIT_SECONDS):
        if row is None:
            return self.wait_screen(lambda s: s.find(text) is not None, repr(text), timeout)
        return self.wait_screen(lambda s: text in s.row(row), "%r on row %d" % (text, row),
                                timeout)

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
        wait_until(lambda: up_to in self.output_bytes(), "the record of the output")
        output = self.output_bytes()
        shapes = re.findall(rb"\x1b\[(\d*) q", output[:output.index(up_to)])
        return int(shapes[-1] or b"0") if shapes else 0

    # --- Typing and signals -------------------------------------------------

    def keys(self, *keys):
        """tmux key names: "Enter", "C-c", "Escape", ..."""
        self.tmux("send-keys", "-t", "e2e", *keys)

    def type(self, text):
        """Literal text, as typed."""
        self.tmux("send-keys", "-t", "e2e", "-l", text)

    def send_bytes(self, data):
        """Raw bytes to the program's terminal input."""
        for i in range(0, len(data), 200):
            chunk = data[i:i + 200]
            self.tmux("send-keys", "-t", "e2e", "-H", *("%02x" % b for b in chunk))

    def paste(self, data):
        """A paste of raw bytes, line feeds left as they are."""
        path = os.path.join(self.work, "paste")
        with open(path, "wb") as f:
            f.write(data)
        self.tmux("load-buffer", "-b", "e2e", path)
        self.tmux("paste-buffer", "-r", "-d", "-b", "e2e", "-t", "e2e")

    def resize(self, width, height):
        self.tmux("resize-window", "-t", "e2e", "-x", str(width), "-y", str(height))

    def tty(self):
        return self.display("#{pane_tty}")

    def pid(self, wait=True):
        """The program's process id."""
        if wait:
            wait_until(lambda: os.path.exists(os.path.join(self.work, "pid")),
                       "the program to start")
        return self._pid_file("pid")

    def _pid_file(self, name):
        try:
            with open(os.path.join(self.work, name)) as f:
                return int(f.read())
        except (FileNotFoundError, ValueError):
            return None

    def kill(self, sig):
        os.kill(self.pid(), sig)

    # --- The runner's records -----------------------------------------------

    def _read(self, name):
        with open(os.path.join(self.work, name)) as f:
            return f.read()

    def status(self, timeout=WAIT_SECONDS):
        """Waits for the program to end; its status as the shell's $? reads."""
        path = os.path.join(self.work, "status")
        wait_until(lambda: os.path.exists(path), "the program to end", timeout)
        return int(self._read("status"))

    def finished(self):
        return os.path.exists(os.path.join(self.work, "status"))

    def stopped(self):
        path = os.path.join(self.work, "stopped")
        return os.path.exists(path)

    def modes(self, name):
        """`stty -a` as the runner recorded it ("before" or "after"), with
        the size left out."""
        return normalise_modes(self._read(name))

    def modes_now(self):
        """`stty -a` of the pane's terminal now, read from outside."""
        out = subprocess.run(["stty", "-a", "-F", self.tty()], capture_output=True, text=True,
                             timeout=WAIT_SECONDS, stdin=subprocess.DEVNULL)
        return normalise_modes(out.stdout)

    def print_after(self):
        """Lets the runner print its text after the program's end and waits
        until it has."""
        with open(os.path.join(self.work, "go"), "w"):
            pass
        wait_until(lambda: os.path.exists(os.path.join(self.work, "printed")),
                   "the text after the program")
        return self.wait_screen(lambda s: s.find("line 30") is not None, "line 30 printed")


def press_until_ended(pane, key):
    """Presses key until the program ends. The break discards what is typed
    before its short pause is over, so a key may need pressing again; the
    keys that are discarded change nothing."""
    path = os.path.join(pane.work, "status")
    deadline = time.monotonic() + WAIT_SECONDS
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise AssertionError("the program did not end after the break's key\n%s" %
                                 pane.screen())
        pane.keys(key)
        try:
            wait_until(lambda: os.path.exists(path), "the end", timeout=1)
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
        s = pane.print_after()
        self.assertEqual(pane.cursor_shape_sent(), 0, "the cursor shape is not handed back")
        # 31 lines from wherever the cursor stood: the last ones fill the
        # bottom rows in order, so the whole screen scrolled.
        self.assertEqual(s.row(height), "")
        for back in range(1, min(height - 1, 31)):
            self.assertEqual(s.row(height - back), "line %02d" % (31 - back), str(s))
        for r in range(1, height + 1):
            if s.row(r).startswith("line "):
                for c in range(1, 8):
                    self.assertTrue(s.cell(r, c).default_colours(),
                                    "row %d column %d: %r after the program" %
                                    (r, c, s.cell(r, c)))
        return s


def main():
    """unittest's main, the program's path taken from the first argument.

    Exits 0 when every test passed, 1 when one failed, and 77 when none failed
    but some were skipped for a missing tool (see require_tool): it prints
    "SKIPPED: <reason>" and, when VARNOKA_SKIPPED_DIR names a directory, leaves
    the reasons in <VARNOKA_TEST_NAME or file name>.txt there for the summary
    printed after a CTest run."""
    global PROGRAM
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        PROGRAM = os.path.abspath(sys.argv.pop(1))
    result = unittest.main(verbosity=2, exit=False).result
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
