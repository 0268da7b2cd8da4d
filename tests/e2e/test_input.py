#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Keyboard input: the line editor's keys (scenarios.py, which the Windows
build runs too), and input that is not plain ASCII: characters of code
page 437 typed in a UTF-8 locale, characters the code page lacks, invalid
UTF-8, and a long paste of random bytes."""

import os
import random
import time

import harness
import scenarios
from harness import MENU_PROMPT, Pane, TerminalTestCase

# A leak guard, not a performance goal: the program holds one line and one
# screen, whatever it is fed. Sanitizer builds set their own bound.
MEMORY_LIMIT_KB = int(os.environ.get("VARNOKA_E2E_MEMORY_LIMIT_KB", 16 * 1024))


def settle_bells(pane, expected):
    """Rings a beep the program is sure to give (Up) and returns the count of
    bells once it has arrived: any bell before it arrived first."""
    pane.keys("Up")
    harness.wait_until(lambda: pane.bells() >= expected + 1, "the bell of Up")
    time.sleep(0.2)  # a stray bell would have been counted by now
    return pane.bells()


class LineEditing(scenarios.LineEditing, TerminalTestCase):
    launcher = scenarios.NATIVE


class Utf8Keyboard(TerminalTestCase):
    def test_code_page_characters_enter_and_show_as_their_glyphs(self):
        typed = "éü½£Çÿ"
        # What the test takes for granted: code page 437 holds them all.
        self.assertEqual(typed.encode("cp437"), b"\x82\x81\xab\x9c\x80\x98")
        with Pane() as pane:
            pane.wait_menu()
            pane.type(typed)
            s = pane.wait_text(MENU_PROMPT + typed, row=22)
            self.assertEqual(s.cursor, (22, 30 + len(typed)))
            self.assertEqual(settle_bells(pane, 0), 1, "a code page character beeped")
            # Each is one character of the line: one Backspace takes one.
            pane.keys("BSpace", "BSpace")
            s = pane.wait_text(MENU_PROMPT + typed[:-2], row=22)
            self.assertEqual(s.row(22), MENU_PROMPT + typed[:-2])
            self.assertEqual(s.cursor, (22, 30 + len(typed) - 2))
            pane.keys("Enter")
            pane.wait_menu()

    def test_characters_the_code_page_lacks_beep_and_enter_nothing(self):
        for c in "ł€ж":
            with self.assertRaises(UnicodeEncodeError):
                c.encode("cp437")
        with Pane() as pane:
            pane.wait_menu()
            pane.type("a")
            pane.wait_text(MENU_PROMPT + "a", row=22)
            bells = 0
            for c in "ł€ж":
                pane.type(c)
                harness.wait_until(lambda: pane.bells() > bells, "the bell for %r" % c)
                bells = pane.bells()
            pane.type("b")
            s = pane.wait_text(MENU_PROMPT + "ab", row=22)
            self.assertEqual(s.row(22), MENU_PROMPT + "ab")
            self.assertEqual(s.cursor, (22, 32))

    def test_invalid_utf8_never_desynchronises_the_decoder(self):
        # (bytes sent, what the line shows of them)
        cases = [
            (b"\xff", ""),                    # never valid
            (b"\xc3(", "("),                  # a lead byte and no continuation
            (b"\xe2\x82a", "a"),              # a sequence cut short
            (b"\xf0\x9f\x98b", "b"),          # a four-byte one cut short
            (b"\xed\xa0\x80c", "c"),          # a surrogate
            (b"\xc0\xafd", "d"),              # an overlong slash
            (b"\x80\xbfe", "e"),              # stray continuation bytes
            (b"\xf4\x90\x80\x80f", "f"),      # past U+10FFFF
            (b"\xc3\xa9", "é"),               # and a good one after them all
        ]
        with Pane() as pane:
            pane.wait_menu()
            shown = ""
            for data, expect in cases:
                with self.subTest(data=data):
                    pane.send_bytes(data + b"|")
                    shown += expect + "|"
                    s = pane.wait_text(MENU_PROMPT + shown, row=22)
                    self.assertEqual(s.row(22), MENU_PROMPT + shown)
                    self.assertEqual(s.cursor, (22, 30 + len(shown)))
            self.assertGreater(pane.bells(), 0)
            # All of it at once, as one read.
            pane.keys("Escape")
            pane.wait_screen(lambda s: s.row(22) == MENU_PROMPT.rstrip() and
                             s.cursor == (22, 30), "the line cleared")
            pane.paste(b"".join(data + b"|" for data, _ in cases))
            s = pane.wait_text(MENU_PROMPT + "|(|a|b|c|d|e|f|é|", row=22)
            self.assertEqual(s.cursor, (22, 30 + len(shown)))
            pane.keys("C-u")
            pane.type("q")
            pane.keys("Enter")
            self.assert_handed_back(pane, 0)


class RepliesBetweenKeys(TerminalTestCase):
    def test_a_terminals_replies_between_typed_keys_are_never_typed(self):
        # A mode report (DECRPM) in both forms, and an OSC 52 clipboard reply
        # of 300 bytes, longer than any sequence the program holds.
        osc = b"\x1b]52;c;" + b"QUJD" * 73 + b"\x1b\\"
        self.assertGreater(len(osc), 300)
        with Pane() as pane:
            pane.wait_menu()
            pane.type("ab")
            pane.send_bytes(b"\x1b[?2004;1$y")
            pane.type("cd")
            pane.send_bytes(b"\x1b[4;2$y")
            pane.type("ef")
            pane.send_bytes(osc)
            pane.type("gh")
            s = pane.wait_text(MENU_PROMPT + "abcdefgh", row=22)
            self.assertEqual(s.row(22), MENU_PROMPT + "abcdefgh")
            self.assertEqual(s.cursor, (22, 38))
            # Nothing came after: a bell would have been the tail of a reply.
            self.assertEqual(settle_bells(pane, 0), 1, "a reply beeped")
            s = pane.screen()
            self.assertEqual(s.row(22), MENU_PROMPT + "abcdefgh")
            pane.keys("C-u")
            pane.type("q")
            pane.keys("Enter")
            self.assert_handed_back(pane, 0)


class RandomPaste(TerminalTestCase):
    SIZE = 1 << 20

    def random_bytes(self):
        """1 MB of random bytes from a fixed seed: NULs, control codes,
        escape sequences cut short, invalid UTF-8 and all. Left out are only
        the keys that would end the line or the program (Enter, Ctrl-C, the
        keypad's Enter), so that it all lands in the menu's one line."""
        rnd = random.Random(20240615)
        data = bytearray(rnd.randbytes(self.SIZE))
        for i, b in enumerate(data):
            if b in (0x03, 0x0D):
                data[i] = 0x20
            elif b == ord("O") and i > 0 and data[i - 1] == 0x1B:
                data[i] = ord("o")
        # Escape sequences that run on, and some that are cut short.
        for i in range(0, self.SIZE - 64, 4099):
            data[i:i + 3] = b"\x1b[1"
        for i in range(7, self.SIZE - 64, 8191):
            data[i:i + 40] = b"\x1b[" + b"9" * 38
        return bytes(data)

    def test_a_paste_of_random_bytes_leaves_the_program_working(self):
        data = self.random_bytes()
        with Pane() as pane:
            pane.wait_menu()
            pid = pane.pid()
            read_before = read_chars(pid)
            pane.paste(data)
            harness.wait_until(lambda: read_chars(pid) - read_before >= len(data),
                               "the program to read the paste", timeout=120)
            s = pane.wait_screen(lambda s: s.cursor_shown, "the program waiting for a key")
            self.assertTrue(os.path.exists("/proc/%d" % pid))
            # The line: from the end of the prompt on, along the rows of the
            # text area, at most 255 cells.
            prompt = max(r for r in range(1, 25) if s.row(r).startswith(MENU_PROMPT.rstrip()))
            cells = s.at(prompt, 30, 51) + "".join(s.at(r, 1, 80) for r in range(prompt + 1, 25))
            self.assertLessEqual(len(cells.rstrip()), 255, str(s))
            self.assertEqual(s.at(prompt, 1, 29), MENU_PROMPT)
            self.assertLessEqual(peak_memory_kb(pid), MEMORY_LIMIT_KB)
            # Esc clears the line, and Q still quits.
            time.sleep(0.1)  # past the wait for the rest of a cut sequence
            pane.keys("Escape")
            s = pane.wait_screen(
                lambda s: s.cursor == (prompt, 30) and
                (s.at(prompt, 30, 51) + "".join(s.at(r, 1, 80)
                                                for r in range(prompt + 1, 25))).strip() == "",
                "the line cleared")
            pane.type("q")
            pane.keys("Enter")
            self.assert_handed_back(pane, 0, cursor=(1, 1))


def read_chars(pid):
    with open("/proc/%d/io" % pid) as f:
        for line in f:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    raise AssertionError("no rchar in /proc/%d/io" % pid)


def peak_memory_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise AssertionError("no VmHWM in /proc/%d/status" % pid)


if __name__ == "__main__":
    harness.main()
