# SPDX-License-Identifier: MIT
"""The report of bench/whole_program.py: the figures of every update as
Markdown tables, the targets and what this run made of them, and
docs/performance.md, written from the template bench/performance.md.in.
"""

import datetime
import os
import platform
import re
import subprocess

from measures import PASTE_LENGTH, median_of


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


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" if i == 0 else "---:" for i in range(len(header))) + "|"]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return "\n".join(lines)


def machine():
    """The system and processor the figures were taken on."""
    cpu = "unknown processor"
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{platform.system()} {platform.release()}, {cpu}, {os.cpu_count()} cores"


def tables(results):
    """The figures of every update, section by section (a) to (e), in
    Markdown."""
    viewer, floor, less, draws, runs = results.viewer, results.floor, results.less, results.draws, results.runs
    bound_of = results.bound_of
    out = []
    say = out.append
    say(f"{machine()}. Wall times in ms: median "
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
    count = len(draws.scenario.phases)
    say(f"#### (e) The menu's cost over time: draws 1, 2 and {count}")
    say("")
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
    return "\n".join(out)


def whole_runs(results):
    """The whole run (start, menu, Q, exit) of each build under each TERM,
    against the floor's (start, menu, key, exit), linked dynamically and
    statically."""
    floor, static_floor = results.floor.whole_run, results.static_floor_run
    rows = [[label, f"TERM={term}", number(ir), ratio(ir, floor), ratio(ir, static_floor)]
            for label, term, ir in results.whole_runs]
    for label, ir in (("floor", floor), ("static floor", static_floor)):
        rows.append([label, "(any)", number(ir), ratio(ir, floor), ratio(ir, static_floor)])
    return table(["build", "terminal", "instructions", "/ floor", "/ static floor"], rows)


# Where the whole run's instructions go: each function's own instructions,
# in groups by its name (the first pattern that matches it).
COST_GROUPS = [
    ("rendering: rows, cells, cursor moves, erases, numbers",
     r"Ecma48Renderer::|colorParameters|glyphBytes"),
    ("the screen model: building it, clearing, text, tabs", r"TextScreen::"),
    ("the signal handlers: installing them",
     r"signals::|sigaction|sig(fill|empty|add|del)set|sigprocmask"),
    ("glibc's static start-up: tunables, cache and CPU information, TLS, relocations",
     r"tunable|intel_check_word|handle_intel|cache_info|cpu_features|^_dl_|_dlfo|__libc_setup_tls|"
     r"__libc_start|below main|apply_irel|__libc_init|_IO_init"),
    ("memory allocation", r"malloc|_int_free|^free$|ptmalloc"),
    ("the C library's string and memory functions", r"^__(mem|str)|^(mem|str)[a-z]*$|getenv"),
    # Any other function of a namespace but the standard library's.
    ("the rest of the program: session, profile, modes, line editor, menu", r"^(?!std::|__gnu_cxx::)\w+::"),
]


def short_name(function):
    """A function's name without its parameters and clone suffixes."""
    name = function.replace("(anonymous namespace)::", "").split(" [clone")[0]
    if not name.startswith("("):
        name = name.split("(")[0]
    return name


def breakdown(results):
    """The first build's whole run under the last TERM, by group of
    functions, each with its three largest."""
    if results.breakdown is None:
        return "Not measured in this run (valgrind is needed)."
    term, costs = results.breakdown
    total = sum(costs.values())
    groups = {label: [] for label, _ in COST_GROUPS}
    rest = []
    for function, ir in costs.items():
        label = next((label for label, pattern in COST_GROUPS if re.search(pattern, function)), None)
        (groups[label] if label else rest).append((ir, short_name(function)))
    rows = []
    for label, members in list(groups.items()) + [("everything else", rest)]:
        members.sort(reverse=True)
        spent = sum(ir for ir, _ in members)
        largest = ", ".join(f"{name} {ir:,}" for ir, name in members[:3])
        rows.append([label, number(spent), f"{100 * spent / total:.0f}%" if total else "n/a", largest])
    rows.append(["the whole run", number(total), "100%", ""])
    return (f"Self cost of each function (callgrind), start to exit, TERM={term}:\n\n" +
            table(["where", "instructions", "share", "largest"], rows))


def targets_list(targets):
    """One line per target: met or not, the claim and this run's figure."""
    return "\n".join(f"- {t.verdict()}: {t.claim}: {t.figure}" for t in targets)


def report(results, targets):
    """The whole report as printed: the tables, the targets, the notes."""
    out = ["### Whole program in an 80x25 pseudo-terminal", "", tables(results),
           "#### The whole run, by build and terminal", "", whole_runs(results), "",
           "#### Where the whole run goes", "", breakdown(results), "", "#### Targets", "",
           targets_list(targets)]
    if results.notes:
        out += ["", "#### Notes", ""] + [f"- {note}" for note in results.notes]
    return "\n".join(out)


# ----------------------------------------------------------------------------
# docs/performance.md


def summary(results):
    """The ratios that matter, one table: the viewer against the floor and
    less, update by update; and a sentence on the screens' bytes."""
    viewer, floor, less = results.viewer, results.floor, results.less
    rows = []
    v, f = viewer.update("start"), floor.update("start")
    l = less.update("start") if less else None

    def against(mine, floor_figure, less_figure):
        return [ratio(mine, floor_figure), ratio(mine, less_figure) if less else "n/a"]

    rows.append(["start-up to the menu", "write calls"] + against(v.writes, f.writes, l and l.writes))
    rows.append(["", "bytes"] + against(v.bytes, f.bytes, l and l.bytes))
    rows.append(["", "wall time"] + against(median_of(viewer.time("start")), median_of(floor.time("start")),
                                            median_of(less.time("start")) if less else None))
    rows.append(["", "instructions"] + against(viewer.ir("start"), floor.ir("start"),
                                               less.ir("start") if less else None))
    rows.append(["", f"peak RSS ({number(viewer.rss)} kB)"] + against(viewer.rss, floor.rss,
                                                                      less.rss if less else None))
    rows.append(["menu, then Q, to the exit", "instructions",
                 ratio(viewer.whole_run, floor.whole_run) + " (against the floor's menu and one key; "
                 f"{ratio(viewer.whole_run, results.static_floor_run)} the static floor's)", ""])

    def span(values):
        values = [x for x in values if x is not None]
        if not values:
            return "n/a"
        low, high = ratio(min(values), 1), ratio(max(values), 1)
        return low if low == high else f"{low}-{high}"

    repaint_time = median_of(less.time("repaint")) if less else None
    repaint_ir = less.ir("repaint") if less else None
    phases = viewer.scenario.phases
    for label, chosen in (("a topic page", lambda name: not name.startswith("menu")),
                          ("the menu again", lambda name: name.startswith("menu"))):
        picked = [i for i, p in enumerate(phases) if p.name not in ("start", "key", "backspace", "paste")
                  and chosen(p.name)]
        times = [None if repaint_time is None or not viewer.times or viewer.times[i] is None
                 else median_of(viewer.times[i]) / repaint_time for i in picked]
        irs = [None if repaint_ir is None or not viewer.instructions or viewer.instructions[i] is None
               else viewer.instructions[i] / repaint_ir for i in picked]
        rows.append([label, "wall time", "", span(times) + " of a repaint"])
        rows.append(["", "instructions", "", span(irs) + " of a repaint"])
    for key, label in (("key", "one keystroke"), ("paste", f"{PASTE_LENGTH}-character paste")):
        u = viewer.update(key)
        w = less.update(key) if less else None
        calls = ratio(u.writes, w and w.writes)
        if key == "paste" and w:
            calls += f" ({u.writes} against {w.writes})"
        rows.append([label, "write calls", "", calls])
        rows.append(["", "bytes", "", ratio(u.bytes, w and w.bytes)])
        rows.append(["", "instructions", "", ratio(viewer.ir(key), less.ir(key) if less else None)])
    screens = [(name, b / bound) for name, _, b, bound in results.screen_updates()[1:]]
    writes = sorted({w for _, w, _, _ in results.screen_updates()[1:]})
    sentence = (f"Every page and the menu drawn again go out in {'/'.join(map(str, writes))} write(s) of "
                f"{ratio(min(r for _, r in screens), 1)} to {ratio(max(r for _, r in screens), 1)} their "
                "lower bound.")
    return table(["update", "measure", "varnoka-help / floor", "varnoka-help / less"], rows) + "\n\n" + sentence


def build_description(program):
    """The build the program comes from, from the CMakeCache.txt beside it:
    its build type and compiler."""
    cache = os.path.join(os.path.dirname(program), "CMakeCache.txt")
    settings = {}
    try:
        with open(cache) as f:
            for line in f:
                m = re.match(r"(CMAKE_BUILD_TYPE|CMAKE_CXX_COMPILER):[A-Z]+=(.*)", line)
                if m:
                    settings[m.group(1)] = m.group(2).strip()
    except OSError:
        return "a build of unknown type"
    compiler = settings.get("CMAKE_CXX_COMPILER", "")
    try:
        version = subprocess.run([compiler, "--version"], capture_output=True, text=True,
                                 timeout=10).stdout.split("\n")[0]
    except (OSError, subprocess.SubprocessError):
        version = compiler or "an unknown compiler"
    return f"a {settings.get('CMAKE_BUILD_TYPE') or 'default'} build, {version}"


def operating_system():
    try:
        with open("/etc/os-release") as f:
            for line in f:
                if line.startswith("PRETTY_NAME="):
                    return line.split("=", 1)[1].strip().strip('"')
    except OSError:
        pass
    return platform.system()


def performance_doc(template, results, targets, program, command, wine=None):
    """docs/performance.md: the template with this run's figures in place.
    wine: the Windows build's figures under Wine (bench/wine_figures.py's
    Markdown), or None when they were not taken."""
    missed = [t for t in targets if t.met is not True]
    if results.runs == 1:
        verdict = ("One run (--quick): the targets were not enforced, and every wall time is a single "
                   "sample.")
    elif not missed:
        verdict = "Every target was met."
    else:
        verdict = f"{len(missed)} of {len(targets)} targets were not met."
    values = {
        "COMMAND": command,
        "DATE": datetime.date.today().strftime("%B %Y"),
        "MACHINE": f"{machine()}, {operating_system()}",
        "BUILD": build_description(program),
        "RUNS": str(results.runs),
        "MENU_BOUND": number(results.bound_of("menu")),
        "SUMMARY": summary(results),
        "TARGETS": targets_list(targets),
        "VERDICT": verdict,
        "TABLES": tables(results),
        "WHOLE_RUNS": whole_runs(results),
        "BREAKDOWN": breakdown(results),
        "NOTES": "\n".join(f"- {note}" for note in results.notes) or "- none",
        "WINE": wine if wine is not None else
        "Not measured in this run: `--windows build/windows/varnoka-help.exe` takes these figures too.",
    }
    missing = set(re.findall(r"@([A-Z_]+)@", template)) - set(values)
    if missing:
        raise ValueError("the template names figures this report lacks: " + ", ".join(sorted(missing)))
    return re.sub(r"@([A-Z_]+)@", lambda m: values[m.group(1)], template)
