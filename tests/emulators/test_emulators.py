#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""varnoka-help in real terminal emulators under Xvfb.

    test_emulators.py PROGRAM EMULATOR [unittest options]

EMULATOR is one of the names in EMULATORS. The emulator runs under Xvfb with
openbox, 80 by 25, with an empty HOME (its defaults, not a user's settings),
and runs the program from a shell script that waits for the emulator to
settle (settle.py), then records `stty -a` before and after, the exit
status, and what the terminal sends for a few keys before and after
(probe.py). Keys are real key events (xdotool), turned into bytes
by the emulator itself. The screen is read as a person sees it: from
screenshots, cell by cell.

What is checked:
- every row of the line editor's key table, by its effect: a line typed with
  the editing keys must select the topic it spells (its first page looks
  exactly like the page reached by typing the letter alone), and keys that
  beep or do nothing must leave the line alone; the beeps themselves are
  left to the unit tests (no emulator under Xvfb shows its bell);
- Ins changes the cursor's shape;
- the menu's colours are the PC's light grey on blue where the emulator has
  direct colour (COLORTERM truecolor or 24bit);
- rows that scroll in (a page longer than the text area, "Redo from start"
  on row 24, a 255-character line at the menu) have the page's background;
- windows of other sizes (WINDOW_SIZES: xterm and xfce4-terminal at the
  80 by 24 they open at, xterm at 120 by 40): the menu and a page whole, in
  a larger window centred with black around, and after Q the window black
  with the cursor at its first cell (VARNOKA_SHOTS=DIR keeps the
  screenshots there);
- after Q and after the break: status 0, `stty -a` as before, and the same
  bytes for the probe's keys and the same answer to the cursor-style request
  as before the program ran (keypad, cursor-key and meta modes, cursor
  style).

Keys an emulator keeps for itself by default are not sent to it; the test
prints which.

The emulators marked measured (the later entries of EMULATORS, GNU screen
and tmux inside xterm and xfce4-terminal among them) are measured first,
and what they cannot do is left out of their checks once the measure has
shown it: paint.py's screen gives the colours the menu must show and
whether the emulator shows cursor shapes at all; each key it keeps is
pressed in a window of its own, where it must send the program nothing;
the probe before the program shows whether a cursor style is reported and
whether Alt sends ESC. They are also held to: every cell of every screen
in the page's background (GNU screen erases in its own colours), nothing
in the menu's blank cells, and, inside a multiplexer, nothing of a control
string reaching the terminal around it while the program runs
(multiplexer.py records what reaches it); an emulator that prints an
unanswered request's payload, nothing of one left in its scrollback.
"""

import collections
import copy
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
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
import harness  # noqa: E402

import first_run  # noqa: E402
import fit  # noqa: E402
import paint  # noqa: E402
import weston_foot  # noqa: E402

PROBE = os.path.join(HERE, "probe.py")
SETTLE = os.path.join(HERE, "settle.py")
PAINT = os.path.join(HERE, "paint.py")
FIT = os.path.join(HERE, "fit.py")
MULTIPLEXER = os.path.join(HERE, "multiplexer.py")
WESTON_FOOT = os.path.join(HERE, "weston_foot.py")
WAIT_SECONDS = 20
KEY_DELAY_MS = 25  # between key events


class Emulator:
    def __init__(self, package, command, kept=(), env=None, settle=0.0, measured=False,
                 cursor_shapes=True, style_answer=None, cases_left_out=(), key_map=None,
                 tools=(), fit=False, prepare=None, multiplexer=None,
                 prints_control_strings=False, shows_unanswered_request=False,
                 alt_escapes=True):
        self.package = package  # the Debian package
        self.command = command  # the command line, given the script to run
        self.kept = set(kept)  # xdotool key names the emulator keeps for itself
        self.env = env or {}
        self.settle = settle  # seconds its window needs before it shows only the cells
        # What the test measures of it first, and what the measures decide:
        # its colours and cursor shapes from paint.py's screen (the menu's
        # colours must be those; cursor_shapes False: Ins changes nothing it
        # can show, and the test says so), each kept key in a window of its
        # own (it must send the program nothing), the answer to the
        # cursor-style request from the probe (style_answer: whether one
        # with a style comes).
        self.measured = measured
        self.cursor_shapes = cursor_shapes
        self.style_answer = style_answer
        # Key-table cases whose effect needs a kept key; left out.
        self.cases_left_out = set(cases_left_out)
        # Keys typed another way here: a multiplexer's prefix key, pressed
        # twice for the key itself.
        self.key_map = key_map or {}
        self.tools = tools  # other programs it needs: (name, Debian package)
        self.fit = fit  # no option for its size: its window is resized to 80 by 25 (fit.py)
        self.prepare = prepare  # what a person does first in a fresh one, given the Run
        self.multiplexer = multiplexer  # "screen" or "tmux", inside the emulator
        # GNU screen writes a control string's payload onto the terminal
        # around it; the probe's own request shows it in outer.log.
        self.prints_control_strings = prints_control_strings
        # It prints the payload of a control string it does not answer; the
        # probe's own request shows it on the screen.
        self.shows_unanswered_request = shows_unanswered_request
        # Alt with a character key sends ESC and the key before the program
        # runs. False: the probe before the program gets something else for
        # Alt-X; inside a multiplexer, where the program cannot ask the
        # terminal around it for ESC, the cases with Alt and a character are
        # then left out.
        self.alt_escapes = alt_escapes


EMULATORS = {
    "xterm": Emulator("xterm", lambda s: ["xterm", "-geometry", "80x25", "-e", "sh", s]),
    "urxvt": Emulator("rxvt-unicode", lambda s: ["urxvt", "-geometry", "80x25", "-e", "sh", s]),
    # st has no Ctrl-Home of its own: it sends what Home sends, in either
    # cursor-key mode, so the key cannot be told from Home.
    "st": Emulator("stterm", lambda s: ["st", "-g", "80x25", "-e", "sh", s],
                   kept={"ctrl+Home"}),
    "kitty": Emulator(
        "kitty",
        lambda s: ["kitty", "--config", "NONE", "-o", "initial_window_width=80c", "-o",
                   "initial_window_height=25c", "-o", "remember_window_size=no", "sh", s],
        kept={"ctrl+shift+F2"}, env={"LIBGL_ALWAYS_SOFTWARE": "1"}),
    "xfce4-terminal": Emulator(
        "xfce4-terminal",
        lambda s: ["xfce4-terminal", "--disable-server", "--geometry", "80x25", "-x", "sh", s],
        kept={"F1", "F10", "F11", "shift+F10", "alt+a", "shift+Home", "shift+End"}),
    "alacritty": Emulator(
        "alacritty",
        lambda s: ["alacritty", "-o", "window.dimensions.columns=80", "-o",
                   "window.dimensions.lines=25", "-e", "sh", s],
        kept={"shift+Home", "shift+End"}, env={"LIBGL_ALWAYS_SOFTWARE": "1"}),
    "konsole": Emulator(
        "konsole",
        lambda s: ["konsole", "--nofork", "--separate", "-p", "TerminalColumns=80", "-p",
                   "TerminalRows=25", "-e", "sh", s],
        # konsole shows the new size over the cells for a while after the
        # window has taken its size.
        kept={"F11", "shift+F1", "shift+Left", "ctrl+shift+F2"}, settle=2.5),
    # The emulators below are measured first (see Emulator). PuTTY sends
    # nothing at all for Ctrl-End (nor for Ctrl-Home, Ctrl-PgUp and
    # Ctrl-PgDn, whose cases need no effect), draws no cursor shapes, and
    # prints the payload of the cursor-style request, which it does not
    # answer.
    "pterm": Emulator(
        "pterm", lambda s: ["pterm", "-geometry", "80x25", "-e", "sh", s], measured=True,
        kept={"ctrl+End"}, cases_left_out={"Ctrl-End"}, cursor_shapes=False,
        style_answer=False, shows_unanswered_request=True),
    # Eterm's default background picture is not the cells' colours: -P "".
    # No cursor shapes; the cursor-style request unanswered, its payload
    # printed.
    "eterm": Emulator(
        "eterm", lambda s: ["Eterm", "-P", "", "-g", "80x25", "-e", "sh", s], measured=True,
        cursor_shapes=False, style_answer=False, shows_unanswered_request=True),
    # mlterm sets no COLORTERM; with the truecolor a user may export, it
    # has direct colour, and ignores an SGR of more than ten parameters.
    # Shift-F1 splits its window. Its Alt sets the eighth bit unless a
    # program asks for ESC (DECSET 1036, which mlterm honours).
    "mlterm": Emulator(
        "mlterm", lambda s: ["mlterm", "-g", "80x25", "-e", "sh", s], measured=True,
        env={"COLORTERM": "truecolor"}, kept={"shift+F1"},
        style_answer=True, alt_escapes=False),
    # qterminal has no option for its size; F11 is its full screen. It
    # answers no cursor-style request, and prints the request's payload.
    "qterminal": Emulator(
        "qterminal", lambda s: ["qterminal", "-e", "sh " + s], measured=True, fit=True,
        kept={"F11"}, style_answer=False, shows_unanswered_request=True),
    # terminology: a first-run dialog and its own focus (first_run.py);
    # F11 is its full screen. It draws the block cursor as an outline on
    # the cell's edges, which the test counts. No cursor-style answer.
    "terminology": Emulator(
        "terminology", lambda s: ["terminology", "-g=80x25", "-e", "sh", s], measured=True,
        prepare=lambda run: first_run.dismiss_scale_dialog(run, harness.wait_until),
        kept={"F11"}, style_answer=False),
    # zutty draws with OpenGL, no cursor shapes; it answers the
    # cursor-style request as one it does not know (DCS 0 $ r).
    "zutty": Emulator(
        "zutty", lambda s: ["zutty", "-geometry", "80x25", "-e", "sh", s], measured=True,
        env={"LIBGL_ALWAYS_SOFTWARE": "1"}, cursor_shapes=False, style_answer=False),
    # foot is a Wayland terminal: inside weston's X11 backend (weston_foot.py).
    "foot": Emulator(
        "foot", lambda s: [sys.executable, WESTON_FOOT, s], measured=True,
        tools=[("weston", "weston")], prepare=weston_foot.pointer_away, style_answer=True),
    # GNU screen with its defaults (but maptimeout, multiplexer.py) in
    # xterm (TERM=screen, 16 colours), and in xfce4-terminal, whose
    # COLORTERM=truecolor reaches the program (TERM=screen.xterm-256color):
    # the whole screen written, blanks included, since screen erases in its
    # own default colours; screen passes the cursor shapes on but answers no
    # cursor-style request; its Ctrl-A is typed Ctrl-A a. xterm's Alt, by
    # default, sends the character with its eighth bit set (UTF-8 "ø" for
    # Alt-X), and the program cannot ask xterm for ESC instead
    # (metaSendsEscape) through the multiplexer.
    "screen-xterm": Emulator(
        "xterm", lambda s: ["xterm", "-geometry", "80x25", "-e", sys.executable, MULTIPLEXER,
                            "screen", s],
        measured=True, multiplexer="screen",
        tools=[("screen", "screen"), ("script", "bsdutils")],
        key_map={"ctrl+a": ["ctrl+a", "a"]}, style_answer=False,
        prints_control_strings=True, alt_escapes=False),
    "screen-xfce4-terminal": Emulator(
        "xfce4-terminal",
        lambda s: ["xfce4-terminal", "--disable-server", "--geometry", "80x25", "-x",
                   sys.executable, MULTIPLEXER, "screen", s],
        # xfce4-terminal's own, as above.
        kept={"F1", "F10", "F11", "shift+F10", "alt+a", "shift+Home", "shift+End"},
        measured=True, multiplexer="screen",
        tools=[("screen", "screen"), ("script", "bsdutils")],
        key_map={"ctrl+a": ["ctrl+a", "a"]}, style_answer=False,
        prints_control_strings=True),
    # tmux (escape-time 10 and no status line, multiplexer.py) in xterm:
    # its Ctrl-B is typed Ctrl-B Ctrl-B; no answer to the cursor-style
    # request; xterm's Alt as in screen-xterm.
    "tmux-xterm": Emulator(
        "xterm", lambda s: ["xterm", "-geometry", "80x25", "-e", sys.executable, MULTIPLEXER,
                            "tmux", s],
        measured=True, multiplexer="tmux",
        tools=[("tmux", "tmux"), ("script", "bsdutils")],
        key_map={"ctrl+b": ["ctrl+b", "ctrl+b"]}, style_answer=False, alt_escapes=False),
}

EMULATOR = None  # the Emulator under test, from the command line
EMULATOR_NAME = None  # its name in EMULATORS

MENU_ROWS = harness.MENU_ROWS
# Rows of topic H's first page, by row: the first ones and those from its
# prompt down.
H1_ROWS = {
    1: "", 2: "", 3: "",
    4: " " * 9 + "Interest on bonds is compounded several ways depending on",
    5: " " * 9 + "the age of the bond and when it was issued.",
    6: "",
    15: harness.CONTINUE_PROMPT,
    **{r: "" for r in range(16, 25)},
}

# Windows of other sizes, for the emulators people meet first: (what, the
# command line given the script, columns, rows). xterm and xfce4-terminal
# open at 80 by 24 when given no size.
WINDOW_SIZES = {
    "xterm": [
        ("its default size", lambda s: ["xterm", "-e", "sh", s], 80, 24),
        ("120x40", lambda s: ["xterm", "-geometry", "120x40", "-e", "sh", s], 120, 40),
    ],
    "xfce4-terminal": [
        ("its default size", lambda s: ["xfce4-terminal", "--disable-server", "-x", "sh", s],
         80, 24),
    ],
}

# In the script: waits for the test's file %s, a minute at most.
WAIT_FOR = 'n=0; while [ ! -e %s ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done'
# Printed around the program inside a multiplexer, to find its part of
# outer.log.
PROGRAM_STARTS, PROGRAM_ENDED = "varnoka-starts", "varnoka-ended"

PC_BLUE = (0, 0, 170)
PC_LIGHT_GREY = (170, 170, 170)
COLOUR_TOLERANCE = 6

PROMPT_COLUMN = 30  # where the menu's answer starts, on row 22
PROMPT_ROW = 22

# The probe for a kept key gives up after this (the key may have taken the
# keyboard to another pane or tab: z never comes).
KEPT_PROBE_SECONDS = 3


# ----------------------------------------------------------------------------
# Screenshots read as cells

class Shot:
    """One screenshot of the emulator's window, with the 80 by 25 cells found
    as the rectangle of the screen's background colour."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data
        self.background = None
        self.box = None

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.data[i:i + 3]

    def find_cells(self):
        """Takes the most common colour as the background and its bounding
        box as the cells; False unless it is a blue (the menu or a page)."""
        counts = collections.Counter(
            self.data[i:i + 3] for i in range(0, len(self.data), 3 * 7))
        colour, _ = counts.most_common(1)[0]
        r, g, b = colour
        if not (b > r + 30 and b > g + 20):
            return False
        self.background = colour
        self.box = self.box_of(colour)
        return True

    def box_of(self, colour):
        """The bounding box (left, top, right, bottom) of the pixels of
        colour, right and bottom past its last pixel."""
        left, right, top, bottom = self.width, -1, self.height, -1
        stride = self.width * 3
        for y in range(self.height):
            row = self.data[y * stride:(y + 1) * stride]
            first = _find_pixel(row, colour)
            if first < 0:
                continue
            left, right = min(left, first), max(right, _rfind_pixel(row, colour))
            top, bottom = min(top, y), max(bottom, y)
        return (left, top, right + 1, bottom + 1)

    rows = 25  # the screen's rows the box holds

    def cell_size(self):
        left, top, right, bottom = self.box
        return (right - left) / 80.0, (bottom - top) / float(self.rows)

    def cell_pixels(self, row, column):
        """The pixels of cell (row, column), both counted from 1, without
        its outermost pixel on each side (the cell size is a fraction)."""
        cw, ch = self.cell_size()
        left, top = self.box[0], self.box[1]
        x0, x1 = int(left + (column - 1) * cw) + 1, int(left + column * cw) - 1
        y0, y1 = int(top + (row - 1) * ch) + 1, int(top + row * ch) - 1
        for y in range(y0, y1):
            i = (y * self.width + x0) * 3
            row_bytes = self.data[i:i + (x1 - x0) * 3]
            for j in range(0, len(row_bytes), 3):
                yield row_bytes[j:j + 3]

    def ink(self, row, column):
        return sum(1 for p in self.cell_pixels(row, column) if p != self.background)

    def cursor_ink(self, row, column):
        """The pixels of cell (row, column) not in the background, its edges
        included (terminology draws its block cursor as an outline there);
        for a cell whose neighbours are blank."""
        cw, ch = self.cell_size()
        left, top = self.box[0], self.box[1]
        x0, x1 = int(left + (column - 1) * cw), int(left + column * cw)
        y0, y1 = int(top + (row - 1) * ch), int(top + row * ch)
        return sum(1 for y in range(y0, y1) for x in range(x0, x1)
                   if self.pixel(x, y) != self.background)

    def cells_without_background(self, skip=()):
        """The cells, (row, column), none of whose pixels is the
        background: painted in another colour (or by a glyph that fills
        them, which the program's screens have none of)."""
        return [(r, c) for r in range(1, 26) for c in range(1, 81)
                if (r, c) not in skip and
                all(p != self.background for p in self.cell_pixels(r, c))]

    def cell_bytes(self, row, column):
        cw, ch = self.cell_size()
        left, top = self.box[0], self.box[1]
        x0, x1 = int(left + (column - 1) * cw) + 1, int(left + column * cw) - 1
        y0, y1 = int(top + (row - 1) * ch) + 1, int(top + row * ch) - 1
        stride = self.width * 3
        return b"".join(self.data[y * stride + x0 * 3:y * stride + x1 * 3]
                        for y in range(y0, y1))

    def signature(self):
        """Each cell's pixels, to compare screens cell by cell."""
        return [[hash(self.cell_bytes(r, c)) for c in range(1, 81)] for r in range(1, 26)]

    def row_colours(self, row):
        """The colours of a row's pixels, the most common first."""
        return collections.Counter(
            p for c in range(1, 81, 3) for p in self.cell_pixels(row, c)).most_common()

    def full_ink_colour(self, rows):
        """The text's colour in these rows where glyphs are smoothed into the
        background: the most common of the colours farthest from it."""
        counts = collections.Counter()
        for r in rows:
            for colour, n in self.row_colours(r):
                if colour != self.background:
                    counts[colour] += n
        if not counts:
            return None

        def distance(colour):
            return sum(abs(x - y) for x, y in zip(colour, self.background))
        farthest = max(distance(c) for c in counts)
        return max((c for c in counts if distance(c) >= farthest - 3 * COLOUR_TOLERANCE),
                   key=lambda c: counts[c])

    def text_colour(self):
        counts = collections.Counter()
        for r in range(1, 26):
            for colour, n in self.row_colours(r):
                if colour != self.background:
                    counts[colour] += n
        return counts.most_common(1)[0][0] if counts else None


def _find_pixel(row, colour):
    at = row.find(colour)
    while at >= 0 and at % 3:
        at = row.find(colour, at + 1)
    return at // 3 if at >= 0 else -1


def _rfind_pixel(row, colour):
    at = row.rfind(colour)
    while at >= 0 and at % 3:
        at = row.rfind(colour, 0, at + 2)
    return at // 3 if at >= 0 else -1


def cells_differing(a, b):
    return sum(1 for r in range(25) for c in range(80) if a[r][c] != b[r][c])


def near(colour, target):
    return all(abs(x - y) <= COLOUR_TOLERANCE for x, y in zip(colour, target))


# ----------------------------------------------------------------------------
# The X server and one emulator running the program

class Display:
    """Xvfb and openbox, in a process group of their own."""

    def __init__(self):
        harness.require_tool("Xvfb")
        harness.require_tool("openbox")
        harness.require_tool("xdotool")
        harness.require_tool("import", "imagemagick")
        self.xvfb = self.openbox = None
        # What the two say goes here, for a failure's message.
        self.logs = tempfile.mkdtemp(prefix="varnoka-display-")
        try:
            self.start()
        except BaseException:
            self.close()
            raise

    def start(self):
        # -noreset: an X server resets when its last client leaves, and a
        # client that connects meanwhile can be turned away. The first clients
        # here are the xdotool calls below, each leaving before the next
        # comes; under load one left before openbox had connected, and
        # openbox ended with "Failed to open the display".
        read_end, write_end = os.pipe()
        with open(os.path.join(self.logs, "Xvfb"), "w") as log:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                 "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,), stdout=log,
                stderr=log, start_new_session=True)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise AssertionError("Xvfb did not start" + self.said())
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        with open(os.path.join(self.logs, "openbox"), "w") as log:
            self.openbox = subprocess.Popen(["openbox"], env=self.env, stdout=log, stderr=log,
                                            start_new_session=True)

        # A window mapped before openbox has taken over the screen stays
        # unmanaged, never focused: wait until it has published its desktops.
        def managed():
            if self.openbox.poll() is not None:
                return "ended"
            return subprocess.run(["xdotool", "get_num_desktops"], env=self.env,
                                  capture_output=True).returncode == 0 and "managed"
        try:
            state = harness.wait_until(managed, "the window manager", WAIT_SECONDS)
        except AssertionError as e:
            raise AssertionError("%s on display %s%s" % (e, self.name, self.said())) from None
        if state == "ended":
            raise AssertionError("openbox ended (status %d) on display %s%s" %
                                 (self.openbox.returncode, self.name, self.said()))

    def said(self):
        """What Xvfb and openbox wrote, and whether Xvfb still runs."""
        text = ""
        if self.xvfb is not None and self.xvfb.poll() is not None:
            text += "\nXvfb ended with status %d" % self.xvfb.returncode
        for name in ("Xvfb", "openbox"):
            try:
                with open(os.path.join(self.logs, name), errors="replace") as f:
                    said = f.read().strip()
            except FileNotFoundError:
                continue
            if said:
                text += "\n%s said:\n%s" % (name, said)
        return text

    def close(self):
        for p in (self.openbox, self.xvfb):
            if p is None:
                continue
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            p.wait()
        shutil.rmtree(self.logs, ignore_errors=True)


