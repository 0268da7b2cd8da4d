#!/usr/bin/env python3
"""Whole-program benchmark of varnoka-help, side by side with the floor and less.

Runs the built program in an 80x25 pseudo-terminal, as the session leader of
the terminal's slave side, types at it like a user and measures every screen
update: (a) start-up to the first complete menu, (b) each topic page and the
menu drawn again, (c) one keystroke at the menu prompt, (d) a 255-character
paste at the menu prompt, and how the menu's cost holds up over 100 draws.
For each it gives the write calls and bytes written to the terminal, the wall
time (median and range over --runs runs), the instructions the update took
(callgrind, from the read() that brings the key to the write() that shows
the result) and the peak resident memory. The same run measures two
references and prints the figures as ratios to them:

  floor   varnoka-floor, built beside the benchmarks: raw mode, the menu in
          one write of its ECMA-48 lower bound, one key
  less    Debian's less showing a 24-line file (the menu's text); its search
          prompt stands in for the menu prompt, its repaint for a page

Needs: python3 (standard library only); valgrind for instructions (shown as
n/a without it); less for that reference; strace, if present, to check the
write counts. It uses these tools from the build tree (next to the program,
in its bench/ directory, or --tools DIR): varnoka-screens, varnoka-floor,
varnoka-write-counter.so.

  python3 bench/whole_program.py build/bench/varnoka-help
  python3 bench/whole_program.py --quick build/ci/varnoka-help    # CI: once each

The figures are printed, never asserted: the exit status is 0 whenever the
measurements could be taken. The whole report also goes to a file:
whole-program.txt beside the tools (build/bench/bench/ for the bench
preset), or --output FILE.
"""

import argparse
import fcntl
import json
import os
import platform
import random
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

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
    print(f"whole_program.py: {message}", file=sys.stderr)
    sys.exit(2)


# ----------------------------------------------------------------------------
# Scenarios: what is typed, screen update by screen update


class Phase:
    """One screen update: the keys typed (None: starting the program) and the
    update they bring."""

    def __init__(self, name, keys):
        self.name = name
        self.keys = keys


class Scenario:
    def __init__(self, program, name, argv, phases, finish):
        self.program = program  # "varnoka-help", "floor" or "less"
        self.name = name
        self.argv = argv
        self.phases = phases  # measured updates, the first one the start-up
        self.finish = finish  # keys that end the program (not measured)


def viewer_scenario(program, screens):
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
    return Scenario("varnoka-help", "viewer", [program], phases, b"q\r")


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
# A program in a pseudo-terminal


