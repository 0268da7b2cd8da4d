#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""varnoka-help on a real Linux console: the VGA text console of a Linux
guest in QEMU (see guest.py), 80x25 and 80x50, and the framebuffer console
at 128x48; TERM=linux, no locale.

    test_linux_console.py PROGRAM [unittest options]

One boot for each mode serves its tests; each test starts the program from
the guest's shell on tty1 and ends it, and a test that leaves the guest in
an unknown state has it booted again for the next. Keys are key events on
the emulated keyboard, and Ctrl is held until the program has shown what it
did with the key: on this console Left and Ctrl-Left (Right, Home, End,
PgUp, PgDn likewise) send the same bytes, and the program asks the keyboard
whether Ctrl is down. The screen is the text memory itself, cell by cell,
with the cursor's place and shape from the VGA registers (on the
framebuffer console, the kernel's /dev/vcsa1: the cells and the cursor's
place); the bell is the kernel's.

What is checked:
- the menu exactly: every cell's character and attribute (0x17, light grey
  on blue), the cursor after the prompt, in the underline shape;
- the line editor with real keys: Left, Home, Ctrl-Right, Ins (the lower
  half block, and insertion), End, Ctrl-Left, Ctrl-End, Backspace, Esc;
  Ctrl-Home, Ctrl-PgUp and Ctrl-PgDn leave the line alone and sound the
  bell;
- topic H's three pages, each with its prompt;
- Q: a blank screen in attribute 0x07, the shell's prompt at the top, the
  cursor in its underline shape, status 0 and `stty -a` as before;
- the break (Ctrl-C): *Break* after the typed text, the message below, one
  key ends the program, and the shell takes commands again with its modes
  as before;
- in the 80x50 text mode and on the 128x48 framebuffer console, the screen
  centred with every cell around it a blank on black: the menu exactly,
  topic N's pages (the first scrolls inside the screen alone), Q handing
  back the whole console blank with the shell's prompt on row 1, and the
  break leaving the shell's prompt at the first cell.