class ScriptFolder:
    """The folder (self.work) where a run's shell script leaves its files:
    each a sign of how far it got, or what it recorded. A script that
    failed to settle says so in settle.log."""

    def path(self, name):
        return os.path.join(self.work, name)

    def touch(self, name):
        open(self.path(name), "w").close()

    def read(self, name):
        with open(self.path(name)) as f:
            return f.read()

    def failure(self):
        """What went wrong beside the script, or None."""
        return None

    def wait_file(self, name, what=None):
        def there():
            failed = self.failure()
            if failed:
                raise AssertionError(failed)
            if os.path.exists(self.path("settle.log")) and self.read("settle.log"):
                raise AssertionError(self.read("settle.log"))
            return os.path.exists(self.path(name))
        harness.wait_until(there, what or name, WAIT_SECONDS)


class Run(ScriptFolder):
    """One emulator window running the program from a shell script."""

    def __init__(self, display, emulator, body=None):
        """body: the script's lines after its first, by default the
        program's run between the probes."""
        self.display = display
        self.emulator = emulator
        self.work = tempfile.mkdtemp(prefix="varnoka-emulator-")
        home = os.path.join(self.work, "home")
        os.mkdir(home)
        script = os.path.join(self.work, "run.sh")
        with open(script, "w") as f:
            f.write('cd "%s"\n' % self.work)
            f.write("".join(line + "\n" for line in body or self.program_lines()))
        env = dict(display.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_RUNTIME_DIR=self.work, LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   DBUS_SESSION_BUS_ADDRESS="disabled:", NO_AT_BRIDGE="1")
        for name in ("COLORTERM", "TERM", "WINDOWID", "VTE_VERSION", "KITTY_WINDOW_ID"):
            env.pop(name, None)
        env.update(emulator.env)
        self.log = open(os.path.join(self.work, "emulator.log"), "w")
        self.process = subprocess.Popen(emulator.command(script), env=env, cwd=self.work,
                                        stdout=self.log, stderr=self.log,
                                        start_new_session=True)
        self.window = None

    def program_lines(self):
        emulator = self.emulator
        python = '"%s" ' % sys.executable
        lines = []
        if emulator.fit:
            lines.append(python + '"%s" fit' % FIT)
        lines.append('printf "%s\\n%s\\n" "$TERM" "$COLORTERM" > terminal')
        if emulator.measured:
            lines.append(python + '"%s" paint' % PAINT)
        # The emulator has set up its pseudo-terminal once it answers; then
        # the test says go, with the window focused.
        lines.append(python + '"%s" 2> settle.log || exec sleep 60' % SETTLE)
        lines.append("stty -a > stty-before")
        lines.append(python + '"%s" probe-before' % PROBE)
        if emulator.shows_unanswered_request:
            # Once the test has seen what the probe's request left, the
            # screen and the scrollback are cleared for the program's run.
            lines.append(WAIT_FOR % "seen")
            lines.append(r"printf '\033[H\033[2J\033[3J'")
        if emulator.multiplexer:
            lines.append("echo %s" % PROGRAM_STARTS)  # in outer.log
        lines.append('"%s"\necho $? > status' % harness.program())
        if emulator.multiplexer:
            lines.append("echo %s" % PROGRAM_ENDED)
        lines.append("stty -a > stty-after")
        if emulator.shows_unanswered_request:
            lines.append(WAIT_FOR % "looked")
        lines.append(python + '"%s" probe-after' % PROBE)
        lines.append("touch finished\nsleep 60")
        return lines


    def go(self):
        """Lets the script go on from settle.py."""
        open(self.path("go"), "w").close()

    def close(self):
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        self.log.close()
        shutil.rmtree(self.work, ignore_errors=True)

    # --- keys ---------------------------------------------------------------

    def keys(self, *names):
        """Sends the keys named, in order; an Until among them waits for its
        screen before the keys after it go. A lone Esc must be followed by
        one: the program takes an Esc with bytes that come within its short
        wait after it as one key, so the next key may go only once the
        screen shows what the Esc did."""
        pending = []

        def send():
            if pending:
                subprocess.run(["xdotool", "key", "--delay", str(KEY_DELAY_MS)] + pending,
                               env=self.display.env, check=True)
                del pending[:]

        for at, name in enumerate(names):
            if isinstance(name, Until):
                send()
                self.screen(name.what, name.accept)
                continue
            if name == "Escape" and not (at + 1 < len(names) and
                                         isinstance(names[at + 1], Until)):
                raise AssertionError("Escape without an Until after it: %r" % (names,))
            if name not in self.emulator.kept:
                pending.extend(self.emulator.key_map.get(name, [name]))
        send()

    def focus(self):
        """Waits until the emulator's window has the keyboard."""
        def active():
            found = subprocess.run(["xdotool", "getactivewindow"], env=self.display.env,
                                   capture_output=True, text=True)
            if found.returncode == 0 and found.stdout.strip():
                return found.stdout.strip()
            # The first window of a fresh display can come up before the
            # window manager is ready to hand it the focus: ask for it.
            mapped = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                     str(self.process.pid)], env=self.display.env,
                                    capture_output=True, text=True)
            for window in mapped.stdout.split():
                subprocess.run(["xdotool", "windowactivate", window], env=self.display.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return None
        self.window = harness.wait_until(active, "the emulator's window", WAIT_SECONDS)
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], env=self.display.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.2)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "4", text], env=self.display.env,
                       check=True)

    # --- the screen ----------------------------------------------------------

    def shot(self):
        if self.window is None:
            found = subprocess.run(["xdotool", "getactivewindow"], env=self.display.env,
                                   capture_output=True, text=True)
            if found.returncode == 0 and found.stdout.strip():
                self.window = found.stdout.strip()
        taken = subprocess.run(["import", "-window", self.window or "root", "-depth", "8", "ppm:-"],
                               env=self.display.env, capture_output=True)
        if taken.returncode != 0:
            self.window = None
            return None
        return parse_ppm(taken.stdout)

    def screen(self, what, accept=lambda s: True):
        """The next screenshot that shows the cells and satisfies accept,
        once two in a row agree (within the cursor's cell)."""
        deadline = time.monotonic() + WAIT_SECONDS
        previous = None
        while time.monotonic() < deadline:
            s = self.shot()
            if s is not None and s.find_cells():
                s.sig = s.signature()
                if previous is not None and cells_differing(s.sig, previous) <= 1 and accept(s):
                    return s
                previous = s.sig
            time.sleep(0.05)
        raise AssertionError("timed out waiting for " + what)


