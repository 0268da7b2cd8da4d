# SPDX-License-Identifier: MIT
"""What bench/whole_program.py measures, and how.

The scenarios (what is typed, screen update by screen update), and for each
the measures: write calls and bytes per update through the write counter
(calibrate), wall time (time_run), instructions under callgrind
(count_instructions), the write counts checked with strace
(strace_writes); measure() takes them all for the viewer, the floor, less
and the menu drawn again and again, and the whole run of the floor linked
statically. The programs run in pseudo-terminals of
tests/support/pty_driver.py.
"""

import json
import os
import random
import re
import select
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "support"))
from pty_driver import PtyProcess, clock  # noqa: E402

ROWS, COLUMNS = 25, 80
PASTE_LENGTH = 255
# What is pasted: ordinary words, no comma or double quote (those would make
# the answer more than one item).
PASTE = (b"Series EE savings bonds earn interest monthly 0123456789 " * 5)[:PASTE_LENGTH]
BACKSPACE = b"\x7f"  # what a terminal's Backspace key sends
CTRL_L = b"\x0c"
CTRL_U = b"\x15"
# Time given to a program to reach its wait for the next key before that key
# is typed, as a person's typing would.
TYPING_GAP_S = 0.003
TIMEOUT_S = 10.0
VALGRIND_TIMEOUT_S = 120.0
KILLED = set()  # programs that had to be killed at the end of a run
# Every menu draw begins by clearing the screen: the draws are also counted
# from there, which leaves the process start-up out of the first one.
# (drawMenu itself is inlined into the menu loop.)
MENU_FUNCTION = "console::TextScreen::clearScreen()"


def fail(message):
    """Ends the benchmark with status 2: a measurement could not be taken."""
    print(f"whole_program.py: {message}", file=sys.stderr)
    sys.exit(2)


def progress(message):
    print(message, file=sys.stderr, flush=True)


# ----------------------------------------------------------------------------
# Scenarios: what is typed, screen update by screen update


class Phase:
    """One screen update: the keys typed (None: starting the program) and the
    update they bring."""

    def __init__(self, name, keys):
        self.name = name
        self.keys = keys


class Scenario:
    def __init__(self, program, name, argv, phases, finish, env=None, window=(COLUMNS, ROWS)):
        self.program = program  # "varnoka-help", "floor" or "less"
        self.name = name
        self.argv = argv
        self.phases = phases  # measured updates, the first one the start-up
        self.finish = finish  # keys that end the program (not measured)
        self.env = env or {}  # the environment's changes from child_env()'s (TERM)
        self.window = window  # the terminal's (columns, rows)


def viewer_scenario(program, screens, window=(COLUMNS, ROWS)):
    phases = [
        Phase("start", None),
        Phase("key", b"x"),
        Phase("backspace", BACKSPACE),
        Phase("paste", PASTE),
        Phase("menu again", b"\r"),
    ]
    for topic in screens["topics"]:
        letter = topic["letter"]
        for page in range(1, topic["pages"] + 1):
            keys = letter.lower().encode() + b"\r" if page == 1 else b"\r"
            phases.append(Phase(f"{letter}{page}", keys))
        phases.append(Phase(f"menu after {letter}", b"\r"))
    name = "viewer" if window == (COLUMNS, ROWS) else "viewer at %dx%d" % window
    return Scenario("varnoka-help", name, [program], phases, b"q\r", window=window)


def window_names(screens):
    """The windows other than 80x25 whose lower bounds varnoka-screens gives
    ("80x24", "200x60")."""
    menu = next(s for s in screens["screens"] if s["name"] == "menu")
    return list(menu.get("window_lower_bounds", {}))


def window_of(name):
    columns, rows = name.split("x")
    return int(columns), int(rows)


def menu_draws_scenario(program, draws):
    phases = [Phase("menu 1", None)]
    phases += [Phase(f"menu {n}", b"x\r") for n in range(2, draws + 1)]
    return Scenario("varnoka-help", "menu draws", [program], phases, b"q\r")


def floor_scenario(floor):
    return Scenario("floor", "floor", [floor], [Phase("start", None)], b"x")


def less_scenario(less, text_file):
    phases = [
        Phase("start", None),
        Phase("repaint", CTRL_L),
        Phase("search prompt", b"/"),
        Phase("key", b"x"),
        Phase("backspace", BACKSPACE),
        Phase("paste", PASTE),
    ]
    # Kill the search line, leave the prompt with Backspace, quit.
    return Scenario("less", "less", [less, text_file], phases, CTRL_U + BACKSPACE + b"q")