"""

import glob
import os
import re
import struct
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
import guest  # noqa: E402
import harness  # noqa: E402
from harness import (CONTINUE_PROMPT, MENU_CURSOR, MENU_PROMPT, MENU_ROWS,  # noqa: E402
                     MENU_SCREEN)

MENU_ATTRIBUTE = 0x17  # light grey on blue
SYSTEM_ATTRIBUTE = 0x07  # light grey on black, the console's own
HIT_ANY_KEY = "Hit any key to return to system"
MAIN_MENU_PROMPT = "               Hit enter to go to main menu:"
# The menu's prompt: its row, and the cursor's column when the line is empty.
PROMPT_ROW, PROMPT_END = MENU_CURSOR


def require_file(path, what, package):
    """As harness.require_tool, for a file the test needs: without it the
    tests are skipped (exit 77), or fail with VARNOKA_REQUIRE_ALL_TESTS=1."""
    if path and os.access(path, os.R_OK):
        return path
    reason = "%s not found (Debian package %s)" % (what, package)
    if os.environ.get("VARNOKA_REQUIRE_ALL_TESTS") == "1":
        raise AssertionError(reason + ", and VARNOKA_REQUIRE_ALL_TESTS=1 asks for every test")
    if reason not in harness.MISSING:
        harness.MISSING.append(reason)
    raise unittest.SkipTest(reason)


def kernel_image():
    """The guest's kernel: VARNOKA_LINUX_KERNEL, or the newest of
    /boot/vmlinuz-*."""
    chosen = os.environ.get("VARNOKA_LINUX_KERNEL")
    if chosen:
        return require_file(chosen, "the kernel image VARNOKA_LINUX_KERNEL=" + chosen,
                            "linux-image-amd64")

    def version(path):
        return [int(n) if n.isdigit() else n for n in re.split(r"(\d+)", path)]
    images = sorted(glob.glob("/boot/vmlinuz-*"), key=version)
    return require_file(images[-1] if images else None,
                        "a readable Linux kernel image (/boot/vmlinuz-*)", "linux-image-amd64")


def x86_64_program(path):
    with open(path, "rb") as f:
        header = f.read(20)
    if header[:4] != b"\x7fELF" or struct.unpack_from("<H", header, 18)[0] != 62:
        raise AssertionError("%s is not an x86-64 ELF program: the guest is an x86-64 PC" % path)
    return path


# ----------------------------------------------------------------------------
# The guests, one for each mode (the kernel's vga= option), each booted once
# for all its tests

_machines = {}  # vga= option: the guest booted with it
_boot_failures = {}


def machine(vga):
    """The running guest in mode `vga` at its shell's prompt; booted
    when there is none, or when the last test left it in an unknown state.
    A boot that failed is not tried again: the tests after it fail at once."""
    if vga in _boot_failures:
        raise AssertionError("the guest did not boot: " + _boot_failures[vga])
    m = _machines.get(vga)
    if m is not None and not m.at_shell:
        del _machines[vga]
        m.__exit__(None, None, None)
        m = None
    if m is None:
        program = x86_64_program(harness.program())
        qemu = harness.require_tool("qemu-system-x86_64", "qemu-system-x86")
        busybox = harness.require_tool("busybox", "busybox-static")
        kernel = kernel_image()
        m = guest.Machine(qemu, kernel, program, busybox, vga=vga,
                          wait_seconds=harness.WAIT_SECONDS)
        try:
            m.__enter__()
        except guest.GuestError as e:
            _boot_failures[vga] = str(e).split("\n")[0]
            raise
        m.at_shell = True
        _machines[vga] = m
    return m


def tearDownModule():
    while _machines:
        _machines.popitem()[1].__exit__(None, None, None)


# ----------------------------------------------------------------------------


def at_menu_prompt(s):
    return s.row(PROMPT_ROW) == MENU_PROMPT.rstrip() and s.cursor == (PROMPT_ROW, PROMPT_END)


def at_shell_prompt(s):
    return s.cursor is not None and s.row(s.cursor[0]) == guest.PROMPT.rstrip() and \
        s.cursor[1] == len(guest.PROMPT) + 1


class ConsoleTestCase(unittest.TestCase):
    maxDiff = None
    vga = "normal"  # the guest's text mode, 80x25

    def setUp(self):
        self.m = machine(self.vga)

    # --- starting and ending the program ---------------------------------

    def start(self, then=at_menu_prompt):
        """Records the terminal's modes, starts the program, and waits for
        its menu (`then`)."""
        self.m.at_shell = False
        self.m.command("stty -a >/tmp/before; varnoka-help", then=then)
        return self.m.screen()

    def line_is(self, text, column, what):
        """Waits for the menu's prompt line to read `text` after the prompt,
        with the cursor at `column`."""
        row = (MENU_PROMPT + text).rstrip()
        return self.m.wait_for(
            lambda s: s.row(PROMPT_ROW) == row and s.cursor == (PROMPT_ROW, column),
            "%s: %r with the cursor at column %d" % (what, text, column))

    def ctrl(self, key, then, what):
        """Ctrl-`key`, Ctrl held until the screen satisfies `then`."""
        with self.m.hold("ctrl"):
            self.m.press(key)
            return self.m.wait_for(then, what)

    def press_until_ended(self, key):
        """Presses key until the shell's prompt is back. The program throws
        away the keys typed in a short pause after the break's message, so
        a key may need pressing again; one that is thrown away changes
        nothing."""
        for attempt in range(10):
            self.m.press(key)
            try:
                return self.m.wait_for(at_shell_prompt, "the shell's prompt after the break",
                                       timeout=3)
            except guest.GuestError:
                if attempt == 9:
                    raise

    def assert_modes_as_before(self):
        """`stty -a` now, shown on the screen beside the one recorded before
        the program ran: the same."""
        s = self.m.command("stty -a >/tmp/after; clear; cat /tmp/before; echo =; cat /tmp/after")
        rows = s.rows()[:s.cursor[0] - 1]
        self.assertIn("=", rows, str(s))
        split = rows.index("=")
        before, after = rows[:split], rows[split + 1:]
        self.assertTrue(before and before[0].startswith("speed "), str(s))
        self.assertEqual(after, before, "the terminal's modes changed")

    def assert_status(self, status):
        s = self.m.command("echo status=$?")
        self.assertEqual(s.row(s.cursor[0] - 1), "status=%d" % status, str(s))

    def quit_and_assert_handed_back(self, line_is=None, shape="underline"):
        """Q and Enter at the menu: a blank screen in the console's own
        colours with the shell's prompt at the top, the cursor in its own
        shape (`shape`, None where it cannot be read); status 0; the modes
        as before. `line_is` waits for the q typed (line_is by default)."""
        self.m.type("q")
        (line_is or self.line_is)("q", PROMPT_END + 1, "q typed")
        self.m.press("ret")
        s = self.m.wait_for(at_shell_prompt, "the shell's prompt after Q")
        self.assertEqual(s.cursor, (1, len(guest.PROMPT) + 1), str(s))
        expected = [guest.PROMPT.ljust(s.width)] + [" " * s.width] * (s.height - 1)
        self.assertEqual([s.line(r) for r in range(1, s.height + 1)], expected)
        self.assertEqual(s.attributes(), {SYSTEM_ATTRIBUTE: s.width * s.height}, str(s))
        if shape:
            self.assertEqual(s.cursor_shape(), shape, str(s))
        self.assert_status(0)
        self.assert_modes_as_before()
        self.m.at_shell = True


class Menu(ConsoleTestCase):
    def test_menu_exactly_then_q_hands_the_console_back(self):
        s = self.start()
        self.assertEqual([s.line(r) for r in range(1, guest.ROWS + 1)], MENU_SCREEN)
        self.assertEqual(s.attributes(), {MENU_ATTRIBUTE: guest.COLUMNS * guest.ROWS}, str(s))
        self.assertEqual(s.cursor, MENU_CURSOR)
        self.assertEqual(s.cursor_shape(), "underline", str(s))
        self.quit_and_assert_handed_back()


class LineEditing(ConsoleTestCase):
    def test_editing_keys_from_the_keyboard(self):
        self.start()
        m = self.m
        m.type("abc def")
        self.line_is("abc def", 37, "typed")
        m.press("left")
        self.line_is("abc def", 36, "Left")
        m.press("home")
        self.line_is("abc def", 30, "Home")
        self.ctrl("right", lambda s: s.cursor == (PROMPT_ROW, 34),
                  "Ctrl-Right to the start of 'def' (Right alone moves one column)")
        self.line_is("abc def", 34, "Ctrl-Right")

        m.press("insert")
        s = m.wait_for(lambda s: s.cursor_shape() == "lower half", "Ins: the cursor's shape")
        self.assertEqual(s.cursor, (PROMPT_ROW, 34))
        m.type("X")
        s = self.line_is("abc Xdef", 35, "X inserted")
        self.assertEqual(s.cursor_shape(), "lower half", "insert mode ended by typing")
        m.press("end")
        s = self.line_is("abc Xdef", 38, "End")
        self.assertEqual(s.cursor_shape(), "underline", "insert mode after End")

        self.ctrl("left", lambda s: s.cursor == (PROMPT_ROW, 34),
                  "Ctrl-Left to the start of 'Xdef' (Left alone moves one column)")
        self.line_is("abc Xdef", 34, "Ctrl-Left")
        self.ctrl("end", lambda s: s.row(PROMPT_ROW) == MENU_PROMPT + "abc",
                  "Ctrl-End deleting to the end (End alone moves there)")
        self.line_is("abc", 34, "Ctrl-End")
        m.press("backspace")
        self.line_is("abc", 33, "Backspace over the space")
        m.press("backspace")
        s = self.line_is("ab", 32, "Backspace over 'c'")

        # Keys that mean nothing here: the bell, and the line as it was.
        for key, name in (("home", "Ctrl-Home"), ("pgup", "Ctrl-PgUp"), ("pgdn", "Ctrl-PgDn")):
            bells = m.bells()
            with m.hold("ctrl"):
                m.press(key)
                m.wait_for_bell(bells, name)
            s = m.screen()
            self.assertEqual(s.row(PROMPT_ROW), MENU_PROMPT + "ab", name + "\n" + str(s))
            self.assertEqual(s.cursor, (PROMPT_ROW, 32), name)
            self.assertEqual(m.bells(), bells + 1, name)

        m.press("esc")
        s = self.line_is("", PROMPT_END, "Esc")
        self.assertEqual([s.line(r) for r in range(1, guest.ROWS + 1)], MENU_SCREEN)
        self.assertEqual(s.attributes(), {MENU_ATTRIBUTE: guest.COLUMNS * guest.ROWS}, str(s))
        self.quit_and_assert_handed_back()


class Topic(ConsoleTestCase):
    def test_topic_h_pages_then_q(self):
        # (row and text of a line, prompt row) of each page
        pages = [
            ((4, "Interest on bonds is compounded several ways depending on"), 15),
            ((4, "How interest on the bonds compounded continued;"), 23),
            ((3, "How interest on the bonds compounded continued;"), 10),
        ]
        self.start()
        self.m.type("h")
        self.line_is("h", PROMPT_END + 1, "h typed")
        self.m.press("ret")
        for number, ((row, text), prompt_row) in enumerate(pages, 1):
            s = self.m.wait_for(
                lambda s: s.row(prompt_row) == CONTINUE_PROMPT and
                s.cursor == (prompt_row, len(CONTINUE_PROMPT) + 1),
                "page %d with its prompt on row %d" % (number, prompt_row))
            self.assertEqual(s.row(row), " " * 9 + text, str(s))
            for r in range(prompt_row + 1, guest.ROWS + 1):
                self.assertEqual(s.line(r), " " * guest.COLUMNS, "page %d\n%s" % (number, s))
            self.assertEqual(s.attributes(), {MENU_ATTRIBUTE: guest.COLUMNS * guest.ROWS},
                             "page %d\n%s" % (number, s))
            self.assertEqual(s.cursor_shape(), "underline", str(s))
            self.m.press("ret")
        s = self.m.wait_for(lambda s: at_menu_prompt(s) and s.row(5) == MENU_ROWS[4],
                            "the menu after the third page")
        self.assertEqual([s.line(r) for r in range(1, guest.ROWS + 1)], MENU_SCREEN)
        self.quit_and_assert_handed_back()


class Break(ConsoleTestCase):
    def test_ctrl_c_then_a_key_ends_the_program(self):
        self.start()
        self.m.type("abc")
        self.line_is("abc", 33, "typed")
        s = self.ctrl("c", lambda s: s.row(PROMPT_ROW + 1) == HIT_ANY_KEY, "the break's message")
        self.assertEqual(s.row(PROMPT_ROW), MENU_PROMPT + "abc*Break*", str(s))
        self.assertEqual(s.row(5), MENU_ROWS[4], "the menu is still there\n%s" % s)
        s = self.press_until_ended("x")
        prompt_row = s.cursor[0]
        for c in range(1, len(guest.PROMPT) + 1):
            self.assertEqual(s.attribute(prompt_row, c), SYSTEM_ATTRIBUTE,
                             "the shell's prompt in the console's colours\n%s" % s)
        self.assertEqual(s.cursor_shape(), "underline", str(s))
        self.assert_status(0)
        self.assert_modes_as_before()
        s = self.m.command("echo ok$((6*7))")
        self.assertEqual(s.row(s.cursor[0] - 1), "ok42", str(s))
        self.m.at_shell = True


# ----------------------------------------------------------------------------
# Larger screens: the 80x25 screen centred, black around it

BORDER_ATTRIBUTE = 0x07  # black behind the screen, as a PC monitor's border


class Centred:
    """Tests of a console larger than 80x25 (mixed into a ConsoleTestCase):
    `size` (rows, columns) it must have; `shapes` whether the cursor's shape
    can be read there."""
    size = None
    shapes = True

    @property
    def top(self):
        """Rows above the screen: half of those spare, rounded down."""
        return (self.size[0] - guest.ROWS) // 2

    @property
    def left(self):
        return (self.size[1] - guest.COLUMNS) // 2

    def at(self, row, column):
        """Where the screen's cell (row, column) stands on the console."""
        return (row + self.top, column + self.left)

    def inside(self, s):
        """The 25 rows of 80 characters where the screen stands."""
        return [s.line(self.top + r)[self.left:self.left + guest.COLUMNS]
                for r in range(1, guest.ROWS + 1)]

    def at_menu_prompt(self, s):
        return (s.height, s.width) == self.size and \
            s.row(self.top + PROMPT_ROW) == (" " * self.left + MENU_PROMPT).rstrip() and \
            s.cursor == self.at(PROMPT_ROW, PROMPT_END)

    def line_is_at(self, text, column, what):
        """As line_is, on the centred menu."""
        row = (" " * self.left + MENU_PROMPT + text).rstrip()
        return self.m.wait_for(
            lambda s: s.row(self.top + PROMPT_ROW) == row and
            s.cursor == self.at(PROMPT_ROW, column),
            "%s: %r with the cursor at column %d" % (what, text, column))

    def assert_underline(self, s, what):
        if self.shapes:
            self.assertEqual(s.cursor_shape(), "underline", "%s\n%s" % (what, s))

    def assert_centred(self, s, screen, what):
        """`screen` (25 rows of 80 characters) at its place, every cell of it
        in light grey on blue; every cell around it a blank in black."""
        self.assertEqual((s.height, s.width), self.size, "the console's size\n%s" % s)
        self.assertEqual(self.inside(s), screen, "%s\n%s" % (what, s))
        top, left = self.top, self.left
        for r in range(1, s.height + 1):
            for c in range(1, s.width + 1):
                on_screen = top < r <= top + guest.ROWS and left < c <= left + guest.COLUMNS
                want = (ord(screen[r - top - 1][c - left - 1]), MENU_ATTRIBUTE) if on_screen \
                    else (ord(" "), BORDER_ATTRIBUTE)
                self.assertEqual(s.cells[r - 1][c - 1], want,
                                 "%s: row %d column %d\n%s" % (what, r, c, s))

    def page(self, row, text, prompt_row, what, prompt=CONTINUE_PROMPT):
        """Waits for a topic's page, `text` on `row` and its prompt on
        `prompt_row` with the cursor after it, and checks the rows below the
        prompt blank."""
        indent = " " * self.left
        s = self.m.wait_for(
            lambda s: s.row(self.top + row) == indent + " " * 9 + text and
            s.row(self.top + prompt_row) == indent + prompt and
            s.cursor == self.at(prompt_row, len(prompt) + 1), what)
        for r in range(prompt_row + 1, guest.ROWS + 1):
            self.assertEqual(self.inside(s)[r - 1], " " * guest.COLUMNS,
                             "%s: row %d\n%s" % (what, r, s))
        self.assert_underline(s, what)
        return s

    def test_menu_centred_a_topic_that_scrolls_then_q_at_the_top_left(self):
        s = self.start(then=self.at_menu_prompt)
        self.assert_centred(s, MENU_SCREEN, "the menu")
        self.assert_underline(s, "the menu")

        # N's first page scrolls the text area by one row: the scroll stays
        # inside the screen's rows 1 to 24, the border and row 25 as they
        # were.
        self.m.type("n")
        self.line_is_at("n", PROMPT_END + 1, "n typed")
        self.m.press("ret")
        s = self.page(1, "NOTES, HINTS & MISC.:", 24, "N's first page, scrolled")
        self.assert_centred(s, self.inside(s), "N's first page")
        self.m.press("ret")
        self.page(2, "SUPPORT POLICY", 24, "N's second page")
        self.m.press("ret")
        self.page(3, "Do you want more information about your saving bonds?", 23,
                  "N's third page", prompt=MAIN_MENU_PROMPT)
        self.m.press("ret")
        s = self.m.wait_for(lambda s: self.at_menu_prompt(s) and
                            self.inside(s)[4] == MENU_SCREEN[4], "the menu after N")
        self.assert_centred(s, MENU_SCREEN, "the menu after N")
        self.quit_and_assert_handed_back(line_is=self.line_is_at,
                                         shape="underline" if self.shapes else None)

    def test_the_break_centred_then_the_shell_at_the_top_left(self):
        self.start(then=self.at_menu_prompt)
        self.m.type("abc")
        self.line_is_at("abc", PROMPT_END + 3, "typed")
        s = self.ctrl("c", lambda s: self.inside(s)[PROMPT_ROW].rstrip() == HIT_ANY_KEY,
                      "the break's message")
        screen = list(MENU_SCREEN)
        screen[PROMPT_ROW - 1] = (MENU_PROMPT + "abc*Break*").ljust(guest.COLUMNS)
        screen[PROMPT_ROW] = HIT_ANY_KEY.ljust(guest.COLUMNS)
        self.assert_centred(s, screen, "the break's lines")
        s = self.press_until_ended("x")
        # The shell's prompt starts at the window's first cell, over the
        # border, not in the middle of the window.
        self.assertEqual(s.cursor, (1, len(guest.PROMPT) + 1), str(s))
        self.assertEqual(s.line(1), guest.PROMPT.ljust(s.width), str(s))
        self.assert_underline(s, "the shell's prompt")
        self.assert_status(0)
        self.assert_modes_as_before()
        self.m.at_shell = True


class LargerTextMode(Centred, ConsoleTestCase):
    """The kernel's vga=ext: the VGA's 80x50 text mode, 8 scan lines a cell."""
    vga = "ext"
    size = (50, 80)


class FramebufferConsole(Centred, ConsoleTestCase):
    """The framebuffer console on a 1024x768 VESA mode: 128x48 cells of 8
    by 16 pixels (an odd number of rows to spare), read from /dev/vcsa1
    (no shapes there)."""
    vga = "0x317"
    size = (48, 128)
    shapes = False


if __name__ == "__main__":
    harness.main()
