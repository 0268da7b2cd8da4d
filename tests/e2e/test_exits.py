#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every way out of the program hands the terminal back as it was found:
the same modes, the cursor shown in its own shape, the whole screen the
scrolling region, the terminal's own colours. Signals that end a program
end it with that signal; the ways out of the viewer itself with status 0."""

import signal

import harness
from harness import MENU_PROMPT, Pane, TerminalTestCase


class EndingSignals(TerminalTestCase):
    def test_signals_end_the_program_with_the_signal_after_handing_back(self):
        # Asked to end, and crashes: the crash handler restores the terminal
        # from what it prepared in advance before dying of the signal.
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGSEGV,
                    signal.SIGABRT):
            with self.subTest(signal=sig.name), Pane() as pane:
                pane.wait_menu()
                pane.scroll_the_text_area()
                pane.type("abc")
                pane.wait_text(MENU_PROMPT + "abc", row=24)
                pane.kill(sig)
                self.assert_handed_back(pane, 128 + sig)

    def test_ending_signal_at_a_topic_page_and_in_the_break(self):
        with Pane() as pane:
            pane.wait_menu()
            pane.type("n")
            pane.keys("Enter")
            pane.wait_text(harness.CONTINUE_PROMPT, row=24)
            pane.kill(signal.SIGTERM)
            self.assert_handed_back(pane, 128 + signal.SIGTERM)
        with Pane() as pane:
            pane.wait_menu()
            pane.keys("C-c")
            pane.wait_text("Hit any key to return to system")
            pane.kill(signal.SIGHUP)
            self.assert_handed_back(pane, 128 + signal.SIGHUP)

    def test_a_signal_ignored_at_the_start_stays_ignored(self):
        # As under nohup: the hangup is ignored, and the program goes on.
        with Pane(ignore=["SIGHUP"]) as pane:
            pane.wait_menu()
            pane.kill(signal.SIGHUP)
            pane.type("h")
            pane.keys("Enter")
            pane.wait_text(harness.CONTINUE_PROMPT, row=15)
            self.assertFalse(pane.finished())
            pane.kill(signal.SIGTERM)
            self.assert_handed_back(pane, 128 + signal.SIGTERM)


class OutsideInterrupt(TerminalTestCase):
    def test_sigint_from_outside_is_the_break(self):
        with Pane() as pane:
            pane.wait_menu()
            pane.type("xy")
            pane.keys("Home")
            pane.wait_screen(lambda s: s.cursor == (22, 30) and "xy" in s.row(22), "Home")
            pane.kill(signal.SIGINT)
            s = pane.wait_text("Hit any key to return to system", row=23)
            self.assertEqual(s.row(22), MENU_PROMPT + "xy*Break*")
            harness.press_until_ended(pane, "Space")
            self.assert_handed_back(pane, 0)


class EndOfInput(TerminalTestCase):
    def test_input_at_end_of_file_quits_like_q(self):
        # The keyboard is /dev/null, the screen the terminal: the menu is
        # drawn, the input ends at once, and the viewer quits.
        with Pane(stdin="/dev/null") as pane:
            self.assertEqual(pane.status(), 0)
            s = pane.screen()
            self.assertEqual(s.rows(), [""] * 25, str(s))
            self.assert_handed_back(pane, 0, cursor=(1, 1))
            # The menu was drawn before the input ended.
            self.assertIn(b"Input Please:", pane.output_bytes())

    def test_the_terminal_closing_ends_the_program(self):
        # The pane goes away under the program: its terminal hangs up.
        # Without a shell to pass the hangup on, the program sees the end
        # of its input and quits with status 0; with one, it may see the
        # hangup signal first.
        for forward, statuses in ((False, {0}), (True, {0, 128 + signal.SIGHUP})):
            with self.subTest(forward_hangup=forward), Pane(forward_hangup=forward) as pane:
                pane.wait_menu()
                pane.tmux("kill-pane", "-t", "e2e")
                self.assertIn(pane.status(), statuses)


class Suspension(TerminalTestCase):
    def test_stop_hands_back_and_continue_repaints_from_the_model(self):
        with Pane() as pane:
            pane.wait_menu()
            pane.type("abc")
            pane.wait_text(MENU_PROMPT + "abc", row=22)
            pane.kill(signal.SIGTSTP)
            harness.wait_until(pane.stopped, "the program to stop")
            # While stopped the terminal is as it was before the program.
            self.assertEqual(pane.modes_now(), pane.modes("before"))
            s = pane.screen()
            self.assertTrue(s.cursor_shown)
            self.assertEqual(s.region, (1, 25))
            # Someone else writes to the terminal meanwhile.
            with open(pane.tty(), "w") as tty:
                tty.write("\x1b[Hjunk junk junk\r\nmore junk\x1b[41m\x1b[K\x1b[0m")
            pane.wait_text("junk junk junk")
            self.assertEqual(pane.cursor_shape_sent(up_to=b"junk junk junk"), 0)
            pane.kill(signal.SIGCONT)
            s = pane.wait_screen(lambda s: s.find("junk") is None and
                                 s.row(22) == MENU_PROMPT + "abc" and s.cursor == (22, 33),
                                 "the menu repainted")
            self.assertEqual(s.row(1), "")
            self.assertEqual(s.row(2), "")
            self.assertNotEqual(pane.modes_now(), pane.modes("before"), "raw mode again")
            # And it still takes keys.
            pane.keys("C-u")
            pane.type("q")
            pane.keys("Enter")
            self.assert_handed_back(pane, 0)

    def test_stop_without_job_control_keeps_the_program_working(self):
        # Started from a shell without job control, the program's process
        # group is orphaned: the system does not stop it. The program must
        # keep the terminal working.
        with Pane(own_group=False) as pane:
            pane.wait_menu()
            pane.kill(signal.SIGTSTP)
            pane.type("h")
            s = pane.wait_text(MENU_PROMPT + "h", row=22)
            self.assertEqual(s.cursor, (22, 31))
            pane.keys("Enter")
            pane.wait_text(harness.CONTINUE_PROMPT, row=15)
            pane.keys("C-c")
            pane.wait_text("Hit any key to return to system")
            harness.press_until_ended(pane, "Enter")
            self.assert_handed_back(pane, 0)

    def test_suspend_and_quit_keys_are_keys(self):
        # The keyboard is raw: Ctrl-Z is the character 26 (its glyph an
        # arrow), Ctrl-\ moves right (here: a space at the end of the line).
        with Pane() as pane:
            pane.wait_menu()
            pane.type("a")
            pane.keys("C-z")
            pane.keys("C-\\")
            pane.type("b")
            s = pane.wait_text(MENU_PROMPT + "a\u2192 b", row=22)
            self.assertFalse(pane.stopped())
            self.assertEqual(s.cursor, (22, 34))
            pane.keys("C-u")
            pane.type("q")
            pane.keys("Enter")
            self.assert_handed_back(pane, 0)

    def test_window_change_repaints_from_the_model(self):
        with Pane() as pane:
            pane.wait_menu()
            pane.type("h")
            pane.keys("Enter")
            pane.wait_text(harness.CONTINUE_PROMPT, row=15)
            with open(pane.tty(), "w") as tty:
                tty.write("\x1b[2J\x1b[5;5Hjunk\x1b[44m\x1b[20;1Hmore junk")
            pane.wait_text("more junk")
            pane.kill(signal.SIGWINCH)
            s = pane.wait_screen(lambda s: s.find("junk") is None and
                                 s.row(15) == harness.CONTINUE_PROMPT, "the page repainted")
            self.assertEqual(s.row(4), " " * 9 +
                             "Interest on bonds is compounded several ways depending on")
            self.assertEqual(s.cursor, (15, len(harness.CONTINUE_PROMPT) + 1))
            pane.kill(signal.SIGTERM)
            self.assert_handed_back(pane, 128 + signal.SIGTERM)


if __name__ == "__main__":
    harness.main()