class Until:
    """Among keys: wait until the screen satisfies accept."""

    def __init__(self, what, accept):
        self.what, self.accept = what, accept


def ink_at(row, column):
    return Until("something at row %d, column %d" % (row, column),
                 lambda s: s.ink(row, column) > 0)


def blank_at(row, column):
    return Until("nothing at row %d, column %d" % (row, column),
                 lambda s: s.ink(row, column) == 0)


def parse_ppm(data):
    parts = []
    at = 0
    while len(parts) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        parts.append(data[at:end])
        at = end
    at += 1
    if parts[0] != b"P6" or parts[3] != b"255":
        raise AssertionError("unexpected screenshot format")
    width, height = int(parts[1]), int(parts[2])
    return Shot(width, height, data[at:at + width * height * 3])


# ----------------------------------------------------------------------------
# The key table, checked by its effect at the menu prompt

# (what, keys typed at the menu before Enter, the topic letter they must
# select; None: the menu comes back, the answer being no topic)
KEY_CASES = [
    ("Backspace", ["x", "BackSpace", "s"], "S"),
    ("Ctrl-H", ["x", "ctrl+h", "s"], "S"),
    ("Del", ["x", "s", "Home", "Delete"], "S"),
    ("Tab", ["x"] * 7 + ["Home", "Tab", "u"], "U"),
    ("Ctrl-I", ["x"] * 7 + ["Home", "ctrl+i", "u"], "U"),
    ("Ins", ["s", "Home", "Insert", "space"], "S"),
    ("Ctrl-R", ["s", "Home", "ctrl+r", "space"], "S"),
    ("Left", ["p", "x", "Left", "space"], "P"),
    ("Ctrl-]", ["p", "x", "ctrl+bracketright", "space"], "P"),
    ("Right", ["p", "x", "Home", "Right", "space"], "P"),
    ("Ctrl-\\", ["p", "x", "Home", "ctrl+backslash", "space"], "P"),
    ("Home", ["x", "Home", "s"], "S"),
    ("Ctrl-K", ["x", "ctrl+k", "s"], "S"),
    ("End", ["u", "x", "Home", "End", "BackSpace"], "U"),
    ("Ctrl-N", ["u", "x", "Home", "ctrl+n", "BackSpace"], "U"),
    ("Ctrl-Left", ["s", "space", "x", "x", "ctrl+Left", "space", "space"], "S"),
    ("Ctrl-B", ["s", "space", "x", "x", "ctrl+b", "space", "space"], "S"),
    ("Ctrl-Right", ["s", "space", "x", "x", "Home", "ctrl+Right", "space", "space"], "S"),
    ("Ctrl-F", ["s", "space", "x", "x", "Home", "ctrl+f", "space", "space"], "S"),
    ("Ctrl-End", ["p", "x", "y", "Left", "Left", "ctrl+End"], "P"),
    ("Ctrl-E", ["p", "x", "y", "Left", "Left", "ctrl+e"], "P"),
    ("Esc", ["x", "y", ink_at(PROMPT_ROW, PROMPT_COLUMN + 1), "Escape",
             blank_at(PROMPT_ROW, PROMPT_COLUMN + 1), "s"], "S"),
    ("Ctrl-U", ["x", "y", "ctrl+u", "s"], "S"),
    ("Ctrl-J", ["u", "ctrl+j"], "U"),
    ("Ctrl-T twice", ["u", "ctrl+t", "ctrl+t"], "U"),
    ("overwrite at the start of a line", ["x", "s", "Home", "u"], None),
    ("Ctrl-A is a character", ["s", "ctrl+a"], None),
    ("Up, Down, PgUp, PgDn", ["s", "Up", "Down", "Prior", "Next"], "S"),
    ("Ctrl-Home", ["s", "ctrl+Home", "space"], "S"),
    ("Ctrl-PgUp, Ctrl-PgDn, Shift-Tab, Ctrl-G, Ctrl-L, Ctrl-2",
     ["s", "ctrl+Prior", "ctrl+Next", "shift+Tab", "ctrl+g", "ctrl+l", "ctrl+2"], "S"),
    ("F1-F12", ["u"] + ["F%d" % n for n in range(1, 13)], "U"),
] + [(key, ["u", key], "U")
      for key in ("shift+F1", "ctrl+F3", "alt+F5", "shift+F10", "ctrl+F12", "ctrl+shift+F2")] + [
    (key, ["p", key], "P") for key in ("alt+x", "alt+a", "alt+5")
]