# ----------------------------------------------------------------------------
# The programs' terminals


def finish(terminal, scenario, keys, timeout):
    """Ends the program with its keys (see PtyProcess.end) and notes the
    program when it had to be killed."""
    terminal.end(keys, timeout)
    if terminal.killed:
        KILLED.add(scenario.program)


def child_env(extra=None):
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": tempfile.gettempdir(),
        "TERM": "xterm",
        "LANG": "C.UTF-8",
        "LESSHISTFILE": "-",
    }
    env.update(extra or {})
    return env


# ----------------------------------------------------------------------------
# Calibration: writes and bytes of every update, through the write counter


class Update:
    def __init__(self, writes, bytes_written, output):
        self.writes = writes
        self.bytes = bytes_written
        self.output = output  # what reached the terminal's master side


def is_static(path):
    """True for an ELF executable without a program interpreter: a fully
    static program, which an LD_PRELOAD library cannot reach."""
    with open(path, "rb") as f:
        header = f.read(64)
        if header[:4] != b"\x7fELF" or header[4] != 2:  # 64-bit ELF only
            return False
        order = "<" if header[5] == 1 else ">"
        phoff, = struct.unpack_from(order + "Q", header, 32)
        phentsize, phnum = struct.unpack_from(order + "HH", header, 54)
        f.seek(phoff)
        table = f.read(phentsize * phnum)
    return all(struct.unpack_from(order + "I", table, i * phentsize)[0] != 3  # PT_INTERP
               for i in range(phnum))


def calibrate(scenario, counter, argv=None):
    """One run with the write counter loaded: per update its write() calls,
    the bytes written and what the terminal received; and the peak RSS.
    argv runs a build of the same program that the counter can reach, when
    the measured one is linked statically."""
    reports_read, reports_write = os.pipe()
    env = child_env(dict(scenario.env, LD_PRELOAD=counter, VARNOKA_BENCH_REPORT_FD=str(reports_write)))
    columns, rows = scenario.window
    terminal = PtyProcess(argv or scenario.argv, env, rows=rows, columns=columns,
                          pass_fd=reports_write)
    pending = b""
    updates = []

    def next_report():
        nonlocal pending
        deadline = clock() + TIMEOUT_S
        while b"\n" not in pending:
            left = deadline - clock()
            if left <= 0:
                return None
            watched = [reports_read] + ([terminal.master] if terminal.master is not None else [])
            ready, _, _ = select.select(watched, [], [], left)
            if terminal.master is not None and terminal.master in ready:
                terminal.read_available(0)
            if reports_read in ready:
                data = os.read(reports_read, 4096)
                if not data:
                    return None
                pending += data
        line, pending = pending.split(b"\n", 1)
        writes, written = (int(x) for x in line.split())
        return writes, written

    for phase in scenario.phases:
        if phase.keys is not None:
            time.sleep(TYPING_GAP_S)
            terminal.type(phase.keys)
        start = terminal.size()
        report = next_report()
        if report is None:
            finish(terminal, scenario, None, 1)
            fail(f"{scenario.name}: no screen update after {phase.name!r}")
        writes, written = report
        # The bytes are in the terminal by now, or on their way through it.
        terminal.wait_for_output(start + written, TIMEOUT_S)
        terminal.drain(0.02)
        updates.append(Update(writes, written, terminal.output(start)))
    rss = terminal.peak_rss_kb()
    finish(terminal, scenario, scenario.finish, TIMEOUT_S)
    final = next_report() if terminal.exited() else None
    os.close(reports_read)
    return updates, rss, final


# ----------------------------------------------------------------------------
# Wall time


def time_run(scenario, updates):
    """One run without the counter: for every update the seconds from the
    keys (or the start) until all its bytes had reached the terminal; and the
    peak RSS. None for an update whose output differed from the calibration."""
    terminal = PtyProcess(scenario.argv, child_env(scenario.env))
    times = []
    for phase, update in zip(scenario.phases, updates):
        if phase.keys is not None:
            time.sleep(TYPING_GAP_S)
            terminal.type(phase.keys)
            started = clock()
        else:
            started = terminal.started
        start = terminal.size()
        done = terminal.wait_for_output(start + len(update.output), TIMEOUT_S)
        same = done is not None and terminal.output(start) == update.output
        times.append(done - started if same else None)
        if done is None:
            break
    rss = terminal.peak_rss_kb()
    finish(terminal, scenario, scenario.finish, TIMEOUT_S)
    return times, rss