class Terminal:
    """The program's terminal: an 80x25 pseudo-terminal whose slave side the
    program opens as its controlling terminal, in a session of its own."""

    def __init__(self, argv, env, label, pass_fd=None):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        slave_name = os.ttyname(slave)
        actions = [
            (os.POSIX_SPAWN_OPEN, 0, slave_name, os.O_RDWR, 0),
            (os.POSIX_SPAWN_DUP2, 0, 1),
            (os.POSIX_SPAWN_DUP2, 0, 2),
        ]
        if pass_fd is not None:
            os.set_inheritable(pass_fd, True)
        self.label = label
        self.started = time.perf_counter()
        self.pid = os.posix_spawn(argv[0], argv, env, file_actions=actions, setsid=True)
        if pass_fd is not None:
            os.close(pass_fd)
        self.slave = slave  # closed once the program has its own
        self.output = bytearray()
        self.status = None
        self.killed = False  # it did not end by itself and was killed

    def _release_slave(self):
        if self.slave is not None:
            os.close(self.slave)
            self.slave = None

    def read_available(self, timeout):
        """Reads what the program has written, waiting up to timeout for it."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return False
        if not data:
            return False
        self._release_slave()
        self.output += data
        return True

    def wait_for_output(self, total, timeout):
        """Reads until `total` bytes have come in all; returns when they did."""
        deadline = time.perf_counter() + timeout
        while len(self.output) < total:
            left = deadline - time.perf_counter()
            if left <= 0 or (not self.read_available(left) and self.exited()):
                return None
        return time.perf_counter()

    def drain(self, idle):
        while self.read_available(idle):
            pass

    def type(self, keys):
        os.write(self.master, keys)
        return time.perf_counter()

    def exited(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status = status
        return self.status is not None

    def peak_rss_kb(self):
        try:
            with open(f"/proc/{self.pid}/status") as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return None

    def finish(self, keys, timeout):
        """Types the keys that end the program and waits for it to end."""
        if keys:
            try:
                self.type(keys)
            except OSError:
                pass
        deadline = time.perf_counter() + timeout
        while not self.exited() and time.perf_counter() < deadline:
            self.drain(0.01)
        if not self.exited():
            self.killed = True
            for sig in (signal.SIGTERM, signal.SIGKILL):
                try:
                    os.kill(self.pid, sig)
                except ProcessLookupError:
                    break
                time.sleep(0.2)
                if self.exited():
                    break
            if not self.exited():
                os.waitpid(self.pid, 0)
        self.drain(0)
        self._release_slave()
        os.close(self.master)
        self.master = None
        if self.killed:
            KILLED.add(self.label)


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
    env = child_env({"LD_PRELOAD": counter, "VARNOKA_BENCH_REPORT_FD": str(reports_write)})
    terminal = Terminal(argv or scenario.argv, env, scenario.program, pass_fd=reports_write)
    pending = b""
    updates = []

    def next_report():
        nonlocal pending
        deadline = time.perf_counter() + TIMEOUT_S
        while b"\n" not in pending:
            left = deadline - time.perf_counter()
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
        start = len(terminal.output)
        report = next_report()
        if report is None:
            terminal.finish(None, 1)
            fail(f"{scenario.name}: no screen update after {phase.name!r}")
        writes, written = report
        # The bytes are in the terminal by now, or on their way through it.
        terminal.wait_for_output(start + written, TIMEOUT_S)
        terminal.drain(0.02)
        updates.append(Update(writes, written, bytes(terminal.output[start:])))
    rss = terminal.peak_rss_kb()
    terminal.finish(scenario.finish, TIMEOUT_S)
    final = next_report() if terminal.exited() else None
    os.close(reports_read)
    return updates, rss, final


# ----------------------------------------------------------------------------
# Wall time


def time_run(scenario, updates):
    """One run without the counter: for every update the seconds from the
    keys (or the start) until all its bytes had reached the terminal; and the
    peak RSS. None for an update whose output differed from the calibration."""
    terminal = Terminal(scenario.argv, child_env(), scenario.program)
    times = []
    for phase, update in zip(scenario.phases, updates):
        if phase.keys is not None:
            time.sleep(TYPING_GAP_S)
            started = terminal.type(phase.keys)
        else:
            started = terminal.started
        start = len(terminal.output)
        done = terminal.wait_for_output(start + len(update.output), TIMEOUT_S)
        same = done is not None and bytes(terminal.output[start:]) == update.output
        times.append(done - started if same else None)
        if done is None:
            break
    rss = terminal.peak_rss_kb()
    terminal.finish(scenario.finish, TIMEOUT_S)
    return times, rss


# ----------------------------------------------------------------------------
# Instructions, with callgrind


def play_under(wrapper, scenario, updates, timeout, settle=0.0):
    """Plays the scenario with the program started under `wrapper` (a tracer's
    command line), waiting for each update's output as calibrated, then lets
    it run `settle` seconds into its last wait and ends it."""
    terminal = Terminal(wrapper + scenario.argv, child_env(), scenario.program)
    for phase, update in zip(scenario.phases, updates):
        if phase.keys is not None:
            time.sleep(TYPING_GAP_S)
            terminal.type(phase.keys)
        start = len(terminal.output)
        if terminal.wait_for_output(start + len(update.output), timeout) is None:
            break
    time.sleep(settle)
    terminal.finish(scenario.finish, timeout)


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
# The report


def spread(values):
    values = [v for v in values if v is not None]
    if not values:
        return None
    return statistics.median(values), min(values), max(values)


def number(n):
    return "n/a" if n is None else f"{n:,}"


def ratio(a, b):
    if a is None or b is None or b == 0:
        return "n/a"
    r = a / b
    return f"{r:.3f}x" if r < 0.1 else f"{r:.2f}x"


def milliseconds(s):
    if s is None:
        return "n/a"
    median, low, high = s
    return f"{median * 1e3:.3f} [{low * 1e3:.3f}-{high * 1e3:.3f}]"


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


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" if i == 0 else "---:" for i in range(len(header))) + "|"]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return "\n".join(lines)


def report(viewer, floor, less, draws, screens, runs, notes):
    out = []
    say = out.append
    bounds = {s["name"]: s.get("lower_bound") for s in screens["screens"]}

    def bound_of(name):
        return bounds["menu"] if name == "start" or name.startswith("menu") else bounds.get(name)

    cpu = "unknown processor"
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    say("### Whole program in an 80x25 pseudo-terminal")
    say("")
    say(f"{platform.system()} {platform.release()}, {cpu}, {os.cpu_count()} cores. Wall times in ms: median "
        f"[min-max] of {runs} run{'s' if runs != 1 else ''}. Instructions: callgrind, one run, from the read() "
        "that brings the key to the last write() of the update (start-up: from the first instruction). "
        "Writes and bytes: write() calls to the terminal and the bytes they wrote, counted per update.")
    if runs == 1:
        say("")
        say("One run (--quick): every wall time is a single sample, too noisy to judge a ratio by.")
    say("")

    # (a) start-up
    say("#### (a) Start-up to the first complete menu")
    say("")
    v, f = viewer.update("start"), floor.update("start")
    l = less.update("start") if less else None
    rows = []

    def row(label, mine, theirs_floor, theirs_less, show=number):
        rows.append([label, show(mine), show(theirs_floor), show(theirs_less) if less else "n/a",
                     ratio(mine, theirs_floor), ratio(mine, theirs_less) if less else "n/a"])

    row("write calls", v.writes, f.writes, l.writes if l else None)
    row("bytes", v.bytes, f.bytes, l.bytes if l else None)
    rows.append(["wall time, ms", milliseconds(viewer.time("start")), milliseconds(floor.time("start")),
                 milliseconds(less.time("start")) if less else "n/a",
                 ratio(median_of(viewer.time("start")), median_of(floor.time("start"))),
                 ratio(median_of(viewer.time("start")), median_of(less.time("start"))) if less else "n/a"])
    row("instructions", viewer.ir("start"), floor.ir("start"), less.ir("start") if less else None)
    row("peak RSS, kB", viewer.rss, floor.rss, less.rss if less else None)
    say(table(["", "varnoka-help", "floor", "less (24-line file)", "/ floor", "/ less"], rows))
    say("")
    say(f"Lower bound of the menu screen: {number(bound_of('menu'))} bytes; varnoka-help sends "
        f"{ratio(v.bytes, bound_of('menu'))} of it, the floor {ratio(f.bytes, bound_of('menu'))}.")
    say("")

    # (b) pages
    say("#### (b) Each topic page, and the menu drawn again")
    say("")
    rep_time = median_of(less.time("repaint")) if less else None
    rep_ir = less.ir("repaint") if less else None
    rows = []
    for i, phase in enumerate(viewer.scenario.phases):
        if phase.name in ("start", "key", "backspace", "paste"):
            continue
        u = viewer.updates[i]
        b = bound_of(phase.name)
        t = viewer.times[i] if viewer.times else None
        ir = viewer.instructions[i] if viewer.instructions else None
        rows.append([phase.name, u.writes, number(u.bytes), number(b), ratio(u.bytes, b), milliseconds(t), number(ir),
                     ratio(median_of(t), rep_time), ratio(ir, rep_ir)])
    if less:
        u = less.update("repaint")
        rows.append(["less: repaint (Ctrl-L)", u.writes, number(u.bytes), "", "",
                     milliseconds(less.time("repaint")), number(rep_ir), "1.00x", "1.00x"])
    say(table(["screen", "writes", "bytes", "lower bound", "/ bound", "wall time, ms", "instructions",
               "time / less repaint", "instr. / less repaint"], rows))
    say("")

    # (c) and (d): the prompt
    for key, title in (("key", "(c) One keystroke at the menu prompt"),
                       ("paste", f"(d) A {PASTE_LENGTH}-character paste at the menu prompt")):
        say(f"#### {title}")
        say("")
        u = viewer.update(key)
        rows = [["varnoka-help", u.writes, number(u.bytes), milliseconds(viewer.time(key)), number(viewer.ir(key))]]
        if less:
            w = less.update(key)
            rows.append(["less, search prompt", w.writes, number(w.bytes), milliseconds(less.time(key)),
                         number(less.ir(key))])
            rows.append(["varnoka-help / less", ratio(u.writes, w.writes), ratio(u.bytes, w.bytes),
                         ratio(median_of(viewer.time(key)), median_of(less.time(key))),
                         ratio(viewer.ir(key), less.ir(key))])
        say(table(["", "writes", "bytes", "wall time, ms", "instructions"], rows))
        say("")

    # (e) menu draws over time
    say("#### (e) The menu's cost over time: the 1st, 2nd and 100th draw")
    say("")
    count = len(draws.scenario.phases)
    last = f"menu {count}"
    drawn = draws.draw_instructions or [None] * count
    rows = []
    for name in ("menu 1", "menu 2", last):
        i = draws.index(name)
        u = draws.updates[i]
        rows.append([name + (" (start-up)" if i == 0 else ""), u.writes, number(u.bytes),
                     number(draws.instructions[i] if draws.instructions else None), number(drawn[i])])
    redraws = draws.updates[1:]
    redraw_ir = [x for x in (draws.instructions or [])[1:] if x is not None]
    redraw_drawn = [x for x in drawn[1:] if x is not None]

    def span(values):
        return f"{number(min(values))}-{number(max(values))}" if values else "n/a"

    rows.append([f"menus 2 to {count}: min-max", f"{min(u.writes for u in redraws)}-{max(u.writes for u in redraws)}",
                 span([u.bytes for u in redraws]), span(redraw_ir), span(redraw_drawn)])
    rows.append([f"menu {count} / menu 1", "", ratio(draws.update(last).bytes, draws.update("menu 1").bytes), "",
                 ratio(drawn[-1], drawn[0])])
    say(table(["draw", "writes", "bytes", "instructions, read to write", "instructions, clear to write"], rows))
    say("")
    say("The first draw also sets the colours and the cursor's shape (and shows the cursor), and its read-to-write "
        "figure is the whole start-up; clear-to-write counts the painting and rendering alone.")
    say("")

    # Targets
    say("#### Targets")
    say("")
    checks = []

    def check(what, ok, figure):
        checks.append(f"- {'met' if ok else 'NOT MET' if ok is not None else 'not measured'}: {what}: {figure}")

    def le(a, b):
        return None if a is None or b is None else a <= b

    st, ft = median_of(viewer.time("start")), median_of(floor.time("start"))
    lt = median_of(less.time("start")) if less else None
    check("start-up wall time at most 0.9x the floor", le(st, 0.9 * ft) if st and ft else None, ratio(st, ft))
    check("start-up faster than less", None if st is None or lt is None else st < lt, ratio(st, lt))
    check("instructions of the whole run (start, menu, Q, exit) at most 1.0x the floor's (start, menu, key, "
          "exit)", le(viewer.whole_run, floor.whole_run),
          f"{number(viewer.whole_run)} vs {number(floor.whole_run)}, {ratio(viewer.whole_run, floor.whole_run)}")
    screens_bytes = [(p.name, u.bytes, bound_of(p.name), u.writes) for p, u in zip(viewer.scenario.phases, viewer.updates)
                     if p.name not in ("key", "backspace", "paste")]
    worst = max(screens_bytes, key=lambda x: x[1] / x[2])
    check("bytes of the menu and every page at most 1.15x the lower bound", all(b <= 1.15 * lb for _, b, lb, _ in screens_bytes),
          f"worst {worst[0]}, {worst[1]} bytes = {ratio(worst[1], worst[2])} of {worst[2]}")
    writes = sorted({w for _, _, _, w in screens_bytes})
    check("one write per screen update", writes == [1], f"{'/'.join(str(w) for w in writes)} write(s) per screen")
    k = viewer.update("key")
    check("one keystroke: one write of at most 16 bytes", k.writes == 1 and k.bytes <= 16,
          f"{k.writes} write, {k.bytes} byte(s)")
    check("one keystroke: at most 5,000 instructions from the read to the write", le(viewer.ir("key"), 5000),
          number(viewer.ir("key")))
    p = viewer.update("paste")
    check(f"{PASTE_LENGTH}-character paste: at most 2 writes and 360 bytes", p.writes <= 2 and p.bytes <= 360,
          f"{p.writes} write(s), {p.bytes} bytes")
    check("peak RSS at most 1,000 kB", le(viewer.rss, 1000), f"{number(viewer.rss)} kB")
    first_draw, last_draw = drawn[0], drawn[-1]
    check("the 100th menu costs what the 1st does (no more bytes, instructions from the clear to the write "
          "within 1%)",
          None if first_draw is None or last_draw is None else
          draws.update(last).bytes <= draws.update("menu 1").bytes and last_draw <= 1.01 * first_draw,
          f"{draws.update(last).bytes} vs {draws.update('menu 1').bytes} bytes, "
          f"{number(last_draw)} vs {number(first_draw)} instructions")
    out.extend(checks)
    if notes:
        say("")
        say("#### Notes")
        say("")
        out.extend(f"- {note}" for note in notes)
    return "\n".join(out)


# ----------------------------------------------------------------------------


def find_tool(tools, name):
    path = os.path.join(tools, name)
    if not os.path.exists(path):
        fail(f"{path} is missing: build the benchmarks first (cmake --workflow --preset bench)")
    return path


def progress(message):
    print(message, file=sys.stderr, flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program", help="the built varnoka-help")
    parser.add_argument("--runs", type=int, default=51, help="timed runs of each program (default 51)")
    parser.add_argument("--quick", action="store_true", help="one run of everything, for CI: figures only")
    parser.add_argument("--tools", help="where varnoka-screens, varnoka-floor and the write counter are")
    parser.add_argument("--no-micro", action="store_true", help="skip the in-process benchmarks (varnoka-bench)")
    parser.add_argument("--draws", type=int, default=100, help="menu draws for the cost-over-time figure")
    parser.add_argument("--output", help="file that gets the whole report as well "
                        "(default: whole-program.txt in the tools' directory, e.g. build/bench/bench)")
    args = parser.parse_args()
    # Run with no standard input (CI), descriptors 0 to 2 could be closed and
    # the pseudo-terminal land on one of them.
    for fd in (0, 1, 2):
        try:
            os.fstat(fd)
        except OSError:
            os.dup2(os.open(os.devnull, os.O_RDWR), fd)

    program = os.path.abspath(args.program)
    if not os.access(program, os.X_OK):
        fail(f"{program} is not an executable")
    tools = os.path.abspath(args.tools or os.path.join(os.path.dirname(program), "bench"))
    screens_tool = find_tool(tools, "varnoka-screens")
    floor_program = find_tool(tools, "varnoka-floor")
    counter = find_tool(tools, "varnoka-write-counter.so")
    less_program = shutil.which("less")
    valgrind = shutil.which("valgrind")
    strace = shutil.which("strace")
    runs = 1 if args.quick else max(1, args.runs)
    notes = []
    if less_program is None:
        notes.append("less is not installed: its columns are n/a")
    if valgrind is None:
        notes.append("valgrind is not installed: instructions are n/a")

    screens = json.loads(subprocess.run([screens_tool, "--json"], check=True, capture_output=True).stdout)
    with tempfile.TemporaryDirectory(prefix="varnoka-bench-") as work:
        text_file = os.path.join(work, "menu.txt")
        menu_rows = next(s for s in screens["screens"] if s["name"] == "menu")["rows"]
        with open(text_file, "w") as text:
            text.write("\n".join(menu_rows[: ROWS - 1]) + "\n")

        scenarios = [viewer_scenario(program, screens), floor_scenario(floor_program)]
        if less_program:
            scenarios.append(less_scenario(less_program, text_file))
        draws = menu_draws_scenario(program, max(2, args.draws))
        # The shortest whole run: the menu, then Q; the floor's is its menu
        # and one key.
        quit_at_once = Scenario("varnoka-help", "menu and quit", [program], [Phase("start", None)], b"q\r")

        # A static program is counted through its dynamically linked twin,
        # built from the same sources (strace checks the static one below).
        counted = find_tool(tools, "varnoka-help-counted") if is_static(program) else None
        if counted:
            notes.append("varnoka-help is linked statically: its writes were counted through "
                         "varnoka-help-counted, the same program linked dynamically")
        calibrated = {}
        for scenario in scenarios + [draws, quit_at_once]:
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
        if valgrind:
            for scenario in scenarios + [draws, quit_at_once]:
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
    measured["viewer"].whole_run = whole_runs.get("menu and quit")
    measured["floor"].whole_run = whole_runs.get("floor")
    if KILLED:
        notes.append("had to be killed at the end of a run (did not quit on its keys): " + ", ".join(sorted(KILLED)))
    in_process = {s["name"]: s["render_bytes"] for s in screens["screens"]}
    differ = [p.name for p, u in zip(scenarios[0].phases, measured["viewer"].updates)
              if p.name in in_process and p.name != "menu" and in_process[p.name] != u.bytes]
    if differ:
        notes.append("the program's bytes differ from the in-process render for: " + ", ".join(differ))

    written = []

    def emit(text):
        print(text, flush=True)
        written.append(text)

    emit(report(measured["viewer"], measured["floor"], measured.get("less"), measured["menu draws"], screens,
                runs, notes))

    if not args.no_micro:
        micro = find_tool(tools, "varnoka-bench")
        extra = ["--benchmark_min_time=0"] if args.quick else []
        progress("running the in-process benchmarks")
        result = subprocess.run([micro] + extra, check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True)
        emit("\n### In-process costs (Google Benchmark)\n\n```\n" + result.stdout.rstrip("\n") + "\n```")

    output = os.path.abspath(args.output or os.path.join(tools, "whole-program.txt"))
    with open(output, "w") as f:
        f.write("\n".join(written) + "\n")
    progress(f"the whole report is in {output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
