# SPDX-License-Identifier: MIT
"""Drives a program in a terminal and reads back what reaches it.

Two kinds of terminal, for the end-to-end tests (tests/e2e, and through
them tests/emulators) and the benchmarks (bench/):

  TmuxPane    a pane of a tmux server of its own (a private socket, no
              configuration file): keys sent by tmux's names, as literal
              text or as raw bytes, and the screen read back as cells
              (Screen) with the cursor and the scrolling region.
  PtyProcess  a bare pseudo-terminal whose master side is held here: the
              program is the leader of a session of its own with the
              pseudo-terminal as its controlling terminal, and every byte
              it writes is read here, with the time it arrived.

Every time here is clock()'s (time.perf_counter). Standard library only.

Nothing here waits without a bound: every wait gives up after WAIT_SECONDS
(or the timeout its caller gives) with WaitTimeout, whose message shows what
was seen last (the screen, the last bytes). And nothing started here
outlives its test: the tmux server runs as a child of the test, not as a
daemon, and is killed by the kernel if the test dies first.
"""

import fcntl
import os
import re
import select
import signal
import struct
import subprocess
import tempfile
import termios
import threading
import time
import uuid

clock = time.perf_counter

# What the program does in a test, it does in milliseconds; a few seconds
# leave room for a loaded machine running the sanitizer build beside us, and
# a program that is stuck fails its test in as long.
WAIT_SECONDS = 5


class WaitTimeout(AssertionError):
    """A wait that gave up: what was waited for did not come in time. The
    end-to-end tests' main (tests/e2e/harness.py) stops its file at the
    first one that fails a test, since the program is stuck or far off."""


