#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Whole-program benchmark of varnoka-help, side by side with the floor and less.

Runs the built program in an 80x25 pseudo-terminal, as the session leader of
the terminal's slave side, types at it like a user and measures every screen
update: (a) start-up to the first complete menu, (b) each topic page and the
menu drawn again, (c) one keystroke at the menu prompt, (d) a 255-character
paste at the menu prompt, and how the menu's cost holds up over 100 draws;
the same updates' writes and bytes at 80x24 and 200x60 too.
For each it gives the write calls and bytes written to the terminal, the wall
time (median and range over --runs runs), the instructions the update took
(callgrind, from the read() that brings the key to the write() that shows
the result) and the peak resident memory. The same run measures two
references and prints the figures as ratios to them:

  floor   varnoka-floor, built beside the benchmarks: raw mode, the menu in
          one write of its ECMA-48 lower bound, one key; its whole run is
          counted linked statically too (varnoka-floor-static), what the
          program's whole run is held to
  less    Debian's less showing a 24-line file (the menu's text); its search
          prompt stands in for the menu prompt, its repaint for a page

Needs: python3 (standard library only); valgrind for instructions and less
for that reference (without them those figures are n/a, and the targets
that need them are not met); strace, if present, to check the write
counts. It uses these tools from the build tree (next to the program, in
its bench/ directory, or --tools DIR): varnoka-screens, varnoka-floor,
varnoka-write-counter.so, and varnoka-floor-static where it was built
(only where a static C program can be linked; without it the static
floor's figures are n/a).

  python3 bench/whole_program.py build/bench/varnoka-help
  python3 bench/whole_program.py --quick build/ci/varnoka-help    # CI: once each
  python3 bench/whole_program.py --tools build/bench/bench build/default/varnoka-help \
      --also build/package/varnoka-help_1.0-1_amd64.deb
  python3 bench/whole_program.py --report docs/performance.md --tools build/bench/bench \
      --also build/package/varnoka-help_1.0-1_amd64.deb \
      --windows build/windows/varnoka-help.exe build/default/varnoka-help

The whole run (start, the menu, Q, the exit) is counted under each TERM of
--terms (xterm and xterm-256color by default), for the program and for
each --also: another build of it, or a .deb whose usr/bin/varnoka-help is
measured (the package users install); where its instructions go, function
by function, for the program under the last TERM. The rest of the tour
runs under TERM=xterm.

Exit status: 0 when every target of bench/targets.py is met, 1 when one is
not, 2 when the measurements could not be taken. With --quick the targets
are printed only (0 whenever the measurements could be taken). The whole
report also goes to a file: whole-program.txt beside the tools
(build/bench/bench/ for the bench preset), or --output FILE; --report FILE
writes docs/performance.md (method, figures, targets) from the template
bench/performance.md.in.

The work is in three modules beside this one: measures.py (the scenarios
and how each figure is taken), targets.py (what the figures must be) and
report.py (the tables and docs/performance.md); the pseudo-terminals are
tests/support/pty_driver.py's.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import measures
import report
import targets
import wine_figures
from measures import fail, progress

HERE = os.path.dirname(os.path.abspath(__file__))
TEMPLATE = os.path.join(HERE, "performance.md.in")


def find_tool(tools, name):
    path = os.path.join(tools, name)
    if not os.path.exists(path):
        fail(f"{path} is missing: build the benchmarks first (cmake --workflow --preset bench)")
    return path


def unpack_deb(deb, into):
    """The program of a .deb, unpacked with dpkg-deb into the directory into."""
    if not shutil.which("dpkg-deb"):
        fail(f"{deb}: dpkg-deb is needed to unpack it (Debian package dpkg)")
    subprocess.run(["dpkg-deb", "-x", deb, into], check=True)
    program = os.path.join(into, "usr", "bin", "varnoka-help")
    if not os.access(program, os.X_OK):
        fail(f"{deb} holds no usr/bin/varnoka-help")
    return program


def label_of(path):
    """How the figures name a build: its path from here, or the .deb's name."""
    if path.endswith(".deb"):
        return os.path.basename(path)
    return os.path.relpath(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program", help="the built varnoka-help")
    parser.add_argument("--runs", type=int, default=51, help="timed runs of each program (default 51)")
    parser.add_argument("--quick", action="store_true",
                        help="one run of everything, for CI: figures and targets printed, not enforced")
    parser.add_argument("--tools", help="where varnoka-screens, varnoka-floor and the write counter are")
    parser.add_argument("--no-micro", action="store_true", help="skip the in-process benchmarks (varnoka-bench)")
    parser.add_argument("--draws", type=int, default=100, help="menu draws for the cost-over-time figure")
    parser.add_argument("--output", help="file that gets the whole report as well "
                        "(default: whole-program.txt in the tools' directory, e.g. build/bench/bench)")
    parser.add_argument("--report", metavar="FILE",
                        help="write the method, figures and targets to FILE (docs/performance.md)")
    parser.add_argument("--terms", default="xterm,xterm-256color",
                        help="the TERMs the whole run is counted under, comma-separated "
                        "(default xterm,xterm-256color)")
    parser.add_argument("--also", action="append", default=[], metavar="PROGRAM",
                        help="another build whose whole run is counted too: a program or a .deb "
                        "(its usr/bin/varnoka-help); may be given more than once")
    parser.add_argument("--windows", metavar="EXE",
                        help="with --report: the Windows build, whose figures under Wine "
                        "(bench/wine_figures.py) go in the report too")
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
    if args.windows and not args.report:
        fail("--windows goes with --report")
    tools = os.path.abspath(args.tools or os.path.join(os.path.dirname(program), "bench"))
    screens_tool = find_tool(tools, "varnoka-screens")
    floor_program = find_tool(tools, "varnoka-floor")
    # Built only where a static C program can be linked (bench/CMakeLists.txt).
    static_floor = os.path.join(tools, "varnoka-floor-static")
    static_floor = static_floor if os.access(static_floor, os.X_OK) else None
    counter = find_tool(tools, "varnoka-write-counter.so")
    # A static program is counted through its dynamically linked twin.
    counted = find_tool(tools, "varnoka-help-counted") if measures.is_static(program) else None
    runs = 1 if args.quick else max(1, args.runs)
    terms = [term for term in args.terms.split(",") if term]
    if not terms:
        fail("--terms names no TERM")

    with tempfile.TemporaryDirectory(prefix="varnoka-bench-builds-") as unpacked:
        others = []
        for n, path in enumerate(args.also):
            path = os.path.abspath(path)
            built = unpack_deb(path, os.path.join(unpacked, str(n))) if path.endswith(".deb") else path
            if not os.access(built, os.X_OK):
                fail(f"{path} is not an executable")
            others.append((label_of(path), built))
        results = measures.measure(program, screens_tool, floor_program, counter, counted, shutil.which("less"),
                                   shutil.which("valgrind"), shutil.which("strace"), runs, args.draws,
                                   terms, others, label_of(program), static_floor)
    decided = targets.evaluate(results)

    written = []

    def emit(text):
        print(text, flush=True)
        written.append(text)

    emit(report.report(results, decided))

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

    differ = 0  # updates whose writes differ under Wine (wine_figures.py)
    if args.report:
        wine = None
        if args.windows:
            progress("the Windows build under Wine")
            wine, differ = wine_figures.figures(program, os.path.abspath(args.windows), 1 if args.quick else 5)
            if differ:
                progress(f"under Wine {differ} update(s) differ from the native build's: see {args.report}")
        with open(TEMPLATE) as f:
            template = f.read()
        command = " ".join(["python3 bench/whole_program.py"] + sys.argv[1:])
        with open(args.report, "w") as f:
            f.write(report.performance_doc(template, results, decided, program, command, wine))
        progress(f"the method and figures are in {args.report}")

    unmet = targets.unmet(decided)
    if unmet:
        progress(f"{len(unmet)} target(s) not met{' (--quick: printed only)' if args.quick else ''}: " +
                 "; ".join(t.claim for t in unmet))
    return 1 if differ or (unmet and not args.quick) else 0


if __name__ == "__main__":
    sys.exit(main())
