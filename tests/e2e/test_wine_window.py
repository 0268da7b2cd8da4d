#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""varnoka-help.exe in Wine's console window (wineconsole) under Xvfb: the
console that takes VT processing and then prints the sequences as text, so
the program draws through the console API (WriteConsoleOutputW, the
console's cursor calls).

    test_wine_window.py build/windows/varnoka-help.exe

The window is 80 by 25 cells of 8 by 16 pixels, or the size a test opens
it at (HKCU\\Console in a Wine prefix of its own, beside the build's:
WINEPREFIX with "-window", its size written before each window). It runs
cmd.exe on a batch file that first has cmd draw a calibration screen of
known text in the colours the program uses (light grey on blue, attribute
0x17) and in the console's own (0x07), then runs the program, then writes
its exit status to a file and waits for a key. Keys are real key presses
(xdotool); the screen is read from screenshots cell by cell, each cell's
pixels against the glyphs cmd drew in the same window (a cell that matches
none is unreadable); the cursor is the cell that blinks, and its height in
scan lines is its shape.

Wine 8's window keeps its own colour table (SetConsoleScreenBufferInfoEx
succeeds and changes nothing), so here the PC's colours are the window's
blue and light grey, exactly; Windows shows the PC palette.
"""

import collections
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import harness
from harness import CONTINUE_PROMPT, MENU_PROMPT, MENU_ROWS

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(os.path.dirname(os.path.dirname(HERE)), "cmake", "wine-run")
WAIT_SECONDS = harness.WAIT_SECONDS

ROWS, COLUMNS = 25, 80
CELL_WIDTH, CELL_HEIGHT = 8, 16
WINDOW_WIDTH, WINDOW_HEIGHT = COLUMNS * CELL_WIDTH, ROWS * CELL_HEIGHT

# Wine's own colour table: its blue and light grey, and black.
WINDOW_BLUE = (0x00, 0x00, 0x80)
WINDOW_LIGHT_GREY = (0xC0, 0xC0, 0xC0)
WINDOW_BLACK = (0x00, 0x00, 0x00)

# Scan lines of the cursor, from the bottom of a 16-line cell: the program's
# underline (13 % of the cell) and lower half block (50 %), the console's
# own (25 %).
UNDERLINE, LOWER_HALF, CONSOLE_CURSOR = 2, 8, 4

# The console's size: rows in the high word, columns in the low one.
CONSOLE_SIZE = """REGEDIT4

