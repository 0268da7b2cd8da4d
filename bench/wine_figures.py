#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""varnoka-help.exe under Wine beside the native build, in 80x25 tmux panes.

    python3 bench/wine_figures.py [--quick] [--runs N] [--native PROGRAM] [--exe EXE]

Figures: (1) start-up wall time to the first full menu, Wine's cold start
(no wineserver running) and warm start apart; (2) bytes and (3) write calls
of each screen update, for the same keys: x, Backspace, e, Enter, Enter
through topic E's pages back to the menu, q, Enter.

Under Wine the pane gets Wine's own re-rendering of its console, so the
program's writes are read from a WINEDEBUG=+relay log: the WriteFile calls
made from inside the exe image by the thread that also sets the console
modes. The native build's writes to the terminal come from strace. Keys are
sent one at a time, each once the previous update has settled, so every key
is an update of its own in both builds.

The panes are tests/support/pty_driver.py's; bench/whole_program.py
--report --windows EXE puts these figures in docs/performance.md.

Start-up times are printed, never asserted. The exit status is 1 when the
writes or bytes of an update differ between the builds beyond the terminal
modes the POSIX build alone sets (explained in the output), 2 when a build
or tool is missing."""

import argparse, os, re, shlex, shutil, statistics, subprocess, sys, tempfile, time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from pty_driver import TmuxPane, clock, wait_until  # noqa: E402

NATIVE = os.path.join(ROOT, "build/test/varnoka-help")
EXE = os.path.join(ROOT, "build/windows/varnoka-help.exe")
# What the POSIX build alone sends: on its first screen, after the reset
# both builds send, the keypad in application mode, the cursor keys in
# normal mode and the cursor-style request (DECRQSS), and on the way out the
# two modes back to normal.
RESET = b"\x1b[r\x1b[?6l\x1b[4l\x1b(B\x0f\x1b[?7h"
# The request goes only to a terminal that says it answers (TERM=xterm
# alone does not), so it may be missing.
POSIX_MODES = b"\x1b=\x1b[?1l"
POSIX_REQUEST = b"\x1bP$q q\x1b\\"
POSIX_LEAVE = b"\x1b>\x1b[?1l"
SETTLE_S = 0.4  # an update is over when log and pane have not changed for this long
TIMEOUT_S = 30.0
WRITE_FILE = re.compile(r"^([0-9a-f]{4}):Call KERNEL32\.WriteFile\([0-9a-f]+,[0-9a-f]+,([0-9a-f]+),.*\) ret=14[0-9a-f]*$")
CONSOLE_MODE = re.compile(r"^([0-9a-f]{4}):Call KERNEL32\.[GS]etConsoleMode\(.*\) ret=14[0-9a-f]*$")
NATIVE_WRITE = re.compile(r'^write\(1, "((?:\\x[0-9a-f]{2})*)"(?:\.\.\.)?, \d+\) += (\d+)$')
HEAD = 64  # bytes of each native write kept, enough to see the modes in


def fail(message):
    print(f"wine_figures.py: {message}", file=sys.stderr)
    sys.exit(2)


def pane(command, env):
    """An 80x25 tmux pane on a server of its own, running `command` with
    exactly the environment env, then noting its end; open."""
    shell = f"{command}; echo '[exited]'; sleep 60"
    return TmuxPane("env -i " + " ".join(shlex.quote(f"{k}={v}") for k, v in env.items()) + " sh -c "
                    + shlex.quote(shell)).open()


def send(pane, key):
    """A key: one character as typed, or a tmux key name."""
    if len(key) == 1:
        pane.type(key)
    else:
        pane.keys(key)


def is_menu(rows):
    return rows is not None and "Input Please:" in rows[21] and rows[4].strip().startswith("*****")


def exited(rows):
    return rows is not None and any("[exited]" in row for row in rows)


def wait_for(predicate, pane, timeout=TIMEOUT_S):
    """Waits until predicate holds for the pane's rows, polled every 5 ms;
    the clock() reading when it did."""
    seen = [None]

    def check():
        seen[0] = pane.rows()
        return predicate(seen[0])

    try:
        wait_until(check, "the pane", timeout, poll=0.005)
    except AssertionError:
        fail("timed out; the pane shows:\n" + "\n".join(seen[0] or []))
    return clock()


def settle(pane, log):
    """Waits until neither the pane nor the log has changed for SETTLE_S."""
    last, since = None, clock()
    while clock() - since < SETTLE_S:
        time.sleep(0.05)
        now = (os.path.getsize(log) if os.path.exists(log) else 0, pane.rows())
        if now != last:
            last, since = now, clock()
    return last[1]


def play(command, env, log, new_writes):
    """The scenario, key by key: [(update, [bytes of each write])]."""
    p = pane(command, env)
    updates = []
    try:
        wait_for(is_menu, p)
        rows = settle(p, log)
        updates.append(("start", new_writes()))
        keys = [("x", "x"), ("Backspace", "BSpace"), ("e", "e"), ("Enter: E page 1", "Enter")]
        page = 1
        while keys:
            name, key = keys.pop(0)
            send(p, key)
            rows = settle(p, log)
            updates.append((name, new_writes()))
            if name.startswith("Enter: E") and not is_menu(rows):
                if page > 20:
                    fail("topic E does not lead back to the menu")
                page += 1
                keys.append((f"Enter: E page {page}", "Enter"))
            elif name.startswith("Enter: E"):
                updates[-1] = ("Enter: the menu", updates[-1][1])
                keys = [("q", "q"), ("Enter: exit", "Enter")]
        wait_for(exited, p)
        time.sleep(SETTLE_S)
        updates[-1] = (updates[-1][0], updates[-1][1] + new_writes())
    finally:
        p.close()
    return updates


class LogReader:
    """The lines a log has gained since the last call."""

    def __init__(self, path):
        self.path, self.offset, self.rest = path, 0, b""

    def lines(self):
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            data = self.rest + f.read()
        self.offset += len(data) - len(self.rest)
        *complete, self.rest = data.split(b"\n")
        return [line.decode("latin-1") for line in complete]


def native_updates(work, env, native):
    log = os.path.join(work, "native.strace")
    reader = LogReader(log)
    command = shlex.join(["strace", "-e", "trace=write", "-xx", "-s", str(HEAD), "-o", log, native])
    return play(command, env, log, lambda: [(int(m.group(2)), bytes.fromhex(m.group(1).replace("\\x", "")))
                                            for line in reader.lines() if (m := NATIVE_WRITE.match(line))])


def wine_updates(work, env, exe):
    log = os.path.join(work, "relay.log")
    reader = LogReader(log)
    threads = set()  # the program's: those that read or set the console modes

    def writes():
        found = []
        for line in reader.lines():
            if m := CONSOLE_MODE.match(line):
                threads.add(m.group(1))
            elif (m := WRITE_FILE.match(line)) and m.group(1) in threads:
                found.append(int(m.group(2), 16))
        return found

    command = shlex.join(["wine", exe]) + " 2>" + shlex.quote(log)
    try:
        return play(command, dict(env, WINEDEBUG="+relay"), log, writes)
    finally:
        size = os.path.getsize(log) if os.path.exists(log) else 0
        if os.path.exists(log):
            os.remove(log)
        print(f"(relay log: {size / 1e6:.0f} MB, deleted)", file=sys.stderr)


def startup(command, env):
    p = pane(command, env)
    try:
        seconds = wait_for(is_menu, p) - p.started
        for key in ("q", "Enter"):  # the program ends as it would, not by the pane's hang-up
            time.sleep(SETTLE_S)
            send(p, key)
        wait_for(exited, p)
        return seconds
    finally:
        p.close()


def warm_up(env, exe):
    subprocess.run([os.path.join(ROOT, "cmake/wine-run"), exe], input=b"q\n", stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=env, check=True)


def ms(values):
    return f"{statistics.median(values) * 1000:.0f} ms" + (
        f" ({min(values) * 1000:.0f}-{max(values) * 1000:.0f})" if len(values) > 1 else "")


def figures(native, exe, runs):
    """Takes the figures of the Windows build `exe` under Wine beside the
    native build `native`, with `runs` start-ups of each; returns them as
    Markdown and the number of updates whose writes or bytes differ
    (ends the benchmark with status 2 when a build or tool is missing)."""
    missing = [t for t in ("wine", "wineserver", "tmux", "strace") if not shutil.which(t)]
    if missing:
        fail("missing " + ", ".join(missing) + ": install wine64 (Debian: wine, wine64), tmux, strace")
    for path, how in ((native, "cmake --build --preset test"), (exe, "cmake --workflow --preset windows")):
        if not os.access(path, os.R_OK):
            fail(f"{path} is missing: build it with `{how}`")
    base = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.environ.get("HOME", "/tmp"),
            "LANG": "C.UTF-8", "TERM": "xterm", "COLORTERM": "truecolor"}
    # The build's own Wine prefix, as its tests use.
    wine_env = dict(base, WINEPREFIX=os.path.join(os.path.dirname(exe), "wine-prefix"), WINEDEBUG="-all")
    warm_up(wine_env, exe)  # and the prefix made, when missing, by the build's launcher

    times = {"tmux alone": [], "native": [], "Wine, cold": [], "Wine, warm": []}
    marker = "printf '\\033[22;16HInput Please: \\033[5;15H*****'; read line"
    native_cmd = shlex.quote(native)
    wine_cmd = shlex.join(["wine", exe])
    for run in range(runs):
        print(f"start-up: run {run + 1} of {runs}", file=sys.stderr)
        times["tmux alone"].append(startup(marker, base))
        times["native"].append(startup(native_cmd, base))
        # The last server gone (it stays a few seconds after its last program): a cold start.
        subprocess.run(["wineserver", "-w"], env=wine_env, timeout=TIMEOUT_S)
        times["Wine, cold"].append(startup(wine_cmd, wine_env))
        times["Wine, warm"].append(startup(wine_cmd, wine_env))

    with tempfile.TemporaryDirectory(prefix="varnoka-wine-") as work:
        print("updates: native, under strace", file=sys.stderr)
        native_writes = native_updates(work, base, native)
        print("updates: Windows build, under Wine's relay log", file=sys.stderr)
        warm_up(wine_env, exe)  # Wine's services started unlogged: the log has the program and its console
        windows = wine_updates(work, wine_env, exe)

    out = [f"{runs} start-up(s) of each, median and range:", "",
           "| start-up to the full menu | wall time |", "|---|---:|"]
    out += [f"| {name} | {ms(values)} |" for name, values in times.items()]
    out += ["", "(from starting tmux to the menu on the pane, polled every 5 ms; 'tmux alone' prints the "
            "menu's prompt and box corner itself)", ""]
    names = [n for n, _ in native_writes]
    if names != [n for n, _ in windows]:
        out.append(f"The updates differ: native {names}, Windows {[n for n, _ in windows]}.")
        return "\n".join(out), max(len(names), len(windows))
    out += ["| update | native: writes, bytes | Windows: writes, bytes | |", "|---|---|---|---|"]
    differ = 0
    for i, ((name, heads), (_, w)) in enumerate(zip(native_writes, windows)):
        n = [count for count, _ in heads]
        expected, why = list(n), ""
        # Taken off only where the native write holds them: its first write
        # begins with the modes, its last sends the reset among its first bytes.
        if i == 0 and heads and heads[0][1].startswith(RESET + POSIX_MODES):
            enter = POSIX_MODES
            if heads[0][1][len(RESET + POSIX_MODES):].startswith(POSIX_REQUEST):
                enter += POSIX_REQUEST
            expected[0] -= len(enter)
            why = f" once the native's {len(enter)} bytes of keypad and cursor-key modes (and a DECRQSS) are off"
        elif i == len(native_writes) - 1 and heads and POSIX_LEAVE in heads[-1][1]:
            expected[-1] -= len(POSIX_LEAVE)
            why = f" once the native's {len(POSIX_LEAVE)} bytes resetting the two modes are off"
        same = expected == w
        differ += not same
        show = lambda x: f"{len(x)}, {'+'.join(map(str, x)) or 0}"
        out.append(f"| {name} | {show(n)} | {show(w)} | {'same' if same else 'DIFFERENT'}{why} |")
    out += ["", "Native: TERM=xterm COLORTERM=truecolor (direct colour, as the Windows build renders), strace on "
            "fd 1. The POSIX build alone sets the keypad and cursor-key modes and asks the cursor's style on its "
            f"first screen ({len(POSIX_MODES)} bytes, and {len(POSIX_REQUEST)} more for the request "
            f"where the terminal answers it) and resets the modes on the way out ({len(POSIX_LEAVE)} "
            "bytes); every other byte count is compared exactly.",
            "All updates match." if not differ else f"{differ} update(s) DIFFER."]
    return "\n".join(out), differ


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true", help="one start-up of each (CI)")
    parser.add_argument("--runs", type=int, default=5, help="start-ups of each for the medians (default 5)")
    parser.add_argument("--native", default=NATIVE,
                        help="the POSIX build to compare with (default build/test/varnoka-help)")
    parser.add_argument("--exe", default=EXE,
                        help="the Windows build (default build/windows/varnoka-help.exe)")
    args = parser.parse_args()
    runs = 1 if args.quick else max(1, args.runs)
    text, differ = figures(os.path.abspath(args.native), os.path.abspath(args.exe), runs)
    print("### varnoka-help.exe under Wine\n")
    print(text)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