# ----------------------------------------------------------------------------
# Instructions, with callgrind


def play_under(wrapper, scenario, updates, timeout, settle=0.0):
    """Plays the scenario with the program started under `wrapper` (a tracer's
    command line), waiting for each update's output as calibrated, then lets
    it run `settle` seconds into its last wait and ends it."""
    terminal = PtyProcess(wrapper + scenario.argv, child_env(scenario.env))
    for phase, update in zip(scenario.phases, updates):
        if phase.keys is not None:
            time.sleep(TYPING_GAP_S)
            terminal.type(phase.keys)
        start = terminal.size()
        if terminal.wait_for_output(start + len(update.output), timeout) is None:
            break
    time.sleep(settle)
    finish(terminal, scenario, scenario.finish, timeout)


def count_instructions(scenario, updates, valgrind, workdir, mark=None):
    """One run under callgrind, dumping its counts when read() is entered and
    when write() returns. An update's instructions run from the first read()
    after the previous update's last write to this update's last write; the
    start-up's from the first instruction. With `mark`, the name of one of
    the program's functions, counts are dumped on entering it too, and each
    update also gets the instructions from its last call of it to its last
    write. Returns both lists (None where a figure cannot be told), and the
    writes callgrind saw against those counted."""
    out = os.path.join(workdir, f"callgrind.{scenario.name.replace(' ', '-')}")
    argv = [valgrind, "--tool=callgrind", f"--log-file={out}.log", f"--callgrind-out-file={out}.%p"]
    for name in ("read", "__libc_read", "__read"):
        argv.append(f"--dump-before={name}")
    for name in ("write", "__libc_write", "__write", "writev"):
        argv.append(f"--dump-after={name}")
    if mark:
        argv.append(f"--dump-before={mark}")
    play_under(argv, scenario, updates, VALGRIND_TIMEOUT_S, settle=0.1)

    dumps = []
    prefix = os.path.basename(out) + "."
    for name in os.listdir(workdir):
        if name.startswith(prefix) and not name.endswith(".log"):
            dumps.append(os.path.join(workdir, name))
    # (kind, instructions since the previous dump): kind "R" on entering
    # read(), "W" after write(), "M" on entering the mark, "end" at the exit.
    events = []
    for path in dumps:
        part, kind, total = None, "end", None
        with open(path) as dump:
            for line in dump:
                if line.startswith("part:"):
                    part = int(line.split()[1])
                elif line.startswith("desc: Trigger:"):
                    trigger = line.split(":", 2)[2].strip()
                    if mark and trigger == f"--dump-before={mark}":
                        kind = "M"
                    elif trigger.startswith("--dump-before"):
                        kind = "R"
                    elif trigger.startswith("--dump-after"):
                        kind = "W"
                elif line.startswith("totals:") or line.startswith("summary:"):
                    total = int(line.split()[1])
        if part is not None and total is not None:
            events.append((part, kind, total))
    events.sort()
    events = [(kind, total) for _, kind, total in events]

    whole_run = sum(instructions for _, instructions in events)
    writes_counted = sum(1 for kind, _ in events if kind == "W")
    expected = sum(update.writes for update in updates)
    results = [None] * len(updates)
    from_mark = [None] * len(updates)
    if writes_counted < expected:
        # Fewer writes than the calibration saw: the updates went otherwise
        # under valgrind, and which count belongs to which is not known.
        return results, from_mark, writes_counted, expected, whole_run
    at = 0
    known = True  # the previous update ended where it should
    for index, update in enumerate(updates):
        if update.writes == 0:
            known = False  # its read cannot be told from the next one's
            continue
        if index > 0:
            # Waiting for the key is not the update's: it starts at the read.
            while at < len(events) and events[at][0] != "R":
                at += 1
            at += 1
        total, since, marked, writes = 0, 0, False, 0
        while at < len(events) and writes < update.writes:
            kind, instructions = events[at]
            total += instructions
            since += instructions
            if kind == "M":
                since, marked = 0, True
            writes += kind == "W"
            at += 1
        if writes < update.writes:
            break
        # The update is over only if the program goes on to read next.
        ends = at >= len(events) or events[at][0] != "W"
        if known and ends:
            results[index] = total
            from_mark[index] = since if marked else None
        if not ends:
            break
        known = True
    return results, from_mark, writes_counted, expected, whole_run