[HKEY_CURRENT_USER\\Console]
"ScreenBufferSize"=dword:%(size)08x
"WindowSize"=dword:%(size)08x
"""

CONSOLE_SETTINGS = CONSOLE_SIZE % {"size": ROWS << 16 | COLUMNS} + """\
"FontSize"=dword:00100008
"FaceName"="DejaVu Sans Mono"
"QuickEdit"=dword:00000000
"""

# What cmd draws: the printable ASCII characters and the code page 437
# glyphs the tests type, written as code page 437 bytes, so that their
# pictures come from Wine's own code page, not the program's.
PRINTABLE = "".join(chr(c) for c in range(33, 127))
# (xdotool types the capitals of accented letters as small ones.)
GLYPHS = "═║╔╗╚╝─│┌┐└┘┼░▒▓█▄▀éñçü"
CALIBRATION = [PRINTABLE[:47], PRINTABLE[47:], GLYPHS]

# The cursor blinks about twice a second.
BLINK_SECONDS = 1.5

# How many of a cell's 128 pixels may differ from the nearest glyph's, and
# how many times farther the next nearest must be. A neighbour's overhang
# was at most two pixels, the block glyphs drawn by the program differed
# from cmd's in up to eight; a blank and "-" are five pixels apart.
NEAR_PIXELS = 8
APART_TIMES = 3

OUTSIDE = "~"  # a cell outside the window
UNREADABLE = "\ufffd"  # a cell that shows no glyph of the calibration

KEY_LABELS = "".join("%-8d" % k for k in range(1, 10)) + "10"


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# ----------------------------------------------------------------------------
# Screenshots


class Shot:
    """One screenshot of the window: its pixels, and the pixels of each of
    its `rows` by `columns` cells as one bytes value."""

    def __init__(self, data, rows=ROWS, columns=COLUMNS):
        header = data.split(b"\n", 3)
        if header[0] != b"P6" or header[2] != b"255":
            raise AssertionError("unexpected screenshot format")
        self.width, self.height = (int(v) for v in header[1].split())
        self.pixels = header[3]
        self.rows, self.columns = rows, columns
        stride = self.width * 3
        self.cells = []  # empty for a cell outside the picture
        for row in range(rows):
            for column in range(columns):
                x, y = column * CELL_WIDTH * 3, row * CELL_HEIGHT
                if (column + 1) * CELL_WIDTH > self.width or (row + 1) * CELL_HEIGHT > self.height:
                    self.cells.append(b"")
                    continue
                self.cells.append(b"".join(
                    self.pixels[(y + line) * stride + x:(y + line) * stride + x + CELL_WIDTH * 3]
                    for line in range(CELL_HEIGHT)))

    def cell(self, row, column):
        return self.cells[(row - 1) * self.columns + column - 1]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def colours(self, x0, y0, x1, y1):
        """How often each colour occurs in the pixels x0 <= x < x1, y0 <= y < y1."""
        counts = collections.Counter()
        stride = self.width * 3
        for y in range(y0, y1):
            line = self.pixels[y * stride + x0 * 3:y * stride + x1 * 3]
            counts.update(tuple(line[i:i + 3]) for i in range(0, len(line), 3))
        return counts


def pixel_values(block):
    return [int.from_bytes(block[i:i + 3], "big") for i in range(0, len(block), 3)]


def inner_values(block):
    """A cell's pixels without its first and last column. DejaVu's glyphs
    (W, w, the block elements, the shades) paint a pixel over the edge into
    the cells beside them, blended with what is there, and whether that
    shows depends on the order the window repaints its cells; the six
    columns between are the glyph's alone."""
    values = pixel_values(block)
    return [v for i, v in enumerate(values) if 0 < i % CELL_WIDTH < CELL_WIDTH - 1]


def cell_colours(block):
    return collections.Counter(tuple(block[i:i + 3]) for i in range(0, len(block), 3))


def cursor_lines(on, off):
    """The scan lines, from the bottom, where a cell with the cursor differs
    from the same cell without it."""
    stride = CELL_WIDTH * 3
    lines = 0
    for line in range(CELL_HEIGHT - 1, -1, -1):
        if on[line * stride:(line + 1) * stride] == off[line * stride:(line + 1) * stride]:
            break
        lines += 1
    return lines


class Screen:
    """The window's cells read as text: UNREADABLE where a cell shows no
    glyph of the calibration, OUTSIDE where the picture is smaller."""

    def __init__(self, text, shot):
        self.text = text  # a string for each row, a character for each column
        self.shot = shot  # a screenshot it was read from

    def row(self, r):
        """Row r's text without the blanks, or the cells outside the window,
        that end it."""
        return self.text[r - 1].rstrip(" " + OUTSIDE)

    def readable(self):
        return UNREADABLE not in "".join(self.text)

    def __str__(self):
        return "\n".join("%2d|%s" % (r, self.row(r)) for r in range(1, len(self.text) + 1))


# ----------------------------------------------------------------------------
# The display, the prefix and one window


class Display:
    """Xvfb and openbox, each in a process group of its own."""

    def __init__(self):
        for tool, package in (("Xvfb", "xvfb"), ("openbox", "openbox"),
                              ("xdotool", "xdotool"), ("import", "imagemagick")):
            harness.require_tool(tool, package)
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            # -noreset: the server would reset when its last client leaves,
            # and a client coming just then finds no display.
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten",
             "tcp", "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise AssertionError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.env = dict(os.environ, DISPLAY=":" + number.decode().strip())
        self.openbox = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        # A window mapped before openbox has taken the screen is never focused.
        harness.wait_until(
            lambda: subprocess.run(["xdotool", "get_num_desktops"], env=self.env,
                                   capture_output=True).returncode == 0,
            "the window manager")
        harness.require_tool("xmodmap", "x11-xserver-utils")
        keymap = subprocess.run(["xmodmap", "-pke"], env=self.env, capture_output=True,
                                text=True, check=True).stdout
        self.spare_key = next(int(line.split()[1]) for line in keymap.splitlines()
                              if line.startswith("keycode") and line.split("=")[1].strip() == "")

    def type_unmapped(self, char):
        """Types a character the keyboard map lacks on a spare key bound to
        it, and left bound. xdotool alone binds a spare key for the one
        press and unbinds it at once; Wine, reading the map again on the
        change, sometimes found the key unbound already and lost the
        character. (Each character a key of its own for the whole run
        fails differently: Wine gives keys it does not know virtual-key
        codes from a small pool, and past six the rest type nothing.)"""
        keysym = "U%04X" % ord(char)
        subprocess.run(["xmodmap", "-e", "keycode %d = %s" % (self.spare_key, keysym)],
                       env=self.env, check=True)
        subprocess.run(["xdotool", "key", keysym], env=self.env, check=True)

    def close(self):
        for p in (self.openbox, self.xvfb):
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            p.wait()


