# SPDX-License-Identifier: MIT
"""The targets bench/whole_program.py holds the program to.

Each target is a claim and the figure of this run that decides it. In the
full run the benchmark fails (exit status 1) unless every target is met; a
target whose figure could not be taken (no valgrind, no less, no static
floor where a static C program cannot be linked) counts as not met. With
--quick the targets are printed only: one run of each program on a CI
machine is too noisy a figure to fail on.
"""

from measures import PASTE_LENGTH, median_of
from report import number, ratio

# The figures the targets name.
START_WALL_TIME_OF_FLOOR = 0.9
WHOLE_RUN_INSTRUCTIONS_OF_STATIC_FLOOR = 3.0
SCREEN_BYTES_OF_LOWER_BOUND = 1.15
KEY_BYTES = 16
KEY_INSTRUCTIONS = 5000
PASTE_WRITES = 2
PASTE_BYTES = 360
PEAK_RSS_KB = 1000
REDRAW_INSTRUCTIONS_GROWTH = 0.01


class Target:
    def __init__(self, claim, met, figure):
        self.claim = claim
        self.met = met  # True, False, or None where the figure is missing
        self.figure = figure  # what this run measured, as text

    def verdict(self):
        return "met" if self.met else "NOT MET" if self.met is not None else "not measured"


def _at_most(a, b):
    return None if a is None or b is None else a <= b


def evaluate(results):
    """The targets, decided by the figures of `results` (measures.Results)."""
    viewer, floor, less, draws = results.viewer, results.floor, results.less, results.draws
    targets = []

    def target(claim, met, figure):
        targets.append(Target(claim, met, figure))

    st, ft = median_of(viewer.time("start")), median_of(floor.time("start"))
    lt = median_of(less.time("start")) if less else None
    target(f"start-up wall time at most {START_WALL_TIME_OF_FLOOR}x the floor",
           _at_most(st, START_WALL_TIME_OF_FLOOR * ft) if st and ft else None, ratio(st, ft))
    target("start-up faster than less", None if st is None or lt is None else st < lt, ratio(st, lt))
    static_floor = results.static_floor_run
    target(f"instructions of the whole run (start, menu, Q, exit; the worst TERM) at most "
           f"{WHOLE_RUN_INSTRUCTIONS_OF_STATIC_FLOOR}x the static floor's (start, menu, key, exit)",
           _at_most(viewer.whole_run, None if static_floor is None else
                    WHOLE_RUN_INSTRUCTIONS_OF_STATIC_FLOOR * static_floor),
           f"{number(viewer.whole_run)} vs {number(static_floor)}, {ratio(viewer.whole_run, static_floor)}")
    screens = results.screen_updates()
    worst = max(screens, key=lambda s: s[2] / s[3])
    target(f"bytes of the menu and every page at most {SCREEN_BYTES_OF_LOWER_BOUND}x the lower bound",
           all(b <= SCREEN_BYTES_OF_LOWER_BOUND * bound for _, _, b, bound in screens),
           f"worst {worst[0]}, {worst[2]} bytes = {ratio(worst[2], worst[3])} of {worst[3]}")
    writes = sorted({w for _, w, _, _ in screens})
    target("one write per screen update", writes == [1], f"{'/'.join(str(w) for w in writes)} write(s) per screen")
    for window in results.windows:
        # The same targets where the window is not 80x25, against the lower
        # bound for that window.
        sized = results.screen_updates(window)
        worst = max(sized, key=lambda s: s[2] / s[3])
        writes = sorted({w for _, w, _, _ in sized})
        target(f"at {window}: one write per screen update, the bytes of the menu and every page at most "
               f"{SCREEN_BYTES_OF_LOWER_BOUND}x that window's lower bound",
               writes == [1] and all(b <= SCREEN_BYTES_OF_LOWER_BOUND * bound for _, _, b, bound in sized),
               f"{'/'.join(str(w) for w in writes)} write(s) per screen; worst {worst[0]}, {worst[2]} bytes = "
               f"{ratio(worst[2], worst[3])} of {worst[3]}")
    k = viewer.update("key")
    target(f"one keystroke: one write of at most {KEY_BYTES} bytes", k.writes == 1 and k.bytes <= KEY_BYTES,
           f"{k.writes} write, {k.bytes} byte(s)")
    target(f"one keystroke: at most {KEY_INSTRUCTIONS:,} instructions from the read to the write",
           _at_most(viewer.ir("key"), KEY_INSTRUCTIONS), number(viewer.ir("key")))
    p = viewer.update("paste")
    target(f"{PASTE_LENGTH}-character paste: at most {PASTE_WRITES} writes and {PASTE_BYTES} bytes",
           p.writes <= PASTE_WRITES and p.bytes <= PASTE_BYTES, f"{p.writes} write(s), {p.bytes} bytes")
    target(f"peak RSS at most {PEAK_RSS_KB:,} kB", _at_most(viewer.rss, PEAK_RSS_KB), f"{number(viewer.rss)} kB")
    count = len(draws.scenario.phases)
    last = f"menu {count}"
    drawn = draws.draw_instructions or [None] * count
    first_draw, last_draw = drawn[0], drawn[-1]
    target(f"menu {count} costs what menu 1 does (no more bytes, instructions from the clear to the write "
           f"within {REDRAW_INSTRUCTIONS_GROWTH:.0%})",
           None if first_draw is None or last_draw is None else
           draws.update(last).bytes <= draws.update("menu 1").bytes and
           last_draw <= (1 + REDRAW_INSTRUCTIONS_GROWTH) * first_draw,
           f"{draws.update(last).bytes} vs {draws.update('menu 1').bytes} bytes, "
           f"{number(last_draw)} vs {number(first_draw)} instructions")
    return targets


def unmet(targets):
    """The targets not met, those not measured among them."""
    return [t for t in targets if t.met is not True]