def self_costs(path):
    """Each function's own instructions (its self cost) in a callgrind output
    file: {name: instructions}. Costs under a calls= line are those of the
    call, the callee's inclusive cost, and are left to the callee."""
    names = {}  # callgrind's name compression: "(id) name" once, then "(id)"

    def name(field):
        m = re.match(r"\((\d+)\)(?: (.*))?$", field)
        if not m:
            return field
        if m.group(2) is not None:
            names[m.group(1)] = m.group(2)
        return names.get(m.group(1), field)

    costs = {}
    function = None
    call_cost = False
    with open(path) as dump:
        for line in dump:
            if line.startswith("fn="):
                function = name(line[3:].rstrip("\n"))
            elif line.startswith("cfn="):
                name(line[4:].rstrip("\n"))  # it may name an id first
            elif line.startswith("calls="):
                call_cost = True
            elif line[:1].isdigit() or line[:1] in "+-*":
                if call_cost:
                    call_cost = False
                    continue
                fields = line.split()
                if function is not None and len(fields) > 1:
                    costs[function] = costs.get(function, 0) + int(fields[1])
    return costs


def whole_run_costs(scenario, updates, valgrind, workdir):
    """One run of the scenario under callgrind, with no dumps on the way:
    each function's self cost over the whole run (self_costs)."""
    out = os.path.join(workdir, f"callgrind.whole.{scenario.name.replace(' ', '-')}")
    argv = [valgrind, "--tool=callgrind", f"--log-file={out}.log", f"--callgrind-out-file={out}"]
    play_under(argv, scenario, updates, VALGRIND_TIMEOUT_S, settle=0.1)
    return self_costs(out) if os.path.exists(out) else None


# ----------------------------------------------------------------------------
# Checking the write counts with strace


def strace_writes(scenario, updates, strace, workdir):
    """Total write calls and bytes to the terminal as strace sees them."""
    out = os.path.join(workdir, f"strace.{scenario.name}")
    argv = [strace, "-f", "-qq", "-e", "trace=write,writev", "-e", "signal=none", "-o", out, "--"]
    play_under(argv, scenario, updates, TIMEOUT_S)
    calls, written = 0, 0
    pattern = re.compile(r"^\d+\s+writev?\(([012]),.*\)\s+=\s+(-?\d+)")
    with open(out) as trace:
        for line in trace:
            match = pattern.match(line)
            if match:
                calls += 1
                written += max(0, int(match.group(2)))
    return calls, written


# ----------------------------------------------------------------------------
# Everything measured


def spread(values):
    values = [v for v in values if v is not None]
    if not values:
        return None
    return statistics.median(values), min(values), max(values)


def median_of(s):
    return None if s is None else s[0]


class Measured:
    """Everything measured for one scenario."""

    def __init__(self, scenario, updates, times, rss, instructions):
        self.scenario = scenario
        self.updates = updates
        self.times = times  # per update: (median, min, max) or None
        self.rss = rss  # median peak RSS in kB, without the counter
        self.instructions = instructions  # per update, or None
        self.draw_instructions = None  # per update: from the menu's painting on
        self.whole_run = None  # instructions from the start to the exit of its shortest run

    def index(self, name):
        for i, phase in enumerate(self.scenario.phases):
            if phase.name == name:
                return i
        raise KeyError(name)

    def update(self, name):
        return self.updates[self.index(name)]

    def time(self, name):
        return self.times[self.index(name)] if self.times else None

    def ir(self, name):
        return self.instructions[self.index(name)] if self.instructions else None