def window_prefix():
    """A Wine prefix of the window tests' own, with the console settings:
    beside the build's (WINEPREFIX), or in the temporary directory."""
    base = os.environ.get("WINEPREFIX")
    if base:
        return base.rstrip("/") + "-window"
    return os.path.join(tempfile.gettempdir(), "varnoka-wine-window-%d" % os.getuid())


class Window:
    """wineconsole running cmd on the batch file, on the display. Use as a
    context manager: the window and every Wine process of the prefix are
    gone at the end."""

    def __init__(self, display, prefix, size=(ROWS, COLUMNS)):
        self.display = display
        self.prefix = prefix
        self.size = size  # (rows, columns) of the console's window
        self.work = tempfile.mkdtemp(prefix="varnoka-window-")
        self.glyphs = {}  # a cell's pixels: the character they show
        self.shapes = []  # (the pixels as values, the character) of each glyph
        self.window = None
        with open(os.path.join(self.work, "calib.txt"), "wb") as f:
            f.write(b"\r\n".join(line.encode("cp437") for line in CALIBRATION) + b"\r\n")
        with open(os.path.join(self.work, "run.bat"), "wb") as f:
            f.write(("@echo off\r\n"
                     "color 17\r\ncls\r\ntype calib.txt\r\npause >nul\r\n"
                     "color 07\r\npause >nul\r\ncls\r\n"
                     "\"%s\"\r\n"
                     "echo %%ERRORLEVEL%%> status.txt\r\n"
                     "pause >nul\r\n" % wine_path(harness.program())).encode("ascii"))
        self.env = dict(display.env, WINEPREFIX=prefix, WINEDEBUG="-all", LANG="C.UTF-8",
                        LC_ALL="C.UTF-8")
        self.log = open(os.path.join(self.work, "wine.log"), "w")

    def __enter__(self):
        set_console_size(self.size)
        try:
            self.process = subprocess.Popen(
                [os.environ.get("VARNOKA_WINE_RUN") or WINE_RUN, "wineconsole", "cmd", "/c",
                 "run.bat"], cwd=self.work, env=self.env, stdin=subprocess.DEVNULL,
                stdout=self.log, stderr=self.log, start_new_session=True)
            self.focus()
            self.calibrate()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        if self.window is not None and self.window_shown():
            subprocess.run(["xdotool", "windowactivate", "--sync", self.window, "key", "alt+F4"],
                           env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            harness.wait_until(lambda: not self.wine_processes(), "the window's processes to end",
                               timeout=10)
        except AssertionError:
            # What is left of this prefix's processes: all of them were
            # started here.
            subprocess.run(["wineserver", "-k"], env=self.env)
        try:
            self.process.wait(timeout=WAIT_SECONDS)
        except (AttributeError, subprocess.TimeoutExpired):
            pass
        self.log.close()
        shutil.rmtree(self.work, ignore_errors=True)
        return False

    # --- The window ----------------------------------------------------------

    def focus(self):
        def found():
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],
                               env=self.env, capture_output=True, text=True)
            windows = r.stdout.split()
            return windows[0] if windows else None
        self.window = harness.wait_until(found, "the console window")
        subprocess.run(["xdotool", "windowactivate", "--sync", self.window], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        harness.wait_until(
            lambda: subprocess.run(["xdotool", "getactivewindow"], env=self.env,
                                   capture_output=True, text=True).stdout.strip() == self.window,
            "the console window's focus")

    def window_shown(self):
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], env=self.env,
                           capture_output=True, text=True)
        return self.window in r.stdout.split()

    def wine_processes(self):
        """The pids of processes running in this window's prefix."""
        pids = []
        wanted = ("WINEPREFIX=" + self.prefix).encode()
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                with open("/proc/%s/environ" % name, "rb") as f:
                    environ = f.read().split(b"\0")
            except OSError:
                continue
            if wanted in environ:
                pids.append(int(name))
        return pids

    def program_running(self):
        program = os.path.basename(harness.program()).encode()
        for pid in self.wine_processes():
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    if program in f.read():
                        return True
            except OSError:
                pass
        return False

    def shot(self):
        taken = subprocess.run(["import", "-window", self.window, "-depth", "8", "ppm:-"],
                               env=self.env, capture_output=True)
        if taken.returncode != 0:
            raise AssertionError("no screenshot of the window: %s" % taken.stderr)
        return Shot(taken.stdout, *self.size)

    # --- Keys ------------------------------------------------------------------

    def keys(self, *names):
        subprocess.run(["xdotool", "key", "--delay", "40", *names], env=self.env, check=True)

    def type(self, text):
        for run in re.findall(r"[\x00-\x7f]+|[^\x00-\x7f]", text):
            if run.isascii():
                subprocess.run(["xdotool", "type", "--delay", "40", run], env=self.env, check=True)
            else:
                self.display.type_unmapped(run)

    def resize(self, rows, columns):
        """Makes the window `rows` by `columns` cells."""
        subprocess.run(["xdotool", "windowsize", self.window, str(columns * CELL_WIDTH),
                        str(rows * CELL_HEIGHT)], env=self.env, check=True)
        self.size = (rows, columns)

    # --- Reading the cells -------------------------------------------------------

    def calibrate(self):
        """The glyphs of the calibration text as cmd drew them, in light grey
        on blue and then in the console's own light grey on black."""
        for colours in ("light grey on blue", "light grey on black"):
            background = WINDOW_BLUE if colours.endswith("blue") else WINDOW_BLACK

            def drawn():
                shot = self.shot()
                last = len(CALIBRATION[-1])
                if (shot.pixel(0, 0) == background and
                        len(cell_colours(shot.cell(len(CALIBRATION), last))) > 1):
                    return shot
                return None
            # cmd in a fresh window on a busy machine: a generous bound.
            shot = harness.wait_until(drawn, "the calibration in " + colours,
                                      timeout=3 * harness.WAIT_SECONDS)
            for r, line in enumerate(CALIBRATION, 1):
                for c, char in enumerate(line, 1):
                    self.learn(shot.cell(r, c), char)
            self.learn(shot.cell(*self.size), " ")
            self.keys("space")

    def learn(self, pixels, char):
        known = self.glyphs.setdefault(pixels, char)
        if known != char:
            raise AssertionError("%r and %r look the same in the window" % (known, char))
        self.shapes.append((inner_values(pixels), char))

    def glyph(self, pixels):
        """The character a cell's pixels show: the calibration's glyph with
        exactly these pixels, or else the nearest by the cell's inner
        columns (see inner_values), if it is that near and no other is."""
        char = self.glyphs.get(pixels)
        if char is not None:
            return char
        if not pixels:
            return OUTSIDE
        values = inner_values(pixels)
        distances = sorted((sum(a != b for a, b in zip(values, shape)), char)
                           for shape, char in self.shapes)
        (best, char), (second, _) = distances[0], distances[1]
        return char if best <= NEAR_PIXELS and second > APART_TIMES * best else UNREADABLE

    def read(self, shot):
        return ["".join(self.glyph(shot.cell(r, c)) for c in range(1, shot.columns + 1))
                for r in range(1, shot.rows + 1)]

    def screen(self):
        """The cells once two screenshots in a row agree on them. A cell one
        of them cannot read (the cursor, blinking) is read from another,
        taken while the rest stays as it is, for up to BLINK_SECONDS."""
        merged = None
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            shot = self.shot()
            text = self.read(shot)
            together = merge(merged, text) if merged is not None else None
            if together is None:
                merged, since = text, time.monotonic()
                continue
            merged = together
            if UNREADABLE not in "".join(merged) or time.monotonic() - since > BLINK_SECONDS:
                return Screen(merged, shot)
        raise AssertionError("the window's cells did not settle")

    def wait_screen(self, predicate, what):
        return harness.wait_for_screen(self.screen, predicate, what, "the window")

    def cursor(self, seconds=3.0):
        """(row, column, scan lines) of the cursor, from screenshots until it
        blinks; None when no cell blinks in that time."""
        first = self.shot()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            shot = self.shot()
            differing = [i for i in range(len(shot.cells)) if shot.cells[i] != first.cells[i]]
            if len(differing) == 1:
                i = differing[0]
                on, off = shot.cells[i], first.cells[i]
                if on in self.glyphs:
                    on, off = off, on
                return (i // shot.columns + 1, i % shot.columns + 1, cursor_lines(on, off))
            if len(differing) > 1:
                first = shot  # the screen changed meanwhile
        return None

    # --- The program's end ------------------------------------------------------

    def status(self):
        path = os.path.join(self.work, "status.txt")

        def written():
            try:
                with open(path) as f:
                    text = f.read().strip()
                return text or None
            except FileNotFoundError:
                return None
        return int(harness.wait_until(written, "the program's exit status"))

    def ended(self):
        return os.path.exists(os.path.join(self.work, "status.txt"))


def merge(a, b):
    """Two readings of the same screen as one, or None when a cell both of
    them read differs."""
    rows = []
    for row_a, row_b in zip(a, b):
        if row_a == row_b:
            rows.append(row_a)
            continue
        row = []
        for x, y in zip(row_a, row_b):
            if x != y and UNREADABLE not in (x, y):
                return None
            row.append(y if x == UNREADABLE else x)
        rows.append("".join(row))
    return rows


# ----------------------------------------------------------------------------
# The tests

DISPLAY = None
PREFIX = None
CONSOLE_OPENS_AT = None  # the size written for the next window


def set_console(settings):
    """Writes `settings` (a .reg file's text) into the prefix's registry and
    waits until its wineserver has saved them."""
    env = dict(os.environ, WINEPREFIX=PREFIX, WINEDEBUG="-all")
    env.pop("DISPLAY", None)
    path = os.path.join(tempfile.mkdtemp(prefix="varnoka-window-reg-"), "console.reg")
    with open(path, "w") as f:
        f.write(settings)
    # wine-run makes the prefix first when it is missing.
    subprocess.run([os.environ.get("VARNOKA_WINE_RUN") or WINE_RUN, "regedit", "/S", path],
                   env=env, check=True, timeout=120, stdin=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env, timeout=60)
    shutil.rmtree(os.path.dirname(path), ignore_errors=True)


def set_console_size(size):
    """The size (rows, columns) a new console window opens at."""
    global CONSOLE_OPENS_AT
    if size != CONSOLE_OPENS_AT:
        set_console(CONSOLE_SIZE % {"size": size[0] << 16 | size[1]})
        CONSOLE_OPENS_AT = size


def setUpModule():
    global DISPLAY, PREFIX, CONSOLE_OPENS_AT
    path = harness.program()
    if not path.endswith(".exe"):
        raise unittest.SkipTest("%s is not the Windows build" % path)
    harness.require_tool("wine", "wine64")
    harness.require_tool("wineserver", "wine64")
    PREFIX = window_prefix()
    set_console(CONSOLE_SETTINGS)
    CONSOLE_OPENS_AT = (ROWS, COLUMNS)
    DISPLAY = Display()


def tearDownModule():
    if DISPLAY is not None:
        DISPLAY.close()


def offsets(size):
    """(rows above, columns left of) the 80 by 25 screen in a window of
    `size` (rows, columns): half of what is spare, rounded down."""
    return max(size[0] - ROWS, 0) // 2, max(size[1] - COLUMNS, 0) // 2


def shifted(line, left):
    """A screen row's text as the window's row shows it, `left` columns in."""
    return (" " * left + line).rstrip()


class WindowTestCase(unittest.TestCase):
    maxDiff = None

    def window(self, size=(ROWS, COLUMNS)):
        return Window(DISPLAY, PREFIX, size)

    def wait_menu(self, w, prompt_line="", top=0, left=0):
        """The menu, its top row `top` rows down and `left` columns in."""
        return w.wait_screen(lambda s: s.row(5 + top) == shifted(MENU_ROWS[4], left) and
                             s.row(22 + top) == shifted(MENU_PROMPT + prompt_line, left),
                             "the menu")

    def assert_cursor(self, w, row, column, lines):
        self.assertEqual(w.cursor(), (row, column, lines))

    def assert_handed_back(self, w, status):
        """Status `status`, the whole window left blank and black with the
        cursor shown at the top left in the console's own shape."""
        self.assertEqual(w.status(), status)
        s = w.screen()
        rows, columns = w.size
        self.assertEqual([s.row(r) for r in range(1, rows + 1)], [""] * rows, str(s))
        self.assert_cursor(w, 1, 1, CONSOLE_CURSOR)
        # (Below the first row, away from the cursor blinking there.)
        self.assertEqual(set(s.shot.colours(0, CELL_HEIGHT, columns * CELL_WIDTH,
                                            rows * CELL_HEIGHT)), {WINDOW_BLACK})

    def assert_border_black(self, s, size):
        """Every pixel of the window around the 80 by 25 screen is black."""
        top, left = offsets(size)
        width, height = size[1] * CELL_WIDTH, size[0] * CELL_HEIGHT
        x0, y0 = left * CELL_WIDTH, top * CELL_HEIGHT
        x1, y1 = x0 + WINDOW_WIDTH, y0 + WINDOW_HEIGHT
        around = collections.Counter()
        for box in ((0, 0, width, y0), (0, y1, width, height), (0, y0, x0, y1),
                    (x1, y0, width, y1)):
            around.update(s.shot.colours(*box))
        self.assertEqual(set(around), {WINDOW_BLACK})
        self.assertEqual(sum(around.values()), width * height - WINDOW_WIDTH * WINDOW_HEIGHT)


class Drawing(WindowTestCase):
    def test_the_menu_cell_by_cell_in_the_windows_light_grey_on_blue(self):
        with self.window() as w:
            s = self.wait_menu(w)
            for r, line in enumerate(MENU_ROWS, 1):
                self.assertEqual(s.row(r), line, "row %d\n%s" % (r, s))
            self.assertTrue(s.readable(), str(s))
            # Every cell matched a glyph cmd drew in attribute 0x17; the
            # colours themselves, exactly: should Wine's window learn to
            # take the program's colour table, the PC's blue (0, 0, 170)
            # and light grey (170, 170, 170) show here instead.
            colours = s.shot.colours(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT)
            (background, _), (ink, _) = colours.most_common(2)
            self.assertEqual(background, WINDOW_BLUE)
            self.assertEqual(ink, WINDOW_LIGHT_GREY)
            self.assert_cursor(w, 22, 30, UNDERLINE)

    def test_typed_glyphs_the_key_labels_and_the_insert_cursor(self):
        with self.window() as w:
            self.wait_menu(w)
            w.type(GLYPHS)
            s = self.wait_menu(w, GLYPHS)
            self.assert_cursor(w, 22, 30 + len(GLYPHS), UNDERLINE)
            w.keys("ctrl+t")
            s = w.wait_screen(lambda s: s.row(25) == KEY_LABELS, "the key labels")
            self.assertEqual(s.row(22), MENU_PROMPT + GLYPHS)
            w.keys("Home", "Insert")
            self.assert_cursor(w, 22, 30, LOWER_HALF)
            w.keys("ctrl+t")
            w.wait_screen(lambda s: s.row(25) == "", "row 25 blank again")


class Keys(WindowTestCase):
    def test_home_esc_a_page_and_q(self):
        with self.window() as w:
            self.wait_menu(w)
            w.type("abc")
            self.wait_menu(w, "abc")
            w.keys("Home")
            w.type("x")
            self.wait_menu(w, "xbc")
            self.assert_cursor(w, 22, 31, UNDERLINE)
            w.keys("Escape")
            self.wait_menu(w)
            self.assert_cursor(w, 22, 30, UNDERLINE)
            w.type("h")
            w.keys("Return")
            s = w.wait_screen(lambda s: s.row(15) == CONTINUE_PROMPT, "the first page of H")
            self.assertEqual(
                s.row(4), " " * 9 + "Interest on bonds is compounded several ways depending on")
            self.assertTrue(s.readable(), str(s))
            w.keys("Return")
            w.wait_screen(lambda s: s.row(23) == CONTINUE_PROMPT, "the second page of H")
            w.keys("Return", "Return")
            self.wait_menu(w)
            w.type("q")
            w.keys("Return")
            self.assert_handed_back(w, 0)

    def test_ctrl_break_is_one_break(self):
        # Wine's window sends Ctrl-Break as its key event alone, with no
        # CTRL_BREAK_EVENT: the key is the break, once.
        with self.window() as w:
            self.wait_menu(w)
            w.type("abc")
            self.wait_menu(w, "abc")
            w.keys("ctrl+Break")
            s = w.wait_screen(lambda s: s.row(23) == "Hit any key to return to system",
                              "the break's lines")
            self.assertEqual(s.row(22), MENU_PROMPT + "abc*Break*")
            # A second break for the same press would have been taken for
            # the key that ends the program.
            self.assertFalse(w.ended(), "the program ended without a key after the break")
            # The break drops what is typed before its short pause is over:
            # a key may need pressing again.
            harness.wait_until(lambda: w.ended() or w.type("x"), "the program to end")
            self.assertEqual(w.status(), 0)


class Size(WindowTestCase):
    def test_resized_larger_centred_narrower_the_request_and_the_keys_wait(self):
        with self.window() as w:
            self.wait_menu(w)
            # Grown, the buffer grows with the window: centred in it, the
            # screen drawn again whole and black around it.
            w.resize(30, 120)
            top, left = offsets(w.size)
            s = self.wait_menu(w, "", top, left)
            self.assertTrue(s.readable(), str(s))
            self.assert_border_black(s, w.size)
            self.assert_cursor(w, 22 + top, 30 + left, UNDERLINE)
            # Narrower than 80: the request, naming the rows the menu uses
            # (5 to 22), in the console's own colours.
            w.resize(20, 50)
            s = w.wait_screen(lambda s: s.row(1) == "Please make the terminal at least 80x18.",
                              "the request for 80 columns")
            self.assertEqual(s.text[1:], [" " * 50] * 19, str(s))
            self.assertNotIn(WINDOW_BLUE, s.shot.colours(0, 0, 50 * CELL_WIDTH, 20 * CELL_HEIGHT))
            w.type("h")
            # Measured: a window smaller than its buffer has scroll bars,
            # and as long as the buffer stays larger Wine gives the console
            # 3 columns and 2 rows fewer than the window shows; at 86x28
            # the program is told 83x26, and centres the screen there.
            w.resize(28, 86)
            w.size = (26, 83)  # the cells read: the console's, not the scroll bars
            top, left = offsets(w.size)
            s = self.wait_menu(w, "h", top, left)
            self.assertTrue(s.readable(), str(s))
            self.assert_cursor(w, 22 + top, 31 + left, UNDERLINE)
            w.keys("Return")
            w.wait_screen(lambda s: s.row(15 + top) == shifted(CONTINUE_PROMPT, left),
                          "the first page of H")

    def test_120x30_the_screen_centred_with_black_around_it_a_topic_and_q(self):
        size = (30, 120)
        top, left = offsets(size)
        with self.window(size) as w:
            s = self.wait_menu(w, "", top, left)
            expected = [""] * top + [shifted(line, left) for line in MENU_ROWS] + \
                [""] * (size[0] - ROWS - top)
            self.assertEqual([s.row(r) for r in range(1, size[0] + 1)], expected, str(s))
            self.assertTrue(s.readable(), str(s))
            self.assert_border_black(s, size)
            screen = s.shot.colours(left * CELL_WIDTH, top * CELL_HEIGHT,
                                    left * CELL_WIDTH + WINDOW_WIDTH,
                                    top * CELL_HEIGHT + WINDOW_HEIGHT)
            self.assertEqual([colour for colour, _ in screen.most_common(2)],
                             [WINDOW_BLUE, WINDOW_LIGHT_GREY])
            self.assert_cursor(w, 22 + top, 30 + left, UNDERLINE)
            w.type("h")
            w.keys("Return")
            s = w.wait_screen(lambda s: s.row(15 + top) == shifted(CONTINUE_PROMPT, left),
                              "the first page of H")
            self.assertEqual(s.row(4 + top), shifted(
                " " * 9 + "Interest on bonds is compounded several ways depending on", left))
            self.assert_border_black(s, size)
            self.assert_cursor(w, 15 + top, len(CONTINUE_PROMPT) + 1 + left, UNDERLINE)
            w.keys("Return", "Return", "Return")
            self.wait_menu(w, "", top, left)
            w.type("q")
            w.keys("Return")
            self.assert_handed_back(w, 0)

    def test_80x24_the_whole_menu_a_band_that_follows_the_labels_and_a_topic(self):
        with self.window((24, COLUMNS)) as w:
            s = self.wait_menu(w)
            self.assertEqual([s.row(r) for r in range(1, 25)], MENU_ROWS[:24], str(s))
            self.assertTrue(s.readable(), str(s))
            self.assert_cursor(w, 22, 30, UNDERLINE)
            # The key labels take row 25: the band moves down by one row,
            # and stays there when they go.
            w.keys("ctrl+t")
            s = w.wait_screen(lambda s: s.row(24) == KEY_LABELS, "the key labels on row 24")
            self.assertEqual([s.row(r) for r in range(1, 24)], MENU_ROWS[1:24], str(s))
            self.assert_cursor(w, 21, 30, UNDERLINE)
            w.keys("ctrl+t")
            s = w.wait_screen(lambda s: s.row(24) == "", "the key labels gone")
            self.assertEqual([s.row(r) for r in range(1, 25)], MENU_ROWS[1:25], str(s))
            self.assert_cursor(w, 21, 30, UNDERLINE)
            # N's first page uses rows 1 to 24: the band moves back up.
            w.type("n")
            w.keys("Return")
            s = w.wait_screen(lambda s: s.row(24) == CONTINUE_PROMPT and
                              s.row(1) == " " * 9 + "NOTES, HINTS & MISC.:", "N's first page")
            self.assertEqual(s.row(22), " " * 9 + "rate 1 / 2 of its face value.")
            self.assertTrue(s.readable(), str(s))
            self.assert_cursor(w, 24, len(CONTINUE_PROMPT) + 1, UNDERLINE)
            w.keys("Return")
            w.wait_screen(lambda s: s.row(2) == " " * 9 + "SUPPORT POLICY", "N's second page")
            w.keys("Return")
            w.wait_screen(lambda s: s.row(3).startswith(" " * 9 + "Do you want more"),
                          "N's third page")
            w.keys("Return")
            self.wait_menu(w)
            w.type("q")
            w.keys("Return")
            self.assert_handed_back(w, 0)

    def test_80x24_the_break_on_ns_first_page_ends_at_the_next_key(self):
        # N's first page uses rows 1 to 24 and the break's last line is row
        # 25: the program is ending, so the band holds the break's lines and
        # the rows above them rather than asking for a larger window.
        with self.window((24, COLUMNS)) as w:
            self.wait_menu(w)
            w.type("n")
            w.keys("Return")
            s = w.wait_screen(lambda s: s.row(24) == CONTINUE_PROMPT, "N's first page")
            page = [s.row(r) for r in range(1, 25)]
            w.keys("ctrl+Break")
            s = w.wait_screen(lambda s: s.row(24) == "Hit any key to return to system",
                              "the break's lines at the bottom")
            self.assertEqual([s.row(r) for r in range(1, 24)],
                             page[1:23] + [CONTINUE_PROMPT + "*Break*"], str(s))
            self.assertTrue(s.readable(), str(s))
            self.assertFalse(w.ended(), "the program ended without a key after the break")
            harness.wait_until(lambda: w.ended() or w.type("x"), "the program to end")
            self.assertEqual(w.status(), 0)


class Closing(WindowTestCase):
    def test_closing_the_window_mid_page_ends_the_program(self):
        with self.window() as w:
            self.wait_menu(w)
            w.type("h")
            w.keys("Return")
            w.wait_screen(lambda s: s.row(15) == CONTINUE_PROMPT, "the first page of H")
            self.assertTrue(w.program_running())
            w.keys("alt+F4")
            harness.wait_until(lambda: not w.program_running(), "the program to end")
            harness.wait_until(lambda: not w.window_shown(), "the window to go")


if __name__ == "__main__":
    harness.main()
