#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""varnoka-help in xterm.js, the terminal of VS Code (and of JupyterLab,
Codespaces and most web terminals), in headless Chromium.

    test_xtermjs.py PROGRAM VERSION [unittest options]

VERSION is 5 (xterm.js 5.5.0, the 5.x that VS Code ships) or 6 (6.0.0,
the current one), both installed from the npm registry into
tests/xtermjs/node_modules by tools/install-test-deps (npm ci, from
package-lock.json). Chromium is Debian's, found on PATH.

The page (page.html) runs xterm.js with its default options, 80 by 25;
bridge.py joins it over a WebSocket on 127.0.0.1 to a pseudo-terminal in
which a shell script runs the program as VS Code's terminal would:
TERM=xterm-256color, TERM_PROGRAM=vscode, with COLORTERM=truecolor and
without it. As in tests/emulators, the script waits for the terminal to
answer (settle.py), records `stty -a` before and after, the exit status,
and what the terminal sends for a few keys and answers to the cursor-style
request before and after (probe.py). Keys are real key events
(DevTools' Input.dispatchKeyEvent), turned into bytes by xterm.js itself;
the screen is read from xterm.js's buffer (term.buffer.active), cell by
cell with its colours, and the cursor's shape from what xterm.js draws.

What is checked:
- the menu, cell for cell, as tests/golden/menu.txt, and every page of the
  twelve topics as tmux shows it (tests/e2e hold tmux's to the content);
  every cell of them in the page's background, exactly the PC's blue in
  the form the environment calls for (24-bit, or the 256-colour cube),
  every character in its light grey, nothing blinking or reversed;
- every row of the line editor's key table (tests/emulators' key cases),
  by its effect, and the keys that beep by xterm.js's bell, one each, and
  those that do nothing by its silence;
- the cursor: an underline while editing, a block in insert mode;
- rows that scroll in, and a paste into a full line (refused whole);
- after Q and after the break: status 0, `stty -a` as before, the probe's
  keys and cursor style as before, and xterm.js's own modes as before:
  cursor keys, keypad, bracketed paste, insert, origin, wraparound, mouse
  and focus reports, the cursor's visibility and shape, the scrolling
  region, the normal buffer;
- resizes: larger (the screen centred in a black border), lower (a band of
  the rows in use), narrower (the request for a larger window), and back.

Keys Chromium or xterm.js keep for themselves (KEPT) are each pressed in a
page of their own, where they must send nothing; they are never pressed
into the program.
"""

import json
import os
import re
import shutil
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TESTS, "emulators"))
import test_emulators as emulators  # noqa: E402  (its key cases and probe)

import harness  # noqa: E402  (tests/e2e, on the path through test_emulators)
import pty_driver  # noqa: E402
from harness import BLUE, LIGHT_GREY, MENU_CURSOR, MENU_ROWS  # noqa: E402

import bridge  # noqa: E402
import chromium  # noqa: E402

NODE_MODULES = os.path.join(HERE, "node_modules")
PROBE = os.path.join(TESTS, "emulators", "probe.py")
SETTLE = os.path.join(TESTS, "emulators", "settle.py")
WAIT_SECONDS = 20

# The folder of node_modules and the version pinned in package-lock.json.
VERSIONS = {"5": ("xterm-5", "5.5.0"), "6": ("xterm-6", "6.0.0")}
VERSION = None  # "5" or "6", from the command line

# What VS Code puts in its terminal's environment (COLORTERM=truecolor
# too, left out where the test says so).
VSCODE_ENV = {"TERM": "xterm-256color", "TERM_PROGRAM": "vscode",
              "TERM_PROGRAM_VERSION": "1.96.4"}
# Variables of the terminal the test itself runs in, which VS Code's
# terminal would not have.
OTHER_TERMINALS = ("COLORTERM", "TERM", "TERM_PROGRAM", "TERM_PROGRAM_VERSION", "XTERM_VERSION",
                   "VTE_VERSION", "KONSOLE_VERSION", "KITTY_WINDOW_ID", "WINDOWID", "TMUX",
                   "TMUX_PANE", "STY", "MLTERM", "WT_SESSION", "DISPLAY")

# Keys that never reach the program, measured in headless Chromium 156
# (test_kept_keys presses each): Chromium's own Ctrl-N (a new window),
# Ctrl-T (a new tab), Ctrl-W (closes the tab), Ctrl-PgUp and Ctrl-PgDn
# (the next and previous tab); xterm.js's Shift-PgUp and Shift-PgDn (it
# scrolls its own view), Shift-Ins (its paste), and Ctrl-2 and Ctrl-^,
# for which it sends nothing. Of the key table's actions, End does what
# Ctrl-N does; the key labels (Ctrl-T) have no other key; the rest beep or
# enter a character.
KEPT = {"ctrl+n", "ctrl+t", "ctrl+w", "ctrl+Prior", "ctrl+Next", "shift+Prior", "shift+Next",
        "shift+Insert", "ctrl+2", "ctrl+shift+6"}
# The key cases that need a kept key for their effect: left out.
CASES_LEFT_OUT = {"Ctrl-N", "Ctrl-T twice"}

# Keys that beep (one bell each) and keys that do nothing, silently; each
# pressed alone after an "s" at the menu.
BEEPS = ["Up", "Down", "Prior", "Next", "ctrl+Home", "shift+Tab", "ctrl+g", "ctrl+l",
         "ctrl+shift+minus", "shift+F1", "ctrl+F3", "alt+F5", "shift+F10", "ctrl+F12",
         "ctrl+shift+F2", "alt+x", "alt+a", "alt+5"]
SILENT = ["F%d" % n for n in range(1, 13)] + ["ctrl+j"]

# The script waits for the file %s, a minute at most.
WAIT_FOR = emulators.WAIT_FOR
PROMPT_ROW, PROMPT_COLUMN = MENU_CURSOR


# ----------------------------------------------------------------------------
# The screen as xterm.js keeps it

def _colour_sgr(text, fg):
    """xterm.js's colour ("d", "p<n>", "r<rrggbb>") as SGR parameters."""
    if text == "d":
        return "39" if fg else "49"
    if text[0] == "r":
        value = int(text[1:], 16)
        return "%d;2;%d;%d;%d" % (38 if fg else 48, value >> 16, (value >> 8) & 255, value & 255)
    n = int(text[1:])
    if n < 8:
        return str((30 if fg else 40) + n)
    if n < 16:
        return str((90 if fg else 100) + n - 8)
    return "%d;5;%d" % (38 if fg else 48, n)


class XtermScreen(pty_driver.Screen):
    """The state page.html reports, as the cells of tests/support (colours
    as the PC's numbers, whatever form they were asked for in), with the
    raw attributes kept in `attrs` and xterm.js's own state in `state`."""

    def __init__(self, state):
        cells, attrs = [], []
        for chars, runs in state["rows"]:
            row, raw = [], []
            column = 0
            for count, attr in runs:
                fg, bg, flags = attr.split(" ")
                cell_state = dict(fg=None, bg=None, bold=False, blink=False, reverse=False)
                pty_driver.apply_sgr("%s;%s" % (_colour_sgr(fg, True), _colour_sgr(bg, False)),
                                     cell_state)
                cell_state.update(bold="b" in flags, blink="k" in flags, reverse="i" in flags)
                for _ in range(count):
                    row.append(pty_driver.Cell(chars[column], reported=True, **cell_state))
                    raw.append(attr)
                    column += 1
            cells.append(row)
            attrs.append(raw)
        super().__init__(cells, tuple(state["cursor"]), not state["cursorHidden"],
                         tuple(state["region"]))
        self.attrs = attrs
        self.state = state
        # Each cell of the 80 by 25 screen, to compare screens with: the
        # character, its background, its colour where it shows one.
        self.sig = [[self._sig(r, c) for c in range(1, 81)] for r in range(1, 26)]

    def _sig(self, r, c):
        if r > len(self.cells) or c > len(self.cells[0]):
            return None
        cell = self.cell(r, c)
        return (cell.char, cell.bg, cell.fg if cell.char != " " else None, cell.bold, cell.blink,
                cell.reverse)

    def ink(self, r, c):
        """As tests/emulators' screenshots count it: something shown."""
        return int(self._sig(r, c) is not None and self.cell(r, c).char != " ")

    def cursor_drawn(self):
        return self.state["cursorDrawn"]


def cells_differing(a, b):
    return emulators.cells_differing(a, b)


# ----------------------------------------------------------------------------
# One run: the script in the bridge's pseudo-terminal, xterm.js in a page

class Run(emulators.ScriptFolder):
    def __init__(self, browser, colorterm, program_lines=None):
        self.work = tempfile.mkdtemp(prefix="varnoka-xtermjs-")
        home = os.path.join(self.work, "home")
        os.mkdir(home)
        script = os.path.join(self.work, "run.sh")
        with open(script, "w") as f:
            f.write('cd "%s"\n' % self.work)
            f.write("".join(line + "\n" for line in program_lines or self.program_lines()))
        env = dict(os.environ, HOME=home, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        for name in OTHER_TERMINALS:
            env.pop(name, None)
        env.update(VSCODE_ENV)
        if colorterm:
            env["COLORTERM"] = colorterm
        self.bridge = bridge.Bridge(NODE_MODULES, ["sh", script], env)
        self.page = None
        try:
            self.page = browser.new_page(self.bridge.url(VERSION))
            self.page.wait("window.varnoka !== undefined && varnoka.open === true",
                           "the page's WebSocket to the bridge")
            loaded = self.page.evaluate("document.querySelector('script[src]').src")
            if "/%s/" % VERSIONS[VERSION][0] not in loaded:
                raise AssertionError("the page loaded %s" % loaded)
        except BaseException:
            self.close()
            raise

    @staticmethod
    def program_lines():
        python = '"%s" ' % sys.executable
        return [
            'printf "%s\\n%s\\n" "$TERM" "$COLORTERM" > terminal',
            python + '"%s" 2> settle.log || exec sleep 60' % SETTLE,
            "stty -a > stty-before",
            python + '"%s" probe-before' % PROBE,
            # xterm.js's own modes are read now, before the program runs.
            WAIT_FOR % "modes-before",
            '"%s"\necho $? > status' % harness.program(),
            "stty -a > stty-after",
            python + '"%s" probe-after' % PROBE,
            "touch finished\nsleep 60",
        ]

    def failure(self):
        return "the bridge failed:\n" + self.bridge.failure if self.bridge.failure else None

    def close(self):
        if self.page is not None:
            self.page.close()
        self.bridge.close()
        shutil.rmtree(self.work, ignore_errors=True)

    # --- keys ---------------------------------------------------------------

    def keys(self, *names):
        """Presses the keys named (xdotool's names), in order; an Until
        among them waits for its screen before the keys after it. A lone
        Esc must be followed by an Until (the program takes bytes that come
        within its short wait after an Esc as one key with it). Kept keys
        are not pressed."""
        for at, name in enumerate(names):
            if isinstance(name, emulators.Until):
                self.screen(name.what, name.accept)
                continue
            if name == "Escape" and not (at + 1 < len(names) and
                                         isinstance(names[at + 1], emulators.Until)):
                raise AssertionError("Escape without an Until after it: %r" % (names,))
            if name not in KEPT:
                self.page.press(name)

    def type(self, text):
        names = {" ": "space", ",": "comma"}
        for ch in text:
            self.page.press(names.get(ch, ch))

    def wait_parsed(self):
        """Until xterm.js has parsed all that was written so far (and so
        sent its answers to what asked for one: they go before any key
        pressed after this)."""
        written = len(self.bridge.output())
        self.page.wait("varnoka.parsed >= %d" % written, "xterm.js to parse %d bytes" % written)

    # --- the screen ----------------------------------------------------------

    def state(self):
        return self.page.evaluate("varnoka.state()")

    def screen(self, what, accept=lambda s: True, timeout=WAIT_SECONDS):
        """The screen once xterm.js has parsed all that came, two reads in
        a row agree and accept(screen) holds."""
        last = [None, None]

        def check():
            state = self.state()
            same = state == last[0]
            last[0] = state
            if not (state["settled"] and same):
                return None
            s = XtermScreen(state)
            last[1] = s
            return s if accept(s) else None
        try:
            return harness.wait_until(check, what, timeout, poll=0.03)
        except AssertionError:
            raise AssertionError("timed out waiting for %s; xterm.js shows:\n%s" %
                                 (what, last[1] or last[0])) from None

    @staticmethod
    def menu_rows(typed=""):
        """The menu's rows with `typed` after its prompt."""
        rows = list(MENU_ROWS)
        rows[PROMPT_ROW - 1] = (harness.MENU_PROMPT + typed).rstrip()
        return rows

    def menu(self, typed=""):
        return self.screen("the menu", lambda s: s.rows()[:25] == self.menu_rows(typed) and
                           s.cursor == (PROMPT_ROW, PROMPT_COLUMN + len(typed)) and
                           s.cursor_shown)


# ----------------------------------------------------------------------------
# The tests

def require_xtermjs():
    """The xterm.js of VERSION, as package-lock.json pins it, in
    node_modules; the test is skipped (or fails, under
    VARNOKA_REQUIRE_ALL_TESTS=1) without it."""
    folder, pinned = VERSIONS[VERSION]
    try:
        with open(os.path.join(NODE_MODULES, folder, "package.json")) as f:
            installed = json.load(f).get("version")
    except (OSError, ValueError):
        installed = None
    if installed == pinned:
        return
    reason = ("xterm.js %s not installed in tests/xtermjs/node_modules (%s; "
              "tools/install-test-deps runs npm ci there)" %
              (pinned, "found %s" % installed if installed else "none found"))
    if os.environ.get("VARNOKA_REQUIRE_ALL_TESTS") == "1":
        raise AssertionError(reason + ", and VARNOKA_REQUIRE_ALL_TESTS=1 asks for every test")
    if reason not in harness.MISSING:
        harness.MISSING.append(reason)
    raise unittest.SkipTest(reason)


class XtermjsTest(unittest.TestCase):
    maxDiff = None
    reference = None  # the topics' pages as tmux shows them, once for all tests

    @classmethod
    def setUpClass(cls):
        harness.program()
        cls.chromium_path = harness.require_tool("chromium")
        require_xtermjs()

    def setUp(self):
        # A Chromium of its own for each test: a kept key may open tabs.
        self.browser = chromium.Chromium(self.chromium_path)
        self.addCleanup(self.browser.close)

    def start(self, colorterm):
        """The run, once the probe has recorded the terminal before the
        program and the program shows the menu."""
        run = Run(self.browser, colorterm)
        self.addCleanup(run.close)
        run.wait_file("settled", "xterm.js's answer to a cursor position request")
        run.touch("go")
        run.wait_file("probe-before.ready")
        run.wait_parsed()
        run.keys(*emulators.PROBE_KEYS)
        run.wait_file("probe-before")
        answer = emulators.split_probe(run.read("probe-before"))[0]
        self.assertRegex(answer, rb"^\x1bP1\$r\d+ q\x1b\\$",
                         "xterm.js's answer to the cursor-style request")
        keys = emulators.split_probe(run.read("probe-before"))[1]
        self.assertTrue(keys.endswith(b"\x1bxz"), "Alt-X, then z, before the program: %r" % keys)
        run.modes_before = self.modes(run)
        run.touch("modes-before")
        self.assertEqual(run.read("terminal").split("\n")[:2],
                         [VSCODE_ENV["TERM"], colorterm or ""])
        return run

    def modes(self, run):
        """xterm.js's own state that a program may change and must put
        back, with the cursor's shape as it is drawn."""
        s = run.screen("xterm.js's modes")
        state = s.state
        return {name: state[name] for name in ("modes", "cursorHidden", "cursorDrawn",
                                               "cursorStyle", "cursorSet", "region", "buffer",
                                               "scrolledBack")}

    # --- checks ---------------------------------------------------------------

    def check_colours(self, s, colorterm, what, rows=25, top=0, left=0):
        """Every cell of the 80 by 25 screen (of its first rows, the window
        being lower; at an offset in a larger one) in the PC's blue, every
        character in its light grey, in the form the environment calls for
        (24-bit with COLORTERM=truecolor, else the 256-colour cube); nothing
        bold, blinking or reversed. Returns what differs."""
        blue, grey = ("r0000aa", "raaaaaa") if colorterm else ("p19", "p248")
        cells = [(r, c) for r in range(top + 1, top + rows + 1)
                 for c in range(left + 1, left + 81)]
        wrong = []
        for r, c in cells:
            fg, bg, flags = s.attrs[r - 1][c - 1].split(" ")
            if bg != blue or flags or (s.cell(r, c).char != " " and fg != grey):
                wrong.append((r, c, s.cell(r, c).char, s.attrs[r - 1][c - 1]))
        if wrong:
            return ["%s: %d cells not %s on %s, first %r" % (what, len(wrong), grey, blue,
                                                            wrong[:6])]
        # The same, as the PC's colour numbers.
        self.assertEqual({s.cell(r, c).bg for r, c in cells}, {BLUE})
        self.assertEqual({s.cell(r, c).fg for r, c in cells if s.cell(r, c).char != " "},
                         {LIGHT_GREY})
        return []

    def check_menu(self, run, colorterm):
        """The menu cell for cell as menu.txt, in the PC's colours."""
        menu = run.menu()
        self.assertEqual(["".join(c.char for c in row) for row in menu.cells],
                         harness.MENU_SCREEN, str(menu))
        return menu, self.check_colours(menu, colorterm, "the menu")

    def check_cursor_shape(self, run):
        """An underline while editing, a block in insert mode, as xterm.js
        draws them."""
        run.keys("s", "Home")

        def drawn(shape):
            return lambda s: s.cursor == (22, 30) and s.cursor_drawn() and \
                "xterm-cursor-" + shape in s.cursor_drawn()
        failures = []
        for key, shape in ((None, "underline"), ("Insert", "block"), ("Insert", "underline")):
            if key:
                run.keys(key)
            try:
                run.screen("the cursor drawn as %s" % shape, drawn(shape), timeout=5)
            except AssertionError as e:
                failures.append(str(e).split(";")[0] + ": drawn %r" %
                                (run.state()["cursorDrawn"],))
        run.keys("ctrl+u", "Return")
        run.menu()
        return failures

    def check_bells(self, run):
        """Each key of BEEPS rings xterm.js's bell once, each of SILENT
        not at all, and neither changes the line: pressed after an s, then
        an x that must follow the s, which Backspace takes away again."""
        run.keys("s")
        run.menu("s")
        wrong = []
        for key in BEEPS + SILENT:
            before = run.state()["bells"]
            run.keys(key, "x")
            s = run.menu("sx")
            rung = s.state["bells"] - before
            if rung != (1 if key in BEEPS else 0):
                wrong.append("%s: %d bells" % (key, rung))
            run.keys("BackSpace")
            run.menu("s")
        run.keys("BackSpace")
        run.menu()
        return wrong

    def walk_topics(self, run, colorterm):
        """Every page of the twelve topics as tmux shows it, every cell in
        the PC's colours. Returns each topic's first page and what differs."""
        reference = self.topic_pages_in_tmux()
        firsts, failures = {}, []
        for letter, pages in reference.items():
            run.keys(letter.lower(), "Return")
            previous = None
            for n, rows in enumerate(pages, 1):
                what = "topic %s, page %d" % (letter, n)
                s = run.screen(what, lambda s: page_waits(s) and s.text() != previous)
                if s.rows() != rows:
                    failures.append("%s differs from tmux's:\n%s\ntmux:\n%s" %
                                    (what, s, "\n".join(rows)))
                failures += self.check_colours(s, colorterm, what)
                firsts.setdefault(letter, s)
                previous = s.text()
                run.keys("Return")
            run.menu()
        return firsts, failures

    @classmethod
    def topic_pages_in_tmux(cls):
        """The rows of each page of each topic, in tmux (tests/e2e hold
        its screens to the content)."""
        if XtermjsTest.reference is not None:
            return XtermjsTest.reference
        letters = [row[17] for row in MENU_ROWS[7:19] if row[16:19].startswith("(")]
        pages = {}
        with harness.Pane() as pane:
            pane.wait_menu()
            for letter in letters:
                pane.type(letter.lower())
                pane.keys("Enter")
                pages[letter] = []
                previous = None
                while True:
                    s = pane.wait_screen(lambda s: (page_waits(s) and s.text() != previous) or
                                         (s.rows() == MENU_ROWS and s.cursor == MENU_CURSOR),
                                         "a page of topic %s" % letter)
                    if s.rows() == MENU_ROWS:
                        break
                    pages[letter].append(s.rows())
                    previous = s.text()
                    pane.keys("Enter")
        if len(pages) != 12 or not all(pages.values()):
            raise AssertionError("the menu's topics in tmux: %r" % {k: len(v)
                                                                    for k, v in pages.items()})
        XtermjsTest.reference = pages
        return pages

    def check_hand_back(self, run):
        """After the program: status 0, the modes, keys and cursor style as
        the probe and xterm.js showed them before. Returns what differs."""
        run.wait_file("probe-after.ready")
        run.wait_parsed()
        failures = emulators.probe_differences(run)
        modes_after = self.modes(run)
        for name, value in run.modes_before.items():
            if name != "cursorSet" and modes_after[name] != value:
                failures.append("xterm.js's %s: %r before, %r after the program" %
                                (name, value, modes_after[name]))
        if modes_after["cursorSet"] != run.modes_before["cursorSet"]:
            # xterm.js 6 keeps a shape set by a program apart from the
            # user's setting (CSI 0 SP q gives the setting back), and
            # reports the setting to the cursor-style request: the shape
            # put back is the user's, but held over a later change of the
            # setting.
            print("\n  the cursor shape put back, %r, is held as set by a program, not as the "
                  "user's setting" % (modes_after["cursorSet"],))
        return failures

    # --- the cases ------------------------------------------------------------

    def test_keys_screens_and_quit(self):
        """Direct colour: the menu, every page, the cursor, the key table,
        the bells, rows scrolled in, a paste, then Q."""
        run = self.start("truecolor")
        menu, failures = self.check_menu(run, "truecolor")
        pages, topic_failures = self.walk_topics(run, "truecolor")
        failures += topic_failures
        failures += self.check_bells(run)

        left_out = sorted(CASES_LEFT_OUT)
        print("\n  left out, needing a key Chromium or xterm.js keeps: %s" % ", ".join(left_out))
        for what, keys, letter in emulators.KEY_CASES:
            if what in CASES_LEFT_OUT:
                continue
            if what == "Ins":
                failures += self.check_cursor_shape(run)
            run.keys(*keys)
            run.keys("Return")
            expected = pages[letter].sig if letter else menu.sig
            try:
                shown = run.screen(what, lambda s: cells_differing(s.sig, expected) == 0,
                                   timeout=3)
            except AssertionError:
                shown = run.screen(what)
                failures.append("%s: %s\n%s" % (what, "topic %s not shown" % letter if letter
                                                else "the menu did not come back", shown))
            if letter or cells_differing(shown.sig, menu.sig):
                run.keys("Return")
            try:
                run.menu()
            except AssertionError:
                self.fail("no menu after %s; so far: %s" % (what, failures))

        # Rows scrolled in: a page longer than the text area and "Redo from
        # start" on its row 24, then a 255-character line at the menu.
        run.keys("n", "Return")
        page = run.screen("the notes' first page", lambda s: s.row(24).startswith(
            harness.CONTINUE_PROMPT))
        failures += self.check_colours(page, "truecolor", "the notes' first page")
        run.keys("a", "comma", "b", "Return")
        redo = run.screen("Redo from start", lambda s: s.row(23) == "Redo from start" and
                          s.cursor == (24, len(harness.CONTINUE_PROMPT) + 1))
        failures += self.check_colours(redo, "truecolor", "after Redo from start on row 24")
        run.keys("Return", "Return", "Return")
        run.menu()
        run.type("x" * 255)
        long_line = run.screen("a 255-character line", lambda s: s.ink(24, 44) and
                               s.cursor == (24, 45))
        failures += self.check_colours(long_line, "truecolor", "a 255-character line")
        failures += self.check_paste_refused(run, long_line)
        run.keys("Escape", emulators.blank_at(24, 44), "Return")
        run.menu()

        run.keys("q", "Return")
        failures += self.check_hand_back(run)
        self.assertEqual(failures, [], "\n" + "\n".join(failures))

    def check_paste_refused(self, run, full):
        """A paste of 40 characters into the full line, as VS Code pastes
        (xterm.js's paste): three groups of up to 16, each refused whole
        with a bell of its own; the line stays as it was."""
        before = run.state()["bells"]
        run.page.evaluate("varnoka.term.paste(%s)" % json.dumps("abcdefghij" * 4))
        run.screen("the bell after the paste",
                   lambda s: s.state["bells"] > before and s.sig == full.sig, timeout=5)
        time.sleep(0.3)  # any later bell of the paste
        s = run.screen("the line after the paste")
        failures = []
        if s.sig != full.sig or s.cursor != full.cursor:
            failures.append("the paste changed the full line:\n%s" % s)
        rung = s.state["bells"] - before
        if rung != 3:
            failures.append("the paste's three refused groups rang %d bells" % rung)
        return failures

    def test_break_in_the_256_colour_cube(self):
        """Without COLORTERM: the menu and a page in the 256-colour cube;
        then Ctrl-C, a key, and the terminal is as it was."""
        run = self.start(None)
        _, failures = self.check_menu(run, None)
        run.keys("h", "Return")
        page = run.screen("topic H", page_waits)
        failures += self.check_colours(page, None, "topic H's first page")
        run.keys("Return")
        run.screen("topic H's second page", lambda s: page_waits(s) and s.text() != page.text())
        # "Hit any key to return to system" on the next row.
        run.keys("x", "ctrl+c")
        s = run.screen("the break", lambda s: s.row(24) == "Hit any key to return to system")
        self.assertEqual(s.row(23), harness.CONTINUE_PROMPT + "x*Break*", str(s))
        # The break discards what is typed during its short pause: a key
        # until the program ends.
        deadline = time.monotonic() + WAIT_SECONDS
        while not os.path.exists(run.path("status")):
            if time.monotonic() > deadline:
                self.fail("the program did not end after the break's key")
            run.keys("space")
            try:
                harness.wait_until(lambda: os.path.exists(run.path("status")), "the end", 1)
            except AssertionError:
                pass
        failures += self.check_hand_back(run)
        self.assertEqual(failures, [], "\n" + "\n".join(failures))

    def test_resize(self):
        """Larger: the screen centred, in a black border; fewer rows: a band
        of the rows in use; narrower: the request for a larger window; back to 80
        by 25: the menu with what was typed. Every cell of the screen in the
        PC's colours throughout; then Q hands back."""
        run = self.start("truecolor")
        run.menu()
        run.type("abc")
        run.menu("abc")
        menu = run.menu_rows("abc")
        run.page.evaluate("varnoka.term.resize(100, 30)")
        # Centred, the offsets rounded down: rows 3 to 27, columns 11 to 90.
        s = run.screen("the menu centred at 100x30", lambda s: len(s.cells) == 30 and
                       [s.at(r + 2, 11, 80).rstrip() for r in range(1, 26)] == menu and
                       s.cursor == (24, 43))
        failures = self.check_colours(s, "truecolor", "the menu at 100x30", top=2, left=10)
        border = [(r, c) for r in range(1, 31) for c in range(1, 101)
                  if not (3 <= r <= 27 and 11 <= c <= 90) and
                  (s.cell(r, c).char != " " or s.attrs[r - 1][c - 1].split(" ")[1] != "r000000")]
        if border:
            failures.append("at 100x30, %d cells of the border not blank and black, first %r" %
                            (len(border), border[:6]))
        run.page.evaluate("varnoka.term.resize(80, 20)")
        s = run.screen("a band of the menu at 80x20", lambda s: len(s.cells) == 20 and
                       band_top(s, menu) and s.cursor == (22 - band_top(s, menu) + 1, 33))
        failures += self.check_colours(s, "truecolor", "the band at 80x20", rows=20)
        run.page.evaluate("varnoka.term.resize(60, 20)")
        run.screen("the request for a larger window at 60x20", lambda s: len(s.cells) == 20 and
                   the_request(s, 60))
        run.page.evaluate("varnoka.term.resize(80, 25)")
        s = run.screen("the menu again at 80x25", lambda s: len(s.cells) == 25 and
                       s.rows() == menu and s.cursor == (22, 33))
        failures += self.check_colours(s, "truecolor", "the menu again at 80x25")
        run.keys("ctrl+u", "q", "Return")
        failures += self.check_hand_back(run)
        self.assertEqual(failures, [], "\n" + "\n".join(failures))

    def test_kept_keys(self):
        """Each key of KEPT, in a page of its own without the program, then
        z: only the z comes, or Chromium closes the page (Ctrl-W)."""
        sent = {}
        server = bridge.Bridge(NODE_MODULES, ["true"], {})
        try:
            for key in sorted(KEPT):
                page = self.browser.new_page(server.url(VERSION, pty=False))
                try:
                    page.wait("window.varnoka !== undefined", "the page")
                    try:
                        page.press(key)
                        page.press("z")
                        sent[key] = "".join(page.wait("varnoka.sent.length && varnoka.sent",
                                                      "the z", timeout=3))
                    except (AssertionError, ConnectionError, OSError) as e:
                        sent[key] = "page closed" if not self.page_alive(page) else repr(e)
                finally:
                    page.close()
        finally:
            server.close()
        print("\n  what xterm.js sent for each kept key, then z: %r" % sent)
        self.assertEqual({k: v for k, v in sent.items() if v not in ("z", "page closed")}, {})

    def page_alive(self, page):
        targets = self.browser.browser.call("Target.getTargets")["targetInfos"]
        return any(t["targetId"] == page.target for t in targets)


def page_waits(s):
    """A page shown whole: the cursor right after a prompt of "Hit
    enter" on its row."""
    r, c = s.cursor
    return s.cursor_shown and s.row(r).startswith("               Hit enter") and \
        c == len(s.row(r)) + 1


def band_top(s, screen_rows):
    """The screen row that the window's first row shows, where the window
    shows consecutive rows of screen_rows; None where it does not."""
    height = len(s.cells)
    for top in range(1, 25 - height + 2):
        if s.rows() == screen_rows[top - 1:top - 1 + height]:
            return top
    return None


def the_request(s, width):
    """One row, within the width, asking for 80 columns (and as many rows
    as the screen has in use)."""
    rows = [r for r in s.rows() if r]
    return len(rows) == 1 and s.row(1) == rows[0] and "80" in rows[0] and len(rows[0]) <= width


def main():
    global VERSION
    if len(sys.argv) < 3 or sys.argv[2] not in VERSIONS:
        sys.exit("usage: test_xtermjs.py PROGRAM VERSION (one of %s)" % ", ".join(VERSIONS))
    VERSION = sys.argv.pop(2)
    harness.main()


if __name__ == "__main__":
    main()