# Keys the probe sends before and after the program; "z" ends it.
PROBE_KEYS = ["Up", "Home", "End", "Delete", "Insert", "ctrl+End", "KP_Home", "KP_Add",
              "alt+x", "z"]


class EmulatorTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = None
        harness.program()
        name = EMULATOR.command("x")[0]
        harness.require_tool(name, EMULATOR.package)
        for tool, package in EMULATOR.tools:
            harness.require_tool(tool, package)
        cls.display = Display()

    @classmethod
    def tearDownClass(cls):
        if cls.display:
            cls.display.close()

    def start(self):
        run = Run(self.display, EMULATOR)
        self.addCleanup(run.close)
        kept = sorted(EMULATOR.kept)
        if kept:
            print("\n  %s keeps these keys for itself; not sent: %s" %
                  (EMULATOR.command("x")[0], ", ".join(kept)))
        if EMULATOR.fit or EMULATOR.prepare:
            # The script has started: the window is there.
            run.wait_file("fit" if EMULATOR.fit else "paint.%d.ready" % paint.SHAPES[0])
            run.focus()
            if EMULATOR.prepare:
                EMULATOR.prepare(run)
            if EMULATOR.fit:
                fit.fit_window(run, wait=harness.wait_until)
        if EMULATOR.measured:
            run.wait_file("paint.%d.ready" % paint.SHAPES[0])
            time.sleep(EMULATOR.settle)
            run.focus()
            run.painted = self.measure_paint(run)
        # The emulator answers the shell: its pseudo-terminal is set up.
        run.wait_file("settled", "the emulator's answer to a cursor position request")
        time.sleep(EMULATOR.settle)
        run.focus()
        run.go()
        run.wait_file("probe-before.ready")
        run.keys(*PROBE_KEYS)
        run.wait_file("probe-before")
        if EMULATOR.style_answer is not None:
            answer = split_probe(run.read("probe-before"))[0]
            styled = re.search(rb"\x1bP1\$r\d* q", answer) is not None
            self.assertEqual(styled, EMULATOR.style_answer,
                             "the answer to the cursor-style request: %r" % answer)
            if not styled:
                print("\n  no cursor style reported (answer %r): the probes compare nothing" %
                      answer)
        if EMULATOR.shows_unanswered_request:
            self.measure_unanswered_request(run)
        if EMULATOR.measured:
            keys = split_probe(run.read("probe-before"))[1]
            escapes = keys.endswith(b"\x1bxz")
            self.assertEqual(escapes, EMULATOR.alt_escapes,
                             "Alt-X, the probe's last key before z: %r" % keys[-6:])
            if not escapes:
                print("\n  Alt-X, the probe's last key before z, does not send ESC x (the "
                      "last bytes: %r)%s" % (keys[-6:-1], ": the cases of Alt with a "
                                             "character are left out" if EMULATOR.multiplexer
                                             else ""))
        return run

    def measure_paint(self, run):
        """paint.py's screen: the colours the environment calls for, and how
        lit the cursor's cell is in each shape. Fails unless the emulator
        shows shapes exactly when cursor_shapes says so."""
        lit = {}
        for shape in paint.SHAPES:
            run.wait_file("paint.%d.ready" % shape)
            time.sleep(0.3)
            lit[shape], shot = self.most_lit(run, *paint.CELL)
            run.touch("paint.%d.go" % shape)
        block, underline = lit[paint.SHAPES[0]], lit[paint.SHAPES[1]]
        shown = block > underline
        self.assertEqual(shown, EMULATOR.cursor_shapes,
                         "the cursor's cell lit %d pixels as a block, %d as an underline" %
                         (block, underline))
        if not shown:
            print("\n  no cursor shapes shown (%d pixels lit as a block and as an underline): "
                  "the Ins check is left out" % block)
        run.wait_file("paint.done")
        run.cells_box = shot.box
        return shot.background, shot.full_ink_colour([paint.TEXT_ROW])

    def most_lit(self, run, row, column):
        """The most pixels lit in a cell over shots for more than a second
        (a cursor blinks), and the last shot."""
        most, last = 0, None
        for _ in range(12):
            s = run.shot()
            if s is not None and s.find_cells():
                most, last = max(most, s.cursor_ink(row, column)), s
            time.sleep(0.12)
        if last is None:
            raise AssertionError("no cells seen")
        return most, last

    def measure_unanswered_request(self, run):
        """The probe's request, unanswered, has left its payload on the
        first row: text in the terminal's own colours where nothing else
        was printed."""
        shot = self.default_colours_shot(run)
        ink = sum(shot.ink(1, c) for c in range(1, 10))
        run.touch("seen")
        self.assertGreater(ink, 0, "the probe's unanswered request left nothing on row 1")
        print("\n  the probe's unanswered cursor-style request printed its payload on row 1 "
              "(%d pixels lit)" % ink)

    def menu(self, run):
        return run.screen("the menu", lambda s: s.ink(PROMPT_ROW, 16) > 0)

    def default_colours_shot(self, run):
        """A screenshot of cells in the terminal's own colours, where the
        cells are those paint.py's screen showed and the background is the
        last cell's."""
        shot = harness.wait_until(run.shot, "a screenshot", WAIT_SECONDS)
        shot.box = run.cells_box
        if not hasattr(run, "default_background"):
            run.default_background = next(shot.cell_pixels(25, 80))
        shot.background = run.default_background
        return shot

    def check_scrollback(self, run):
        """With the program ended, the scrollback above its screens (cleared
        before it ran) holds nothing it printed outside them: shows an
        emulator that prints an unanswered request's payload. qterminal
        keeps Shift-PgUp and Shift-PgDn for its scrollback."""
        run.wait_file("status")
        time.sleep(0.3)
        run.keys(*["shift+Prior"] * 4)
        time.sleep(0.3)
        shot = self.default_colours_shot(run)
        run.keys(*["shift+Next"] * 4)
        shown = [(r, c) for r in range(1, 26) for c in range(1, 81)
                 if next(shot.cell_pixels(r, c)) == shot.background and shot.ink(r, c) > 0]
        if shown:
            return ["the scrollback holds text outside the program's screens, in the "
                    "terminal's colours: %d cells, first %r" % (len(shown), shown[:8])]
        return []

    def check_hand_back(self, run, look=None):
        """After the program: status 0, the modes, keys and cursor style as
        before. Returns what differs, and what look(run) returns, called
        once the program has ended and before the probe."""
        failures = look(run) if look else []
        if EMULATOR.shows_unanswered_request:
            run.touch("looked")
        run.wait_file("probe-after.ready")
        time.sleep(0.2)
        return failures + probe_differences(run)

    def test_keys_screens_and_quit(self):
        """The key table, the colours, the rows scrolled in, then Q."""
        run = self.start()
        menu = self.menu(run)
        terminal = run.read("terminal").split("\n")
        failures = []

        # The colours, where the emulator has direct colour; measured ones
        # as paint.py showed them, in the mode their environment calls for.
        text = menu.text_colour()
        if EMULATOR.measured:
            failures += self.check_painted_colours(run, menu, terminal)
            failures += self.check_menu_cells(menu)
        elif len(terminal) > 1 and terminal[1] in ("truecolor", "24bit"):
            if not (near(menu.background, PC_BLUE) and text and near(text, PC_LIGHT_GREY)):
                failures.append("menu colours %r on %r, not the PC's %r on %r" %
                                (tuple(text or ()), tuple(menu.background), PC_LIGHT_GREY,
                                 PC_BLUE))
        else:
            print("\n  no direct colour (TERM=%s, COLORTERM=%s): menu %r on %r" %
                  (terminal[0], terminal[1] if len(terminal) > 1 else "",
                   tuple(text or ()), tuple(menu.background)))

        # Each topic's page as the letter alone reaches it.
        pages = {}
        for letter in sorted({c[2] for c in KEY_CASES if c[2]}):
            run.keys(letter.lower(), "Return")
            pages[letter] = run.screen("page " + letter,
                                       lambda s: cells_differing(s.sig, menu.sig) > 40)
            run.keys("Return")
            self.menu(run)

        left_out = sorted(EMULATOR.cases_left_out)
        if left_out:
            print("\n  left out, needing a key it keeps: %s" % ", ".join(left_out))
        for what, keys, letter in KEY_CASES:
            if what in EMULATOR.cases_left_out:
                continue
            if (not EMULATOR.alt_escapes and EMULATOR.multiplexer and
                    any(isinstance(k, str) and re.fullmatch(r"alt\+.", k) for k in keys)):
                continue
            if what == "Ins" and EMULATOR.cursor_shapes:
                failures += self.check_cursor_shape(run)
            run.keys(*keys)
            run.keys("Return")
            expected = pages[letter].sig if letter else menu.sig
            shown = run.screen(what)
            # A page may take a moment to replace the menu.
            deadline = time.monotonic() + 3
            while cells_differing(shown.sig, expected) > 2 and time.monotonic() < deadline:
                shown = run.screen(what)
            if cells_differing(shown.sig, expected) > 2:
                failures.append("%s: %s" % (what, "topic %s not shown" % letter if letter
                                            else "the menu did not come back"))
            if letter or cells_differing(shown.sig, menu.sig) > 2:
                run.keys("Return")
            try:
                self.menu(run)
            except AssertionError:
                self.fail("no menu after %s; so far: %s" % (what, failures))

        # Rows scrolled in: a page longer than the text area and "Redo from
        # start" on its row 24, then a 255-character line at the menu.
        run.keys("n", "Return")
        page = run.screen("the notes' first page", lambda s: s.ink(24, 16) > 0)
        failures += self.check_rows(page, menu.background, "the notes' first page")
        failures += self.check_every_cell(page, menu.background, "the notes' first page")
        run.keys("a", "comma", "b", "Return")
        redo = run.screen("Redo from start", lambda s: cells_differing(s.sig, page.sig) > 10)
        failures += self.check_rows(redo, menu.background, "after Redo from start on row 24")
        failures += self.check_every_cell(redo, menu.background,
                                          "after Redo from start on row 24")
        run.keys("Return", "Return", "Return")
        self.menu(run)
        run.type("x" * 255)
        long_line = run.screen("a 255-character line", lambda s: s.ink(24, 44) > 0)
        failures += self.check_rows(long_line, menu.background, "a 255-character line")
        failures += self.check_every_cell(long_line, menu.background, "a 255-character line")
        run.keys("Escape", blank_at(24, 44), "Return")
        self.menu(run)

        run.keys("q", "Return")
        failures += self.check_hand_back(run)
        failures += self.check_outer_terminal(run)
        self.assertEqual(failures, [], "\n" + "\n".join(failures))

    def check_painted_colours(self, run, menu, terminal):
        """The menu in the colours paint.py showed for this environment."""
        background, text = run.painted
        # Not the prompt's row, where the cursor is.
        shown = menu.full_ink_colour([r for r in range(1, 26) if r != PROMPT_ROW])
        if near(menu.background, background) and shown and text and near(shown, text):
            print("\n  TERM=%s, COLORTERM=%s: menu %r on %r, as painted" %
                  (terminal[0], terminal[1] if len(terminal) > 1 else "", tuple(shown),
                   tuple(menu.background)))
            return []
        return ["menu colours %r on %r, not %r on %r as painted for TERM=%s, COLORTERM=%s" %
                (tuple(shown or ()), tuple(menu.background), tuple(text or ()),
                 tuple(background), terminal[0], terminal[1] if len(terminal) > 1 else "")]

    def check_menu_cells(self, menu):
        """Every cell of the menu that is blank in tests/golden/menu.txt
        shows nothing (no stray text, such as a request's payload), and
        every cell shows the background (blanks written in its colours)."""
        failures = []
        stray = [(r, c) for r in range(1, 26) for c in range(1, 81)
                 if harness.MENU_SCREEN[r - 1][c - 1] == " " and (r, c) != (PROMPT_ROW,
                                                                         PROMPT_COLUMN)
                 and menu.ink(r, c) > 0]
        if stray:
            failures.append("the menu shows something in %d cells that are blank in "
                            "menu.txt, first %r" % (len(stray), stray[:8]))
        return failures + self.check_every_cell(menu, menu.background, "the menu")

    def check_every_cell(self, shot, background, what):
        """For the measured emulators (GNU screen among them): every cell but
        the cursor's shows the page's background."""
        if not EMULATOR.measured:
            return []
        shot.background = background
        bare = shot.cells_without_background()
        if len(bare) <= 1:  # the cursor's cell, in some emulators
            return []
        return ["%s: %d cells without the page's background, first %r" %
                (what, len(bare), bare[:8])]

    def check_outer_terminal(self, run):
        """Inside a multiplexer: nothing of a control string the program
        sent reached the terminal around it (outer.log between the lines
        printed around the program). The probe's own request shows whether
        the multiplexer passes such a payload on at all."""
        if not EMULATOR.multiplexer:
            return []
        def ended():
            with open(run.path("outer.log"), "rb") as f:
                log = f.read()
            return log if PROGRAM_ENDED.encode() in log else None
        log = harness.wait_until(ended, "outer.log", WAIT_SECONDS)
        before, _, rest = log.partition(PROGRAM_STARTS.encode())
        during = rest.partition(PROGRAM_ENDED.encode())[0]
        passed = b"$q q" in before
        self.assertEqual(passed, EMULATOR.prints_control_strings,
                         "the probe's request reached the outer terminal: %s" % passed)
        if passed:
            print("\n  %s writes the probe's cursor-style request onto the terminal around it"
                  % EMULATOR.multiplexer)
        found = [f for f in (b"$q q", b"\x1bP") if f in during]
        return ["the outer terminal got %r while the program ran" % f for f in found]

    def check_cursor_shape(self, run):
        """Ins turns the underline into a block: more of the cursor's cell
        is lit. The cursor blinks, so the most lit of shots over more than
        a second counts."""
        run.keys("s", "Home")

        def lit():
            most = 0
            for _ in range(12):
                s = run.shot()
                if s is not None and s.find_cells():
                    most = max(most, s.ink(PROMPT_ROW, PROMPT_COLUMN))
                time.sleep(0.12)
            return most

        if EMULATOR.measured:
            def lit():
                return self.most_lit(run, PROMPT_ROW, PROMPT_COLUMN)[0]
        underline = lit()
        run.keys("Insert")
        block = lit()
        run.keys("Insert", "ctrl+u", "Return")
        self.menu(run)
        if block > underline:
            return []
        return ["Ins: the cursor's cell lit %d pixels in insert mode, %d in overwrite mode" %
                (block, underline)]

    def check_rows(self, shot, background, what):
        failures = []
        for row in range(1, 26):
            colour = shot.row_colours(row)[0][0]
            if colour != background:
                failures.append("%s: row %d shows %r, not the page's %r" %
                                (what, row, tuple(colour), tuple(background)))
        return failures

    def test_break(self):
        """Ctrl-C at the menu, a key, and the terminal is as it was."""
        run = self.start()
        self.menu(run)
        # "Hit any key to return to system" on the next row.
        run.keys("x", "ctrl+c", ink_at(PROMPT_ROW + 1, 1))
        # The break discards what is typed during its short pause: a key
        # until the program ends (the status comes before the probe starts).
        deadline = time.monotonic() + WAIT_SECONDS
        while not os.path.exists(run.path("status")):
            if time.monotonic() > deadline:
                self.fail("the program did not end after the break's key")
            run.keys("space")
            try:
                harness.wait_until(lambda: os.path.exists(run.path("status")), "the end", 2)
            except AssertionError:
                pass
        look = self.check_scrollback if EMULATOR.shows_unanswered_request else None
        failures = self.check_hand_back(run, look)
        self.assertEqual(failures, [], "\n" + "\n".join(failures))

    def test_kept_keys(self):
        """Each key a measured emulator keeps for itself, pressed in a window
        of its own running the probe alone: nothing reaches the program
        (the emulator may do what it does with the key: split its window,
        open a tab, take the keyboard to it)."""
        if not EMULATOR.measured or EMULATOR.multiplexer or not EMULATOR.kept:
            self.skipTest("no kept keys measured here")
        sent = {}
        for key in sorted(EMULATOR.kept):
            # A second shell the key may open runs the script too: only the
            # first runs the probe.
            run = Run(self.display, EMULATOR, body=[
                "mkdir probed || exec sleep 60",
                '"%s" "%s" kept %d' % (sys.executable, PROBE, KEPT_PROBE_SECONDS),
                "sleep 60"])
            try:
                run.wait_file("kept.ready")
                time.sleep(EMULATOR.settle)
                run.focus()
                if EMULATOR.prepare:
                    EMULATOR.prepare(run)
                    run.focus()
                subprocess.run(["xdotool", "key", key, "z"], env=self.display.env, check=True)
                harness.wait_until(lambda: os.path.exists(run.path("kept")), "the probe",
                                   KEPT_PROBE_SECONDS + WAIT_SECONDS)
                sent[key] = split_probe(run.read("kept"))[1]
            finally:
                run.close()
        print("\n  what the program got for each kept key, then z: %r" % sent)
        self.assertEqual({k: v for k, v in sent.items() if v not in (b"", b"z")}, {})


    # --- Windows of other sizes ----------------------------------------------

    def test_window_sizes(self):
        """Opened at 80 by 24, the whole menu in a band of rows 1 to 24; in
        a larger window the 80 by 25 screen centred, black around it. A
        topic, the menu again, Q: the whole window black, status 0."""
        sizes = WINDOW_SIZES.get(EMULATOR_NAME)
        if not sizes:
            self.skipTest("no other window sizes measured here")
        for what, command, columns, rows in sizes:
            with self.subTest(what):
                self.check_window_size(command, columns, rows)

    def check_window_size(self, command, columns, rows):
        emulator = copy.copy(EMULATOR)
        emulator.command = command
        run = Run(self.display, emulator, body=[
            '"%s" "%s" 2> settle.log || exec sleep 60' % (sys.executable, SETTLE),
            # Whole when it appears: the shell creates a file before stty writes it.
            "stty size > size.part && mv size.part size",
            '"%s"\necho $? > status' % harness.program(),
            "sleep 60"])
        try:
            run.wait_file("settled", "the emulator's answer to a cursor position request")
            run.focus()
            run.go()
            run.wait_file("size")
            self.assertEqual(run.read("size").split(), [str(rows), str(columns)])
            screen_rows = min(rows, 25)
            menu_rows = dict(enumerate(MENU_ROWS[:screen_rows], 1))
            menu = self.sized_screen(run, "the menu", screen_rows, menu_rows)
            self.save_shot(run, menu, "%dx%d-menu" % (columns, rows))
            self.check_around(menu, columns, rows)
            run.keys("h", "Return")
            page = self.sized_screen(run, "H1", screen_rows, H1_ROWS)
            self.save_shot(run, page, "%dx%d-H1" % (columns, rows))
            self.check_around(page, columns, rows)
            run.keys("Return", "Return", "Return")
            self.sized_screen(run, "the menu again", screen_rows, menu_rows)
            run.keys("q", "Return")
            run.wait_file("status")
            self.assertEqual(run.read("status").strip(), "0")
            # The whole window black but for the cursor, at its first cell
            # (one that blinks is looked for in several shots).
            cw, ch = menu.cell_size()
            first_cell = (menu.grid[0] - 1, menu.grid[1] - 1, menu.grid[0] + cw + 1,
                          menu.grid[1] + ch + 1)
            seen = []

            def cursor_alone():
                shot = run.shot()
                if shot is None:
                    return None
                lit = [(x, y) for x, y in terminal_area(menu.grid, (cw, ch), columns, rows)
                       if not near(shot.pixel(x, y), (0, 0, 0))]
                seen[:] = [shot, lit]
                return shot if lit and all(first_cell[0] <= x < first_cell[2] and
                                           first_cell[1] <= y < first_cell[3]
                                           for x, y in lit) else None
            try:
                shot = harness.wait_until(cursor_alone, "the window black after Q, the cursor "
                                          "at its first cell", WAIT_SECONDS)
            except AssertionError as e:
                raise AssertionError("%s: %d pixels lit, first %r" %
                                     (e, len(seen[1]), seen[1][:4]) if seen else str(e))
            self.save_shot(run, shot, "%dx%d-quit" % (columns, rows))
        finally:
            run.close()

    def sized_screen(self, run, what, screen_rows, texts):
        """The next screenshot showing the screen's blue box, `screen_rows`
        rows of 80 cells, with ink in exactly the cells where texts (rows
        by number) have a character; the cursor's cell is not looked at."""
        last = [""]

        def accept(shot):
            if not find_blue_box(shot, screen_rows):
                last[0] = "no blue box"
                return False
            wrong = [(r, c) for r, text in texts.items() for c in range(1, 81)
                     if (r, c) != (PROMPT_ROW, PROMPT_COLUMN) and
                     (shot.ink(r, c) > 0) != (c <= len(text) and text[c - 1] != " ")]
            last[0] = "%d cells wrong, first %r" % (len(wrong), wrong[:6])
            return not wrong

        try:
            return harness.wait_until(lambda: (lambda s: s if s and accept(s) else None)(
                run.shot()), what, WAIT_SECONDS)
        except AssertionError as e:
            raise AssertionError("%s: %s" % (e, last[0]))

    def check_around(self, shot, columns, rows):
        """The grid of the window's cells, found from the box, in shot.grid:
        the top left of its first cell. In a window larger than the screen,
        the box stands where the view puts it, centred, and every pixel of
        the window's cells around it is black (the window has no bars of
        its own there: xterm)."""
        cw, ch = shot.cell_size()
        left, top, right, bottom = shot.box
        column_offset, row_offset = (columns - 80) // 2, max(rows - 25, 0) // 2
        shot.grid = (left - column_offset * cw, top - row_offset * ch)
        if columns == 80 and rows <= 25:
            return
        # The emulator's own margin around the cells is narrower than a cell
        # and the same on each side.
        margin_x, margin_y = shot.grid
        for margin, far, cell in ((margin_x, shot.width - margin_x - columns * cw, cw),
                                  (margin_y, shot.height - margin_y - rows * ch, ch)):
            self.assertTrue(0 <= margin < cell and abs(far - margin) < 2,
                            "the screen %r is not centred in the %dx%d window of %dx%d pixels"
                            % (shot.box, columns, rows, shot.width, shot.height))
        around = [(x, y) for x, y in terminal_area(shot.grid, (cw, ch), columns, rows)
                  if not (left <= x < right and top <= y < bottom) and
                  not near(shot.pixel(x, y), (0, 0, 0))]
        self.assertEqual(around[:4], [], "%d pixels around the screen not black" % len(around))

    def save_shot(self, run, shot, name):
        """Keeps the screenshot where VARNOKA_SHOTS names a directory."""
        where = os.environ.get("VARNOKA_SHOTS")
        if where:
            os.makedirs(where, exist_ok=True)
            with open(os.path.join(where, "%s-%s.ppm" % (EMULATOR_NAME, name)), "wb") as f:
                f.write(b"P6 %d %d 255\n" % (shot.width, shot.height) + shot.data)


