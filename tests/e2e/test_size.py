#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Windows of other sizes than 80 by 25, read as the user sees them
(harness.Window: every cell with its colours):

- fewer than 25 rows: a band of the screen's rows, 80 columns wide, that
  stays where it is while the rows in use lie inside it and moves the least
  distance that brings them in when they do not;
- larger: the 80 by 25 screen centred, black around it;
- where the rows in use do not fit, or the window is narrower than 80
  columns: one line asking for a larger window, naming the rows this screen
  needs, with the keys waiting until it comes.

Every screen of the tour (the menu, each page of each topic, the menu after
it, the quit) is compared cell for cell with the same screen in an 80 by 25
window, taken first from a run of the program there, shifted by the view."""

import signal
import time

import harness
from harness import (BLACK, BLUE, CONTINUE_PROMPT, LIGHT_GREY, MENU_ROWS, Cell, Pane,
                     TerminalTestCase, Window)
from scenarios import KEY_LABELS

COLUMNS, ROWS = 80, 25
TOPIC_LETTERS = "IURASEPHONDW"  # in menu order
SHELL_TEXT = ["shell output %02d " % n + "#" * 80 for n in range(1, 41)]
# tmux's status line takes the window's last row.
STATUS_ON = [["set", "-g", "status", "on"]]
# How long keys typed while the message is up are watched for being taken.
KEYS_WAIT_SECONDS = 1.0


def message(rows, columns=COLUMNS):
    """The request for a larger window that fits in `columns`."""
    for wording in ("Please make the terminal at least 80 columns by %d rows." % rows,
                    "Please make the terminal at least 80x%d." % rows,
                    "Needs 80x%d." % rows):
        if len(wording) <= columns:
            return wording
    return wording[:columns]


def blank(char):
    return char in (" ", "\xa0")


def rows_in_use(s):
    """(first, last) of the rows of an 80 by 25 screen that must be seen:
    those holding a character other than a blank, and the cursor's row while
    it is shown; None when there are none."""
    rows = [r for r in range(1, ROWS + 1) if not all(blank(c.char) for c in s.cells[r - 1])]
    if s.cursor_shown:
        rows.append(s.cursor[0])
    return (min(rows), max(rows)) if rows else None


class View:
    """Where an 80 by 25 screen whose rows in use are `used` stands in a
    window of columns by rows, the band having stood at `top` before."""

    def __init__(self, columns, rows, used, top):
        self.columns, self.window_rows = columns, rows
        self.column_offset = max(columns - COLUMNS, 0) // 2
        first, last = used or (1, 0)
        self.needed = max(last - first + 1, 1)
        if rows >= ROWS:
            self.row_offset, self.rows, self.top = (rows - ROWS) // 2, ROWS, 1
        else:
            self.row_offset, self.rows = 0, rows
            top = min(max(top, 1), ROWS + 1 - rows)
            if used and last - first + 1 <= rows:
                top = max(min(top, first), last - rows + 1)
            self.top = top
        self.fits = columns >= COLUMNS and (last - first + 1) <= self.rows

    def place(self, row, column):
        """Where screen cell (row, column) stands in the window."""
        return (row - self.top + 1 + self.row_offset, column + self.column_offset)

    def expected(self, ref):
        """The window's cells showing the 80 by 25 screen ref: its cells
        where the view shows them, black blanks around."""
        cells = []
        for r in range(1, self.window_rows + 1):
            row = []
            screen_row = r - self.row_offset - 1 + self.top
            for c in range(1, self.columns + 1):
                column = c - self.column_offset
                inside = self.row_offset < r <= self.row_offset + self.rows
                if inside and 1 <= column <= COLUMNS:
                    row.append(ref.cell(screen_row, column))
                else:
                    row.append(Cell(" ", bg=BLACK))
            cells.append(row)
        return cells


def differences(seen, cells, cursor, rows):
    """How the window's screen `seen` differs in its first `rows` rows from
    cells (rows of Cells) with the cursor at `cursor` (None: hidden): the
    glyphs and the background everywhere, the foreground and blink where
    the glyph has ink. The first few, one line each."""
    found = []
    for r in range(1, rows + 1):
        for c, want in enumerate(cells[r - 1], 1):
            got = seen.cell(r, c)
            same = got.char == want.char and got.bg == want.bg and \
                (blank(want.char) or (got.fg, got.blink) == (want.fg, want.blink))
            if not same:
                found.append("row %d column %d: %r, not %r" % (r, c, got, want))
    shown = seen.cursor if seen.cursor_shown else None
    if shown != cursor:
        found.append("the cursor at %s, not %s" % (shown, cursor))
    return found[:8]


def typed_on(ref, text, cursor_left=0):
    """ref with `text` typed at its prompt (the cursor's place) and the
    cursor moved `cursor_left` cells back: a copy, the typed cells in the
    prompt's colours."""
    cells = [list(row) for row in ref.cells]
    r, c = ref.cursor
    for i, char in enumerate(text):
        cells[r - 1][c - 1 + i] = Cell(char, fg=LIGHT_GREY, bg=BLUE, reported=True)
    return harness.Screen(cells, (r, c + len(text) - cursor_left), True, ref.region)


def with_labels(ref):
    """ref with the key labels on row 25."""
    cells = [list(row) for row in ref.cells]
    cells[ROWS - 1] = [Cell(ch, fg=LIGHT_GREY, bg=BLUE, reported=True)
                       for ch in KEY_LABELS.ljust(COLUMNS)]
    return harness.Screen(cells, ref.cursor, ref.cursor_shown, ref.region)


def signature(s):
    return ([(c.char, c.fg, c.bg, c.blink) for row in s.cells for c in row], s.cursor,
            s.cursor_shown)


def waiting_at_prompt(s):
    """The program waits for a line: the cursor shown after a prompt, with
    nothing typed."""
    r, c = s.cursor
    return s.cursor_shown and s.row(r) != "" and len(s.row(r)) < c


class Step:
    def __init__(self, name, keys, screen):
        self.name = name      # "menu", "H2", "menu after H", "quit"
        self.keys = keys      # what is typed to reach it: literal text, then a tmux key name
        self.screen = screen  # as an 80 by 25 window shows it


class SizedRun:
    """The program in a window of columns by rows (the pane that much less
    tmux's status line, with status), compared screen by screen with the
    tour's screens at 80 by 25 as the view shifts them."""

    def __init__(self, test, columns, rows, status=False, **pane_options):
        self.test = test
        self.columns, self.rows, self.status = columns, rows, status
        self.pane = Pane(width=columns, height=rows, tmux_setup=STATUS_ON if status else (),
                         **pane_options)
        self.window = Window(self.pane, columns, rows)
        self.top = 1  # the band's top as the screens so far have left it

    def __enter__(self):
        self.pane.__enter__()
        try:
            self.window.__enter__()
        except BaseException:
            self.pane.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        self.window.__exit__(*exc)
        self.pane.__exit__(*exc)
        return False

    def pane_rows(self):
        return self.rows - (1 if self.status else 0)

    def resize(self, columns, pane_rows):
        """The window resized so that the program's pane is columns by
        pane_rows; returns once the program has drawn again for the new size
        (tmux alone keeps the rows by the cursor when a window shrinks, which
        may already be what the program is to show)."""
        self.columns, self.rows = columns, pane_rows + (1 if self.status else 0)
        written = len(self.pane.output_bytes())
        self.window.resize(self.columns, self.rows)
        harness.wait_until(lambda: len(self.pane.output_bytes()) > written,
                           "the program to draw at %dx%d" % (columns, pane_rows))

    def send(self, keys):
        text, key = keys
        if text:
            self.pane.type(text)
        if key:
            self.pane.keys(key)

    def expect(self, ref, what, cursor=None):
        """Waits until the window shows the 80 by 25 screen ref as the view
        places it (the cursor at `cursor` in the window, where given), or
        the request for a larger window where it does not fit; returns the
        view."""
        view = View(self.columns, self.pane_rows(), rows_in_use(ref), self.top)
        self.top = view.top
        where = "%s at %dx%d" % (what, self.columns, self.pane_rows())
        if not view.fits:
            self.expect_message(view.needed, where)
            return view
        cells = view.expected(ref)
        if cursor is None and ref.cursor_shown:
            cursor = view.place(*ref.cursor)
        last = []

        def shown(s):
            last[:] = differences(s, cells, cursor, self.pane_rows())
            return not last

        try:
            self.window.wait_screen(shown, where)
        except AssertionError as e:
            raise AssertionError("%s\nfirst differences:\n%s\nthe program's pane:\n%s" %
                                 (e, "\n".join(last), self.pane.screen()))
        return view

    def expect_message(self, needed, where):
        text = message(needed, self.columns)
        self.window.wait_screen(
            lambda s: s.row(1) == text and not s.cursor_shown and
            all(s.row(r) == "" for r in range(2, self.pane_rows() + 1)),
            "%r for %s" % (text, where))

    def assert_keys_wait(self, needed):
        """Keys typed while the request is up are not taken: the program
        writes nothing and the request stays."""
        written = len(self.pane.output_bytes())
        time.sleep(KEYS_WAIT_SECONDS)
        self.test.assertEqual(len(self.pane.output_bytes()), written,
                              "the program wrote while its screen did not fit")
        self.expect_message(needed, "keys waiting")

    def tour(self, steps):
        """Every screen of the tour. Where one does not fit, the next keys
        are typed and wait; the window grows just enough, the keys are
        taken, and it goes back to its size."""
        self.expect(steps[0].screen, steps[0].name)
        view = None
        for previous, step in zip(steps, steps[1:]):
            self.send(step.keys)
            if view is not None and not view.fits:
                self.assert_keys_wait(view.needed)
                columns, pane_rows = self.columns, self.pane_rows()
                self.resize(max(columns, COLUMNS), max(pane_rows, view.needed))
                # The screen that did not fit comes and goes: the keys
                # waiting are taken at once.
                self.top = View(self.columns, self.pane_rows(), rows_in_use(previous.screen),
                                self.top).top
                self.expect(step.screen, step.name + " with the keys taken")
                self.resize(columns, pane_rows)
            # Handed back, the cursor goes to the window's first cell.
            view = self.expect(step.screen, step.name, (1, 1) if step.name == "quit" else None)


class Sizes(TerminalTestCase):
    @classmethod
    def setUpClass(cls):
        cls.steps = cls.tour_at_80x25()

    @classmethod
    def tour_at_80x25(cls):
        """The tour's screens in an 80 by 25 window: each taken once the
        pane waits at a new prompt and the window shows the pane's screen,
        the same in two readings."""
        steps = []
        with Pane() as pane, Window(pane, COLUMNS, ROWS) as window:
            def take(name, keys, ready):
                inner = pane.wait_screen(ready, name)
                screen = [None]

                def caught_up(s):
                    same = s.rows() == inner.rows() and s.cursor == inner.cursor and \
                        s.cursor_shown == inner.cursor_shown and screen[0] is not None and \
                        signature(s) == signature(screen[0])
                    screen[0] = s
                    return same

                window.wait_screen(caught_up, name + " in the window")
                steps.append(Step(name, keys, screen[0]))
                return inner

            shown = take("menu", ("", ""), lambda s: waiting_at_prompt(s) and
                         s.rows()[:22] == MENU_ROWS[:22])
            for letter in TOPIC_LETTERS:
                page = 1
                keys = (letter.lower(), "Enter")
                while True:
                    before = shown
                    if keys[0]:
                        pane.type(keys[0])
                    pane.keys(keys[1])
                    shown = pane.wait_screen(lambda s: waiting_at_prompt(s) and
                                             s.text() != before.text(), "after %s" % (keys,))
                    if shown.rows()[:22] == MENU_ROWS[:22]:
                        take("menu after " + letter, keys, lambda s: True)
                        break
                    take("%s%d" % (letter, page), keys, lambda s: True)
                    keys = ("", "Enter")
                    page += 1
            pane.type("q")
            pane.keys("Enter")
            take("quit", ("q", "Enter"), lambda _: pane.finished())
        names = [step.name for step in steps]
        if names[:3] != ["menu", "I1", "menu after I"] or "N3" not in names:
            raise AssertionError("the tour at 80x25: " + ", ".join(names))
        return steps

    def step(self, name):
        return next(step for step in self.steps if step.name == name).screen

    # --- The tour -------------------------------------------------------------

    def tour_and_hand_back(self, columns, rows, status=False):
        with SizedRun(self, columns, rows, status) as run:
            run.tour(self.steps)
            self.assert_handed_back(run.pane, 0, cursor=(1, 1))

    def test_tour_at_80x24(self):
        # Every screen fits: the band stays at rows 1 to 24.
        self.tour_and_hand_back(80, 24)

    def test_tour_at_80x23(self):
        # All but N1 after its scroll, which needs 24 rows: the request, the
        # keys waiting, and the band moved to rows 2 to 24 for N2.
        self.tour_and_hand_back(80, 23)

    def test_tour_at_80x20(self):
        # The band moves with nearly every screen; E1, H2 and the tallest
        # pages of N and W need the window to grow.
        self.tour_and_hand_back(80, 20)

    def test_tour_in_tmux_in_an_80x24_window(self):
        # tmux's status line leaves the program a pane of 80 by 23.
        self.tour_and_hand_back(80, 24, status=True)

    def test_tour_at_120x30(self):
        self.tour_and_hand_back(120, 30)

    def test_tour_at_200x60(self):
        self.tour_and_hand_back(200, 60)

    def test_the_screen_is_whole_where_the_rows_in_use_fit(self):
        # The figures the view rests on, as the 80 by 25 run shows them.
        used = {step.name: rows_in_use(step.screen) for step in self.steps}
        self.assertEqual(used["menu"], (5, 22))
        self.assertEqual(used["N1"], (1, 24))
        self.assertEqual(used["N2"], (2, 24))
        self.assertEqual(used["H2"], (4, 23))
        self.assertEqual(used["quit"], (1, 1))
        self.assertEqual([n for n, (first, last) in used.items() if last - first + 1 > 23], ["N1"])

    # --- Resizes ----------------------------------------------------------------

    def test_resize_mid_page_and_mid_line(self):
        # At N2's prompt (rows 2 to 24 in use), "abc" typed and the cursor
        # moved back one: every size keeps the line and puts the cursor on b.
        n2 = typed_on(self.step("N2"), "abc", cursor_left=1)
        sizes = [(120, 30), (80, 23), (200, 60), (80, 24), (80, 25), (80, 23), (100, 24),
                 (80, 25)]
        with SizedRun(self, 80, 25) as run:
            run.expect(self.step("menu"), "the menu")
            for keys in (("n", "Enter"), ("", "Enter")):
                run.send(keys)
            run.expect(self.step("N2"), "N2")
            run.pane.type("abc")
            run.pane.keys("Left")
            run.expect(n2, "N2 with abc typed")
            for columns, rows in sizes:
                run.resize(columns, rows)
                run.expect(n2, "N2 with abc typed")
            # The line is still the one being edited: d takes c's place.
            run.pane.type("d")
            run.expect(typed_on(self.step("N2"), "abd"), "N2 with d typed over c")
            run.pane.keys("Enter")
            run.expect(self.step("N3"), "N3")

    def test_band_moves_the_least_distance(self):
        # At 80x23 N2 moves the band to rows 2 to 24; the menu after it
        # (rows 5 to 22) lies inside and leaves it there; at 80x20 it moves
        # up to the menu's first row, no further.
        with SizedRun(self, 80, 23) as run:
            run.expect(self.step("menu"), "the menu")
            run.send(("n", "Enter"))
            run.expect_message(24, "N1")
            run.resize(80, 24)
            self.assertEqual(run.expect(self.step("N1"), "N1").top, 1)
            run.send(("", "Enter"))
            self.assertEqual(run.expect(self.step("N2"), "N2").top, 1)
            run.resize(80, 23)
            self.assertEqual(run.expect(self.step("N2"), "N2").top, 2)
            run.send(("", "Enter"))
            run.expect(self.step("N3"), "N3")
            run.send(("", "Enter"))
            self.assertEqual(run.expect(self.step("menu after N"), "the menu").top, 2)
            run.resize(80, 20)
            self.assertEqual(run.expect(self.step("menu after N"), "the menu").top, 3)
            run.resize(80, 18)
            self.assertEqual(run.expect(self.step("menu after N"), "the menu").top, 5)
            # P1 (rows 3 to 10) brings it up to row 3, and the menu after it
            # down to row 5 again.
            run.send(("p", "Enter"))
            self.assertEqual(run.expect(self.step("P1"), "P1").top, 3)
            run.send(("", "Enter"))
            self.assertEqual(run.expect(self.step("menu after P"), "the menu").top, 5)

    # --- The request for a larger window --------------------------------------

    def test_key_labels_in_a_short_window(self):
        # The labels take row 25: the menu with them needs rows 5 to 25.
        menu = self.step("menu")
        with SizedRun(self, 80, 22) as run:
            run.expect(menu, "the menu")
            run.pane.keys("C-t")
            self.assertEqual(run.expect(with_labels(menu), "the menu with the labels").top, 4)
            run.resize(80, 20)
            run.expect_message(21, "the menu with the labels")
            run.send(("h", "Enter"))
            run.assert_keys_wait(21)
            run.resize(80, 25)
            run.expect(with_labels(self.step("H1")), "H1 with the labels")
            run.pane.keys("C-t")
            run.expect(self.step("H1"), "H1")

    def test_break_on_n1s_prompt_at_80x24_ends_at_the_next_key(self):
        # The break's lines go on rows 24 and 25: the band holds them and
        # the 22 rows above, and the next key ends the program.
        with SizedRun(self, 80, 24) as run:
            run.expect(self.step("menu"), "the menu")
            run.send(("n", "Enter"))
            run.expect(self.step("N1"), "N1")
            run.pane.keys("C-c")
            s = run.window.wait_text("Hit any key to return to system", row=24)
            self.assertEqual(s.row(23), CONTINUE_PROMPT + "*Break*")
            n1 = self.step("N1")
            for r in range(1, 23):
                self.assertEqual(s.row(r), n1.row(r + 1), "row %d" % r)
            harness.press_until_ended(run.pane, "Enter")
            self.assert_handed_back(run.pane, 0)

    def test_narrow_windows_show_the_request_until_large_enough(self):
        # Keys typed meanwhile wait, in order, and are not shown.
        cases = [(70, 24), (79, 25), (40, 10), (20, 30)]
        h1 = self.step("H1")
        first, last = rows_in_use(h1)
        with SizedRun(self, 60, 20, fill=SHELL_TEXT) as run:
            pane = run.pane
            run.expect_message(18, "the menu")
            self.assertIsNone(run.window.screen().find("shell output"))
            run.send(("h", "Enter"))
            for columns, rows in cases:
                run.resize(columns, rows)
                run.expect_message(18, "the menu")
            run.assert_keys_wait(18)
            run.resize(80, 25)
            run.expect(h1, "H1 with the keys taken")
            # Ended while too small: handed back all the same.
            run.resize(60, 20)
            run.expect_message(last - first + 1, "H1")
            pane.kill(signal.SIGTERM)
            self.assertEqual(pane.status(), 128 + signal.SIGTERM)
            run.window.resize(80, 25)
            self.assert_handed_back(pane, 128 + signal.SIGTERM)

    def test_terminal_closing_while_too_small_ends_the_program(self):
        # The keys wait in the terminal while it is too small, but a
        # terminal that goes away is still noticed.
        with Pane(width=60, height=20) as pane:
            pane.wait_screen(lambda s: s.row(1) == message(18, 60), "the request")
            pane.type("h")
            pane.pid()
            pane.tmux("kill-pane", "-t", "e2e")
            self.assertEqual(pane.status(), 0)

    # --- Q's hand-back ------------------------------------------------------------

    def test_quit_leaves_the_window_blank_and_the_prompt_at_its_first_cell(self):
        for columns, rows in ((120, 30), (80, 24), (200, 60)):
            with self.subTest("%dx%d" % (columns, rows)), \
                    SizedRun(self, columns, rows) as run:
                run.expect(self.step("menu"), "the menu")
                run.send(("q", "Enter"))
                self.assertEqual(run.pane.status(), 0)
                s = run.window.wait_screen(lambda s: s.text().strip() == "", "a blank window")
                for r in range(1, rows + 1):
                    for c in range(1, columns + 1):
                        self.assertEqual(s.cell(r, c).bg, BLACK, (r, c, s.cell(r, c)))
                self.assert_handed_back(run.pane, 0, cursor=(1, 1))


if __name__ == "__main__":
    harness.main()