class Results:
    """Everything one run of the benchmark measured: the viewer's tour, the
    floor, less (None without it), the menu drawn again and again; the
    viewer's screens and their lower bounds (varnoka-screens --json); the
    number of timed runs; notes on how the figures were taken."""

    def __init__(self, viewer, floor, less, draws, screens, runs, notes, whole_runs, breakdown,
                 windows=None, static_floor_run=None):
        self.viewer = viewer
        # The viewer's updates in other windows, by window ("80x24"):
        # writes and bytes only.
        self.windows = windows or {}
        self.floor = floor
        # The whole run of the floor linked statically (varnoka-floor-static):
        # its instructions, or None where it was not built or not counted.
        self.static_floor_run = static_floor_run
        self.less = less
        self.draws = draws
        self.screens = screens
        self.runs = runs
        self.notes = notes
        # The whole run (start, menu, Q, exit) of each build under each TERM:
        # (the build's label, TERM, instructions or None).
        self.whole_runs = whole_runs
        # Where the first build's whole run goes under the last TERM: (TERM,
        # {function: self instructions}), or None without valgrind.
        self.breakdown = breakdown
        self.bounds = {s["name"]: s.get("lower_bound") for s in screens["screens"]}
        self.window_bounds = {s["name"]: s.get("window_lower_bounds", {})
                              for s in screens["screens"]}

    def bound_of(self, name, window=None):
        """The lower bound of the bytes of an update of the viewer's tour, in
        an 80x25 window or the one named ("80x24")."""
        screen = "menu" if name == "start" or name.startswith("menu") else name
        if window is None:
            return self.bounds.get(screen)
        return self.window_bounds.get(screen, {}).get(window)

    def screen_updates(self, window=None):
        """(name, writes, bytes, lower bound) of the start-up, every page and
        every menu drawn again: the updates that draw a whole screen; in the
        window named, where given."""
        updates = self.viewer.updates if window is None else self.windows[window]
        return [(p.name, u.writes, u.bytes, self.bound_of(p.name, window))
                for p, u in zip(self.viewer.scenario.phases, updates)
                if p.name not in ("key", "backspace", "paste")]