def wait_until(predicate, what, timeout=WAIT_SECONDS, poll=0.02, seen=None):
    """Polls predicate until it returns something true and returns that;
    raises WaitTimeout after timeout seconds, with seen() (what there was
    instead, as text) in the message when it is given."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            message = "timed out after %g s waiting for %s" % (timeout, what)
            if seen is not None:
                message += "; " + seen()
            raise WaitTimeout(message)
        time.sleep(poll)


def wait_for_screen(read, predicate, what, where, timeout=WAIT_SECONDS):
    """Reads screens with read() until predicate(screen) holds; returns that
    screen. The error after timeout shows the last one, as `where` shows it
    ("the pane", "the window")."""
    last = [None]

    def check():
        s = read()
        last[0] = s
        return s if predicate(s) else None

    return wait_until(check, what, timeout, seen=lambda: "%s shows:\n%s" % (where, last[0]))


# A command run under this is killed by the kernel when the thread that
# started it ends, however it ends (SIGKILL included): util-linux's setpriv
# sets the parent-death signal and runs the command in its place.
DIE_WITH_PARENT = ["setpriv", "--pdeathsig", "KILL", "--"]


# ----------------------------------------------------------------------------
# Cells, as tmux's capture-pane -e reports them

# Colours as the ECMA-48 palette numbers them (0 black ... 4 blue ... 7 light
# grey); the PC's light grey on blue is 7 on 4 here. None is the terminal's
# default colour.
BLACK, BLUE, LIGHT_GREY = 0, 4, 7

# The program asks for the PC's colours as 256-colour entries (TERM says
# 256color, as tmux's does) or as exact RGB (COLORTERM truecolor): each of
# those forms is read back as the palette number of the same PC colour, so
# that the tests' numbers hold in every colour mode.
_PC_AS_ECMA48 = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15]
_PC_AS_256 = [16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231]
_PC_RGB = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
           0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]
_FROM_256 = dict(zip(_PC_AS_256, _PC_AS_ECMA48))
_FROM_RGB = dict(zip(_PC_RGB, _PC_AS_ECMA48))


class Cell:
    __slots__ = ("char", "fg", "bg", "bold", "blink", "reverse", "reported")

    def __init__(self, char=" ", fg=None, bg=None, bold=False, blink=False, reverse=False,
                 reported=False):
        self.char = char
        self.fg = fg
        self.bg = bg
        self.bold = bold
        self.blink = blink
        self.reverse = reverse
        # False for the cells past the last one tmux reports on a row: erased
        # cells at the end of a row come back as nothing, whatever their
        # colour, so their colours are not known.
        self.reported = reported

    def default_colours(self):
        return self.fg is None and self.bg is None and not (self.bold or self.blink or
                                                            self.reverse)

    def __repr__(self):
        return "Cell(%r, fg=%r, bg=%r%s)" % (self.char, self.fg, self.bg,
                                             ", blink" if self.blink else "")


_SGR = re.compile(r"\x1b\[([0-9;:]*)m")
_OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;?]*[ -/]*[@-~]|\][^\x07\x1b]*(\x07|\x1b\\)|[()][0-9A-Za-z]|.)")


def apply_sgr(params, state):
    """Applies the parameters of one SGR sequence (the text between CSI and
    m) to state: a dict of fg, bg, bold, blink and reverse."""
    values = [int(p) if p else 0 for p in re.split(r"[;:]", params)] if params else [0]
    i = 0
    while i < len(values):
        v = values[i]
        if v == 0:
            state.update(fg=None, bg=None, bold=False, blink=False, reverse=False)
        elif v == 1:
            state["bold"] = True
        elif v == 22:
            state["bold"] = False
        elif v in (5, 6):
            state["blink"] = True
        elif v == 25:
            state["blink"] = False
        elif v == 7:
            state["reverse"] = True
        elif v == 27:
            state["reverse"] = False
        elif 30 <= v <= 37:
            state["fg"] = v - 30
        elif 90 <= v <= 97:
            state["fg"] = v - 90 + 8
        elif v == 39:
            state["fg"] = None
        elif 40 <= v <= 47:
            state["bg"] = v - 40
        elif 100 <= v <= 107:
            state["bg"] = v - 100 + 8
        elif v == 49:
            state["bg"] = None
        elif v in (38, 48):
            key = "fg" if v == 38 else "bg"
            if i + 2 < len(values) and values[i + 1] == 5:
                state[key] = _FROM_256.get(values[i + 2], values[i + 2])
                i += 2
            elif i + 4 < len(values) and values[i + 1] == 2:
                r, g, b = values[i + 2:i + 5]
                state[key] = _FROM_RGB.get((r << 16) | (g << 8) | b, ("rgb", r, g, b))
                i += 4
        i += 1


def parse_capture(text, width, height):
    """capture-pane -p -e output to rows of Cells, each padded to width."""
    rows = []
    lines = text.split("\n")
    state = dict(fg=None, bg=None, bold=False, blink=False, reverse=False)
    for line in lines[:height]:
        row = []
        i = 0
        while i < len(line):
            if line[i] == "\x1b":
                m = _SGR.match(line, i)
                if m:
                    apply_sgr(m.group(1), state)
                    i = m.end()
                    continue
                m = _OTHER_ESCAPE.match(line, i)
                i = m.end() if m else i + 1
                continue
            row.append(Cell(line[i], reported=True, **state))
            i += 1
        row = row[:width]
        row += [Cell() for _ in range(width - len(row))]
        rows.append(row)
    while len(rows) < height:
        rows.append([Cell() for _ in range(width)])
    return rows


class Screen:
    """What a pane shows: cells, the cursor, the scrolling region."""

    def __init__(self, cells, cursor, cursor_shown, region):
        self.cells = cells            # rows of Cells, row 1 first
        self.cursor = cursor          # (row, column), counting from 1
        self.cursor_shown = cursor_shown
        self.region = region          # (top row, bottom row), counting from 1

    def row(self, r):
        """The text of row r (from 1), trailing spaces removed."""
        return "".join(c.char for c in self.cells[r - 1]).rstrip()

    def rows(self):
        return [self.row(r) for r in range(1, len(self.cells) + 1)]

    def text(self):
        return "\n".join(self.rows())

    def cell(self, r, c):
        return self.cells[r - 1][c - 1]

    def at(self, r, c, length):
        """The characters of row r from column c on, `length` of them."""
        return "".join(cell.char for cell in self.cells[r - 1][c - 1:c - 1 + length])

    def find(self, text):
        """The (row, column) where text first appears, or None."""
        for r in range(1, len(self.cells) + 1):
            column = "".join(c.char for c in self.cells[r - 1]).find(text)
            if column >= 0:
                return (r, column + 1)
        return None

    def __str__(self):
        return "\n".join("%2d|%s" % (r, line) for r, line in enumerate(self.rows(), 1))


# ----------------------------------------------------------------------------
# A tmux pane


class TmuxPane:
    """A tmux server of its own with one session, `name`, of one pane of the
    given size running the shell command `command`. setup: further tmux
    commands (each a list of arguments) run in the same call that starts
    the server, before the command can write anything (hooks, options).

    Use as a context manager, or open() and close(): the server is killed
    and its socket removed at the end, whatever happens. The server is this
    process's child (tmux -D), so a test killed before close() takes it
    along: the kernel kills it when its parent dies, and a test runner that
    kills a test's children finds it among them. `started` is the clock()
    reading just before the server was started."""

    def __init__(self, command, width=80, height=25, setup=(), name="pane"):
        self.command = command
        self.width = width
        self.height = height
        self.setup = list(setup)
        self.name = name
        self.socket = os.path.join(tempfile.gettempdir(), "varnoka-tmux-%d-%s" %
                                   (os.getpid(), uuid.uuid4().hex[:10]))
        self.started = None
        self.server = None  # the server's Popen

    def _env(self):
        env = dict(os.environ, LC_ALL="C.UTF-8")
        env.pop("TMUX", None)
        return env

    def tmux(self, *args, check=True):
        """Runs one tmux command on this server; its standard output, or
        None when it fails and check is false."""
        result = subprocess.run(["tmux", "-u", "-S", self.socket, "-f", "/dev/null", *args],
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                env=self._env(), timeout=WAIT_SECONDS)
        if result.returncode != 0:
            if check:
                raise AssertionError("tmux %s failed: %s" % (" ".join(args), result.stderr))
            return None
        return result.stdout

    def open(self):
        chained = ["new-session", "-d", "-x", str(self.width), "-y", str(self.height),
                   "-s", self.name, self.command, ";", "set", "-g", "status", "off",
                   # As a daemon would: the server ends with its last session.
                   ";", "set", "-s", "exit-empty", "on"]
        for command in self.setup:
            chained += [";", *command]
        self.started = clock()
        # Not a daemon (-D): the server stays this process's child. It takes
        # commands once its socket is there.
        self.server = subprocess.Popen(DIE_WITH_PARENT + ["tmux", "-u", "-D", "-S", self.socket,
                                                          "-f", "/dev/null"],
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, env=self._env())
        wait_until(lambda: os.path.exists(self.socket) or self.server.poll() is not None,
                   "the tmux server's socket", poll=0.002)
        if self.server.poll() is not None:
            raise AssertionError("the tmux server ended at once, status %d" % self.server.returncode)
        self.tmux(*chained)
        return self

    def close(self):
        if self.server is not None:
            self.tmux("kill-server", check=False)
            try:
                self.server.wait(timeout=WAIT_SECONDS)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
            self.server = None
        try:
            os.unlink(self.socket)
        except OSError:
            pass

    def __enter__(self):
        try:
            return self.open()
        except BaseException:
            self.close()
            raise

    def __exit__(self, *exc):
        self.close()
        return False

    # --- Reading the pane -----------------------------------------------------

    def display(self, fmt):
        return self.tmux("display", "-p", "-t", self.name, fmt).rstrip("\n")

    def rows(self):
        """The pane's rows as plain text (no colours), `height` of them;
        None when the pane cannot be read (it is gone)."""
        text = self.tmux("capture-pane", "-p", "-t", self.name, check=False)
        if text is None:
            return None
        return (text.split("\n") + [""] * self.height)[:self.height]

    def screen(self):
        text = self.tmux("capture-pane", "-p", "-e", "-N", "-t", self.name)
        info = self.display("#{cursor_x} #{cursor_y} #{cursor_flag} "
                            "#{scroll_region_upper} #{scroll_region_lower} "
                            "#{pane_width} #{pane_height}").split()
        x, y, flag, upper, lower, width, height = (int(v) for v in info)
        cells = parse_capture(text, width, height)
        return Screen(cells, (y + 1, x + 1), flag == 1, (upper + 1, lower + 1))

    def wait_screen(self, predicate, what, timeout=WAIT_SECONDS):
        """Waits until predicate(screen) holds; returns that screen."""
        return wait_for_screen(self.screen, predicate, what, "the pane", timeout)

    def wait(self, predicate, what, timeout=WAIT_SECONDS):
        """Waits until predicate() holds (the program's end, a file, ...);
        the error after timeout shows the pane as it was then."""
        return wait_until(predicate, what, timeout, seen=self.shows)

    def shows(self):
        """The pane's screen, as an error message shows it."""
        try:
            return "the pane shows:\n%s" % self.screen()
        except (AssertionError, subprocess.SubprocessError, ValueError) as e:
            return "the pane cannot be read (%s)" % e

    def wait_text(self, text, row=None, timeout=WAIT_SECONDS):
        if row is None:
            return self.wait_screen(lambda s: s.find(text) is not None, repr(text), timeout)
        return self.wait_screen(lambda s: text in s.row(row), "%r on row %d" % (text, row),
                                timeout)

    def tty(self):
        return self.display("#{pane_tty}")

    # --- Typing ---------------------------------------------------------------

    def keys(self, *keys):
        """tmux key names: "Enter", "C-c", "Escape", ..."""
        self.tmux("send-keys", "-t", self.name, *keys)

    def type(self, text):
        """Literal text, as typed."""
        self.tmux("send-keys", "-t", self.name, "-l", text)

    def send_bytes(self, data):
        """Raw bytes to the program's terminal input."""
        for i in range(0, len(data), 200):
            chunk = data[i:i + 200]
            self.tmux("send-keys", "-t", self.name, "-H", *("%02x" % b for b in chunk))

    def paste(self, data):
        """A paste of raw bytes, line feeds left as they are."""
        with tempfile.NamedTemporaryFile(prefix="varnoka-paste-") as f:
            f.write(data)
            f.flush()
            self.tmux("load-buffer", "-b", "paste", f.name)
        self.tmux("paste-buffer", "-r", "-d", "-b", "paste", "-t", self.name)

    def resize(self, width, height):
        self.tmux("resize-window", "-t", self.name, "-x", str(width), "-y", str(height))


# ----------------------------------------------------------------------------
# A bare pseudo-terminal


class PtyProcess:
    """argv in a pseudo-terminal of rows by columns whose master side is
    held here, as the leader of a session of its own with the
    pseudo-terminal as its controlling terminal on descriptors 0, 1 and 2.
    env is its whole environment. pass_fd: a descriptor the program gets
    as well (closed here once it has it).

    What the program writes is read when asked (read_available, drain,
    wait_for_output), or all the time by a thread of its own
    (background_reader). The slave side is held here too: with hold_slave
    for as long as this lasts (for tcflow and the terminal's modes),
    otherwise until the program's first output has come.

    `started` is the clock() reading just before the program was started.
    Use as a context manager: every process of the session is killed at the
    end. end() instead ends the program the way a user would."""

    def __init__(self, argv, env, rows=25, columns=80, pass_fd=None, hold_slave=False,
                 background_reader=False):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        # A freshly opened pty is in cooked mode already; the modes as they
        # stand are what a program run here must leave behind.
        self.initial_modes = termios.tcgetattr(self.slave)
        self.hold_slave = hold_slave
        self._data = bytearray()
        self._arrivals = []  # (clock() when a read came, the size of the data after it)
        self._lock = threading.Lock()
        self.wait_status = None  # once it has ended
        self.killed = False  # end() had to kill it
        actions = [
            (os.POSIX_SPAWN_OPEN, 0, os.ttyname(self.slave), os.O_RDWR, 0),
            (os.POSIX_SPAWN_DUP2, 0, 1),
            (os.POSIX_SPAWN_DUP2, 0, 2),
        ]
        if pass_fd is not None:
            os.set_inheritable(pass_fd, True)
        self.started = clock()
        self.leader = os.posix_spawnp(argv[0], argv, env, file_actions=actions, setsid=True)
        if pass_fd is not None:
            os.close(pass_fd)
        self._reading = background_reader
        self._thread = None
        if background_reader:
            self._thread = threading.Thread(target=self._read_all_the_time, daemon=True)
            self._thread.start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    # --- Reading --------------------------------------------------------------

    def _read_once(self, timeout):
        """One read of what has arrived, waiting up to timeout for it:
        "data", "nothing" (the timeout passed) or "closed"."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return "nothing"
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return "closed"
        if not data:
            return "closed"
        if not self.hold_slave:
            self._release_slave()
        with self._lock:
            self._data += data
            self._arrivals.append((clock(), len(self._data)))
        return "data"

    def _read_all_the_time(self):
        while self._reading and self._read_once(0.05) != "closed":
            pass

    def read_available(self, timeout):
        """Reads what the program has written, waiting up to timeout for
        it; True when something came."""
        return self._read_once(timeout) == "data"

    def drain(self, idle):
        """Reads until nothing has come for `idle` seconds."""
        while self.read_available(idle):
            pass

    def output(self, since=0):
        """Everything that arrived, from byte offset `since` on."""
        with self._lock:
            return bytes(self._data[since:])

    def size(self):
        with self._lock:
            return len(self._data)

    def arrival(self, text, since=0):
        """The time at which text (found after offset since) had arrived
        whole, or None."""
        with self._lock:
            at = self._data.find(text, since)
            if at < 0:
                return None
            end = at + len(text)
            return next(when for when, size in self._arrivals if size >= end)

    def wait_for(self, text, since=0, timeout=WAIT_SECONDS):
        """Waits until text arrives after offset since; returns the offset
        just past it."""
        def found():
            if self._thread is None:
                self.read_available(0)
            with self._lock:
                at = self._data.find(text, since)
            return at + len(text) if at >= 0 else None
        return wait_until(found, repr(text), timeout, seen=self.shows)

    def shows(self):
        """The last bytes the program wrote, as an error message shows them."""
        return "the last bytes were %r" % self.output()[-600:]

    def wait_for_output(self, total, timeout):
        """Reads until `total` bytes have come in all; the clock() reading
        when they had, or None when they did not come within timeout."""
        deadline = clock() + timeout
        while self.size() < total:
            left = deadline - clock()
            if left <= 0 or (not self.read_available(left) and self.exited()):
                return None
        return clock()

    # --- Typing and the terminal -------------------------------------------------

    def type(self, data):
        """Bytes typed at the terminal."""
        os.write(self.master, data)

    def stop_output(self):
        """As Ctrl-S on a serial line or Scroll Lock on the console: the
        terminal takes no more output until resume_output (hold_slave)."""
        termios.tcflow(self.slave, termios.TCOOFF)

    def resume_output(self):
        termios.tcflow(self.slave, termios.TCOON)

    def modes(self):
        """The terminal's modes now, as termios.tcgetattr gives them (hold_slave)."""
        return termios.tcgetattr(self.slave)

    # --- The program ----------------------------------------------------------

    def exited(self):
        if self.wait_status is None:
            pid, status = os.waitpid(self.leader, os.WNOHANG)
            if pid == self.leader:
                self.wait_status = status
        return self.wait_status is not None

    def peak_rss_kb(self):
        """The program's peak resident memory (VmHWM), None once it is gone."""
        try:
            with open(f"/proc/{self.leader}/status") as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return None

    def end(self, keys, timeout):
        """Types the keys that end the program and waits for it to end,
        reading what it writes; kills it (and sets `killed`) when it does
        not end within timeout. The pseudo-terminal is closed afterwards."""
        if keys:
            try:
                self.type(keys)
            except OSError:
                pass
        deadline = clock() + timeout
        while not self.exited() and clock() < deadline:
            self.drain(0.01)
        if not self.exited():
            self.killed = True
            for sig in (signal.SIGTERM, signal.SIGKILL):
                try:
                    os.kill(self.leader, sig)
                except ProcessLookupError:
                    break
                time.sleep(0.2)
                if self.exited():
                    break
            if not self.exited():
                _, self.wait_status = os.waitpid(self.leader, 0)
        self.drain(0)
        self._close_terminal()

    def close(self):
        """Kills every process of the program's session (stopped or not),
        waits for the program, and closes the pseudo-terminal."""
        if self.master is None:
            return
        if self.hold_slave:
            self.resume_output()
        kill_session(self.leader)
        try:
            wait_until(self.exited, "the program to end")
        except AssertionError:
            pass
        self._close_terminal()

    def _release_slave(self):
        if self.slave is not None:
            os.close(self.slave)
            self.slave = None

    def _close_terminal(self):
        self._reading = False
        if self._thread is not None:
            self._thread.join(timeout=WAIT_SECONDS)
            self._thread = None
        self._release_slave()
        os.close(self.master)
        self.master = None


def kill_session(sid):
    """Kills every process of session sid, stopped or not."""
    for pid in session_members(sid):
        for sig in (signal.SIGCONT, signal.SIGKILL):
            try:
                os.kill(pid, sig)
            except OSError:
                pass


def session_members(sid):
    """The processes of session sid, from /proc."""
    members = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open("/proc/%s/stat" % name) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[3]) == sid:
                members.append(int(name))
    return members
