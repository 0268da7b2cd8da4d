#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs inside a tmux pane and starts the program the way a job-control
shell would, recording what the tests need in a work directory.

    pane_runner.py WORKDIR

WORKDIR/config.json holds:
    argv      the program and its arguments
    env       variables to set for it
    stdin     a file to give it as standard input (null: the terminal)
    stdout    a file to give it as standard output (null: the terminal)
    own_group true (the default): a process group of its own in the
              foreground, as a job-control shell starts a job; false: the
              runner's group, as a shell script without job control does
    forward_hangup  pass a hangup on to the program, as a shell does
    ignore    names of signals the program starts with ignored, as under
              nohup
    fill      lines of text to print before it starts (shell leftovers)
    test_pid  the test's process: when it ends, the runner kills the
              program and ends too

The runner waits for WORKDIR/start (so that the test can attach its
recorders first), records `stty -a` to WORKDIR/before, starts the program
(by default in a process group of its own in the foreground of the
terminal), writes its pid to WORKDIR/pid, notes each stop in WORKDIR/stopped, and when it ends
writes the status the way a shell's $? reads (128 + signal for a signal) to
WORKDIR/status and `stty -a` to WORKDIR/after. It then waits for
WORKDIR/go, prints a line of text and 30 numbered lines in the terminal's
own colours, writes WORKDIR/printed and waits to be killed.

A hangup does not end the runner: it stays to record the program's end.
The end of the test does: a test killed before it could end the runner and
the program leaves neither behind.
"""

import json
import os
import resource
import select
import signal
import subprocess
import sys
import threading
import time

# Nothing the runner waits for takes this long; the tmux server is killed
# by the test long before.
LIMIT_SECONDS = 120


def wait_for(path):
    deadline = time.monotonic() + LIMIT_SECONDS
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            sys.exit(1)
        time.sleep(0.01)


def write(path, text):
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def end_with_the_test(test_pid, child):
    """Kills the program (child[0], once started) and ends the runner as
    soon as the process test_pid has ended, however it ended."""
    try:
        test = os.pidfd_open(test_pid)
    except ProcessLookupError:
        os._exit(1)

    def watch():
        select.select([test], [], [])
        if child:
            try:
                os.kill(child[0], signal.SIGKILL)
            except OSError:
                pass
        os._exit(1)

    threading.Thread(target=watch, daemon=True).start()


def stty(path, tty):
    try:
        out = subprocess.run(["stty", "-a"], stdin=tty, capture_output=True, text=True,
                             timeout=10).stdout
    except (OSError, subprocess.SubprocessError):
        out = ""
    write(path, out)


def main():
    work = sys.argv[1]
    with open(os.path.join(work, "config.json")) as f:
        config = json.load(f)
    own_group = config.get("own_group", True)
    child = []
    if config.get("test_pid"):
        end_with_the_test(config["test_pid"], child)
    if config.get("forward_hangup"):
        def forward(signum, frame):
            try:
                if child:
                    os.kill(child[0], signal.SIGHUP)
            except OSError:
                pass  # it has ended already
        signal.signal(signal.SIGHUP, forward)
    else:
        signal.signal(signal.SIGHUP, signal.SIG_IGN)
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGQUIT, signal.SIG_IGN)
    signal.signal(signal.SIGTSTP, signal.SIG_IGN)

    write(os.path.join(work, "runner"), str(os.getpid()))
    tty = os.open("/dev/tty", os.O_RDWR)
    for line in config.get("fill", []):
        os.write(1, (line + "\r\n").encode())

    wait_for(os.path.join(work, "start"))
    stty(os.path.join(work, "before"), tty)

    env = dict(os.environ)
    env.update(config.get("env", {}))
    stdin_path = config.get("stdin")
    stdout_path = config.get("stdout")

    pid = os.fork()
    if pid == 0:
        try:
            if own_group:
                os.setpgid(0, 0)
                os.tcsetpgrp(tty, os.getpid())
            for s in (signal.SIGHUP, signal.SIGTTOU, signal.SIGINT, signal.SIGQUIT,
                      signal.SIGTSTP):
                signal.signal(s, signal.SIG_DFL)
            for name in config.get("ignore", []):
                signal.signal(getattr(signal, name), signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            if stdin_path is not None:
                fd = os.open(stdin_path, os.O_RDONLY)
                os.dup2(fd, 0)
                os.close(fd)
            if stdout_path is not None:
                fd = os.open(os.path.join(work, stdout_path), os.O_WRONLY | os.O_CREAT, 0o644)
                os.dup2(fd, 1)
                os.close(fd)
            os.close(tty)
            os.chdir(work)
            os.execve(config["argv"][0], config["argv"], env)
        finally:
            os._exit(127)

    child.append(pid)
    if own_group:
        try:
            os.setpgid(pid, pid)
        except OSError:
            pass  # the child did it first
    write(os.path.join(work, "pid"), str(pid))

    stops = 0
    while True:
        _, status = os.waitpid(pid, os.WUNTRACED)
        if os.WIFSTOPPED(status):
            stops += 1
            write(os.path.join(work, "stopped"), str(stops))
            continue
        break
    child.clear()
    code = os.WEXITSTATUS(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status)
    try:
        os.tcsetpgrp(tty, os.getpgrp())
    except OSError:
        pass  # the terminal is gone
    stty(os.path.join(work, "after"), tty)
    write(os.path.join(work, "status"), str(code))

    wait_for(os.path.join(work, "go"))
    text = "after the program\r\n" + "".join("line %02d\r\n" % n for n in range(1, 31))
    try:
        os.write(1, text.encode())
    except OSError:
        pass
    write(os.path.join(work, "printed"), "1")
    # The pane stays as it is for the test to read, until the test ends.
    time.sleep(LIMIT_SECONDS)


if __name__ == "__main__":
    main()