def measure(program, screens_tool, floor_program, counter, counted, less_program, valgrind, strace, runs,
            draw_count, terms=("xterm",), others=(), label="varnoka-help", static_floor=None):
    """Measures the whole tour of the viewer, the floor, less (where
    less_program is given) and draw_count menu draws: writes and bytes
    through the write counter (counted: the program linked dynamically, when
    program is static), runs timed runs, instructions under valgrind and the
    write counts under strace (where given). The whole run (the menu, then
    Q) is counted under each TERM of terms, for program (named label in
    the figures) and for each (label, path) of others, other builds of the
    same program; its breakdown by function for program under the last
    TERM. The whole run of static_floor (varnoka-floor-static, where it was
    built) is counted too."""
    notes = []
    if less_program is None:
        notes.append("less is not installed: its columns are n/a")
    if valgrind is None:
        notes.append("valgrind is not installed: instructions are n/a")
    if static_floor is None:
        notes.append("varnoka-floor-static is not among the tools (it is built only where a static C "
                     "program can be linked): the static floor's figures are n/a")
    screens = json.loads(subprocess.run([screens_tool, "--json"], check=True, capture_output=True).stdout)
    with tempfile.TemporaryDirectory(prefix="varnoka-bench-") as work:
        text_file = os.path.join(work, "menu.txt")
        menu_rows = next(s for s in screens["screens"] if s["name"] == "menu")["rows"]
        with open(text_file, "w") as text:
            text.write("\n".join(menu_rows[: ROWS - 1]) + "\n")

        scenarios = [viewer_scenario(program, screens), floor_scenario(floor_program)]
        if less_program:
            scenarios.append(less_scenario(less_program, text_file))
        draws = menu_draws_scenario(program, max(2, draw_count))
        # The shortest whole run: the menu, then Q, under each TERM; the
        # floor's is its menu and one key.
        quit_at_once = [Scenario("varnoka-help", f"menu and quit, TERM={term}", [program],
                                 [Phase("start", None)], b"q\r", env={"TERM": term}) for term in terms]

        # A static program is counted through its dynamically linked twin,
        # built from the same sources (strace checks the static one below).
        if counted:
            notes.append("varnoka-help is linked statically: its writes were counted through "
                         "varnoka-help-counted, the same program linked dynamically")
        # The viewer in the other windows: writes and bytes only.
        sized = [viewer_scenario(program, screens, window_of(name)) for name in window_names(screens)]
        calibrated = {}
        for scenario in scenarios + [draws] + quit_at_once + sized:
            progress(f"counting writes: {scenario.name}")
            twin = [counted] + scenario.argv[1:] if counted and scenario.program == "varnoka-help" else None
            calibrated[scenario.name] = calibrate(scenario, counter, twin)

        times = {s.name: [[] for _ in s.phases] for s in scenarios}
        rss = {s.name: [] for s in scenarios}
        mismatches = 0
        order = list(scenarios)
        shuffle = random.Random(25)  # the same order of runs every time
        for run in range(runs):
            progress(f"timing: run {run + 1} of {runs}")
            # The programs take turns in a new order each run, so that none is
            # always the first after a pause or the last of a busy moment.
            shuffle.shuffle(order)
            for scenario in order:
                measured, peak = time_run(scenario, calibrated[scenario.name][0])
                for i, t in enumerate(measured):
                    times[scenario.name][i].append(t)
                    mismatches += t is None
                if peak is not None:
                    rss[scenario.name].append(peak)
        if mismatches:
            notes.append(f"{mismatches} timed update(s) sent other bytes than the counted run and were left out")

        instructions = {}
        whole_runs = {}  # every instruction from the start to the exit
        draw_instructions = None
        builds = [(label, program)] + list(others)
        by_build = []  # (label, TERM, instructions of the whole run)
        breakdown = None
        static_floor_run = None
        if valgrind:
            for scenario in scenarios + [draws]:
                progress(f"counting instructions: {scenario.name}")
                mark = MENU_FUNCTION if scenario is draws else None
                result, from_mark, seen, expected, whole = count_instructions(
                    scenario, calibrated[scenario.name][0], valgrind, work, mark)
                instructions[scenario.name] = result
                whole_runs[scenario.name] = whole
                if mark:
                    draw_instructions = from_mark
                if seen < expected:
                    notes.append(f"{scenario.name}: callgrind saw {seen} writes where {expected} were counted; "
                                 "its instructions are n/a")
            if static_floor:
                # The write counter cannot reach a static program: it plays
                # the floor's calibration, its output being the same.
                progress("counting instructions: the static floor")
                floor = scenarios[1]
                run = Scenario(floor.program, "static floor", [static_floor], floor.phases, floor.finish)
                *_, static_floor_run = count_instructions(run, calibrated[floor.name][0], valgrind, work)
            for scenario in quit_at_once:
                for n, (name, path) in enumerate(builds):
                    progress(f"counting instructions: {scenario.name}, {name}")
                    # A name of its own, for callgrind's files of this run.
                    run = Scenario(scenario.program, f"{scenario.name} build {n}", [path], scenario.phases,
                                   scenario.finish, scenario.env)
                    *_, whole = count_instructions(run, calibrated[scenario.name][0], valgrind, work)
                    by_build.append((name, scenario.env["TERM"], whole))
            last = quit_at_once[-1]
            progress(f"counting instructions by function: {last.name}")
            costs = whole_run_costs(last, calibrated[last.name][0], valgrind, work)
            breakdown = (last.env["TERM"], costs) if costs else None
        else:
            by_build = [(name, term, None) for term in terms for name, _ in builds]

        if strace:
            progress("checking the write counts with strace")
            viewer = scenarios[0]
            calls, written = strace_writes(viewer, calibrated[viewer.name][0], strace, work)
            updates, _, final = calibrated[viewer.name]
            counted_calls = sum(u.writes for u in updates) + (final[0] if final else 0)
            counted_bytes = sum(u.bytes for u in updates) + (final[1] if final else 0)
            verdict = "the same" if (calls, written) == (counted_calls, counted_bytes) else "DIFFERENT"
            notes.append(f"strace saw {calls:,} writes and {written:,} bytes from varnoka-help over the whole "
                         f"tour; the write counter saw {counted_calls:,} and {counted_bytes:,}: {verdict}")

        measured = {}
        for scenario in scenarios + [draws]:
            updates = calibrated[scenario.name][0]
            phase_times = [spread(t) for t in times[scenario.name]] if scenario.name in times else None
            peaks = rss.get(scenario.name) or []
            measured[scenario.name] = Measured(scenario, updates, phase_times,
                                               int(statistics.median(peaks)) if peaks else None,
                                               instructions.get(scenario.name))

    measured["menu draws"].draw_instructions = draw_instructions
    # The target holds the program's worst TERM to the static floor.
    own = [ir for name, _, ir in by_build if name == label]
    measured["viewer"].whole_run = None if None in own else max(own)
    measured["floor"].whole_run = whole_runs.get("floor")
    if KILLED:
        notes.append("had to be killed at the end of a run (did not quit on its keys): " + ", ".join(sorted(KILLED)))
    in_process = {s["name"]: s["render_bytes"] for s in screens["screens"]}
    differ = [p.name for p, u in zip(scenarios[0].phases, measured["viewer"].updates)
              if p.name in in_process and p.name != "menu" and in_process[p.name] != u.bytes]
    if differ:
        notes.append("the program's bytes differ from the in-process render for: " + ", ".join(differ))
    windows = {"%dx%d" % s.window: calibrated[s.name][0] for s in sized}
    return Results(measured["viewer"], measured["floor"], measured.get("less"), measured["menu draws"],
                   screens, runs, notes, by_build, breakdown, windows, static_floor_run)