def find_blue_box(shot, rows):
    """The bounding box of the most common blue in shot, taken as `rows`
    rows of 80 cells: sets shot.box, shot.background and shot.rows; False
    where there is no blue."""
    counts = collections.Counter(shot.data[i:i + 3] for i in range(0, len(shot.data), 3 * 7))
    blues = [c for c, _ in counts.most_common() if c[2] > c[0] + 30 and c[2] > c[1] + 20]
    if not blues:
        return False
    shot.background = blues[0]
    shot.rows = rows
    shot.box = shot.box_of(blues[0])
    return True


def terminal_area(grid, cell, columns, rows):
    """The pixels (x, y) of the window's cells: columns by rows cells of
    size cell, from grid (the first cell's top left)."""
    x0, y0 = int(grid[0] + 0.5), int(grid[1] + 0.5)
    x1, y1 = int(grid[0] + columns * cell[0] + 0.5), int(grid[1] + rows * cell[1] + 0.5)
    return [(x, y) for y in range(y0, y1) for x in range(x0, x1)]


def probe_differences(run):
    """Types the probe's keys once the program has ended and its probe is
    ready, and returns what differs from before the program: the exit
    status if not 0, stty -a, the cursor style reported, the keys' bytes."""
    run.keys(*PROBE_KEYS)
    run.wait_file("probe-after")
    failures = []
    status = run.read("status").strip()
    if status != "0":
        failures.append("exit status %s" % status)
    if run.read("stty-after") != run.read("stty-before"):
        failures.append("stty -a differs:\n%s\n%s" %
                        (run.read("stty-before"), run.read("stty-after")))
    before, after = split_probe(run.read("probe-before")), split_probe(run.read("probe-after"))
    if after[0] != before[0]:
        failures.append("the cursor style reported differs: %r before, %r after" %
                        (before[0], after[0]))
    if after[1] != before[1]:
        failures.append("the keys %s send %r before, %r after the program" %
                        (" ".join(PROBE_KEYS), before[1], after[1]))
    return failures


def split_probe(hex_text):
    """The probe's bytes as (the control-string answers, the keys)."""
    data = bytes.fromhex(hex_text)
    answers, keys = b"", b""
    while data:
        start = data.find(b"\033P")
        if start < 0:
            keys += data
            break
        end = data.find(b"\033\\", start)
        end = len(data) if end < 0 else end + 2
        keys += data[:start]
        answers += data[start:end]
        data = data[end:]
    return answers, keys


def main():
    global EMULATOR, EMULATOR_NAME
    if len(sys.argv) < 3 or sys.argv[2] not in EMULATORS:
        sys.exit("usage: test_emulators.py PROGRAM EMULATOR (one of %s)" %
                 ", ".join(EMULATORS))
    EMULATOR_NAME = sys.argv.pop(2)
    EMULATOR = EMULATORS[EMULATOR_NAME]
    harness.main()


if __name__ == "__main__":
    main()
