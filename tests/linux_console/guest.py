# SPDX-License-Identifier: MIT
"""A Linux guest in QEMU whose VGA text console runs the program.

The guest is Debian's kernel with an initramfs built here: busybox, the
program (with its shared libraries when it is not static), and an /init that
mounts proc, sys and devtmpfs and runs a shell on tty1 as its controlling
terminal with TERM=linux and no locale. QEMU emulates the machine
in software (TCG): KVM stalls this kernel here at boot.

It is driven over QMP:
- keys are real key events on the emulated PS/2 keyboard, turned into bytes
  by the guest's own keymap (see press() and hold());
- the screen is read exactly. In a VGA text mode: the guest is stopped,
  the VGA CRTC registers are read through ports 0x3D4/0x3D5 (the mode's
  size, display start, cursor location and cursor scan lines; the index
  register is put back), the 32 KB of text memory at 0xB8000 is saved, and
  the guest goes on. On the framebuffer console (a VESA graphics mode),
  where no text memory holds the cells, the kernel's own copy of them,
  /dev/vcsa1, is read: a reader in the guest copies it to a second serial
  port on each request. Either way a cell is a code page 437 code and a VGA
  attribute byte;
- the bell: the guest's function tracer records each call of the kernel's
  kd_mksound(), the console's tone, and copies the record to the serial
  port, a file here, as it comes; bells() counts them.
"""

import contextlib
import json
import os
import re
import shutil
import socket
import stat
import struct
import subprocess
import tempfile
import time

COLUMNS, ROWS = 80, 25  # the text mode vga=normal sets
PROMPT = "guest# "  # the guest shell's PS1

# The kernel's vga= option: "normal" is 80x25; "ext" the VGA's 80x50 (its
# 8 by 8 font in 400 scan lines); a VESA mode number a graphics mode, with
# the framebuffer console (vesafb) drawing 8 by 16 cells on it: 0x317 is
# 1024x768, 128x48 cells.
TEXT_MODES = ("normal", "ext")
KERNEL_OPTIONS = ("console=tty0 vga=%s nomodeset consoleblank=0 quiet loglevel=0 "
                  "panic=-1 rdinit=/init")
# Asks the guest for its reader of /dev/vcsa1 (an unknown option the kernel
# leaves alone).
VCSA_OPTION = " varnoka.vcsa"

INIT = r"""#!/bin/busybox sh
/bin/busybox mount -t proc proc /proc
/bin/busybox mount -t sysfs sys /sys
/bin/busybox mount -t devtmpfs dev /dev
/bin/busybox --install -s /bin
dmesg -n 1
# The bell: every call of kd_mksound() (the console's tone) traced, each
# line written to the serial port as it comes.
t=/sys/kernel/tracing
if mount -t tracefs tracefs $t && echo kd_mksound >$t/set_ftrace_filter &&
   echo function >$t/current_tracer; then
  stty -F /dev/ttyS0 raw -echo
  echo "bell tracing on" >/dev/ttyS0
  cat $t/trace_pipe >/dev/ttyS0 &
fi
# The screen's cells for the framebuffer console: /dev/vcsa1 copied to the
# second serial port on each line that comes from it.
if grep -q varnoka.vcsa /proc/cmdline; then
  stty -F /dev/ttyS1 raw -echo
  exec 3<>/dev/ttyS1
  (while read -r _ <&3; do cat /dev/vcsa1 >&3; done) &
  exec 3>&-
  echo "cells reader on" >/dev/ttyS0
fi
export TERM=linux PATH=/bin HOME=/ PS1='%s'
unset LANG LC_ALL LC_CTYPE
while :; do
  setsid sh -c 'exec sh </dev/tty1 >/dev/tty1 2>&1'
done
""" % PROMPT


class GuestError(AssertionError):
    pass


class UnreadableScreen(GuestError):
    pass


# ----------------------------------------------------------------------------
# The initramfs (cpio, newc)


def _elf_interpreter(path):
    """The dynamic loader an ELF file asks for, or None (static, or no ELF)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF" or data[4] != 2:  # 64-bit only
        return None
    order = "<" if data[5] == 1 else ">"
    phoff, = struct.unpack_from(order + "Q", data, 0x20)
    phentsize, phnum = struct.unpack_from(order + "HH", data, 0x36)
    for i in range(phnum):
        base = phoff + i * phentsize
        p_type, = struct.unpack_from(order + "I", data, base)
        if p_type == 3:  # PT_INTERP
            offset, = struct.unpack_from(order + "Q", data, base + 8)
            size, = struct.unpack_from(order + "Q", data, base + 32)
            return data[offset:offset + size].rstrip(b"\0").decode()
    return None


def shared_libraries(path):
    """The files a dynamically linked program needs in the guest besides
    itself: its loader and the libraries ldd finds. Nothing for a static one."""
    interpreter = _elf_interpreter(path)
    if interpreter is None:
        return []
    result = subprocess.run(["ldd", path], capture_output=True, text=True, check=True)
    files = {interpreter}
    for line in result.stdout.splitlines():
        m = re.search(r"(/\S+) \(0x", line)
        if m:
            files.add(m.group(1))
    return sorted(files)


class Cpio:
    """An initramfs archive in the newc format, built in memory."""

    def __init__(self):
        self.data = bytearray()
        self.inode = 1
        self.dirs = set()

    def _entry(self, name, mode, body=b"", rdev=(0, 0)):
        name_bytes = name.encode() + b"\0"
        header = "070701" + "".join("%08X" % v for v in (
            self.inode, mode, 0, 0, 1, 0, len(body), 0, 0, rdev[0], rdev[1],
            len(name_bytes), 0))
        self.inode += 1
        self.data += header.encode() + name_bytes
        self.data += b"\0" * (-len(self.data) % 4)
        self.data += body
        self.data += b"\0" * (-len(self.data) % 4)

    def directory(self, name):
        name = name.strip("/")
        if not name or name in self.dirs:
            return
        self.directory(os.path.dirname(name))
        self.dirs.add(name)
        self._entry(name, stat.S_IFDIR | 0o755)

    def file(self, name, body, mode=0o755):
        name = name.strip("/")
        self.directory(os.path.dirname(name))
        self._entry(name, stat.S_IFREG | mode, body)

    def copy(self, name, source, mode=0o755):
        with open(source, "rb") as f:
            self.file(name, f.read(), mode)

    def device(self, name, major, minor):
        name = name.strip("/")
        self.directory(os.path.dirname(name))
        self._entry(name, stat.S_IFCHR | 0o600, rdev=(major, minor))

    def finish(self):
        self._entry("TRAILER!!!", 0)
        return bytes(self.data)


def build_initramfs(path, program, busybox):
    cpio = Cpio()
    for d in ("bin", "proc", "sys", "dev", "tmp"):
        cpio.directory(d)
    cpio.device("dev/console", 5, 1)  # init's first stdio, before devtmpfs
    cpio.copy("bin/busybox", busybox)
    cpio.copy("bin/varnoka-help", program)
    for library in set(shared_libraries(busybox) + shared_libraries(program)):
        cpio.copy(library, os.path.realpath(library))
    cpio.file("init", INIT.encode())
    with open(path, "wb") as f:
        f.write(cpio.finish())


# ----------------------------------------------------------------------------
# The screen


# The CRTC registers read for a screen.
REGISTERS = (0x01, 0x07, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x12, 0x13)


def text_mode_size(registers):
    """(rows, columns, cell height, cells from one row to the next) of the
    text mode the CRTC registers set: the horizontal display end counts
    character clocks, the vertical display end (its bits 8 and 9 in the
    overflow register) scan lines, each cell's height the maximum scan line
    (doubled with double scanning), the offset register words per row."""
    columns = registers[0x01] + 1
    overflow = registers[0x07]
    lines = (registers[0x12] | (overflow & 0x02) << 7 | (overflow & 0x40) << 3) + 1
    height = (registers[0x09] & 0x1F) + 1
    if registers[0x09] & 0x80:
        height *= 2
    return lines // height, columns, height, 2 * registers[0x13]


class Cells:
    """The screen as the guest shows it: its rows of cells, each a (CP437
    code, attribute) pair, `height` rows of `width` cells, and the cursor's
    place (row, column) counting from 1, None when off the screen."""

    def before_cursor(self):
        """The text from the top of the screen up to the cursor, rows run
        together."""
        if not self.cursor:
            return ""
        text = b"".join(bytes(code for code, _ in row) for row in self.cells)
        return text[:(self.cursor[0] - 1) * self.width + self.cursor[1] - 1].decode("cp437")

    def line(self, r):
        """Row r (from 1) exactly: all its codes as code page 437 text."""
        return bytes(code for code, _ in self.cells[r - 1]).decode("cp437")

    def row(self, r):
        """The text of row r (from 1), trailing blanks removed."""
        return bytes(code for code, _ in self.cells[r - 1]).decode("cp437").rstrip(" \0")

    def rows(self):
        return [self.row(r) for r in range(1, self.height + 1)]

    def attribute(self, r, c):
        return self.cells[r - 1][c - 1][1]

    def attributes(self):
        """{attribute: number of cells}."""
        counts = {}
        for row in self.cells:
            for _, a in row:
                counts[a] = counts.get(a, 0) + 1
        return counts

    def __str__(self):
        lines = ["%2d|%s" % (r, line) for r, line in enumerate(self.rows(), 1)]
        lines.append("%dx%d, cursor %s, %s; attributes %s" % (
            self.width, self.height, self.cursor, self.cursor_shape(),
            ", ".join("%#04x x%d" % kv for kv in sorted(self.attributes().items()))))
        return "\n".join(lines)


class KernelScreen(Cells):
    """The cells as /dev/vcsa reads them: a header of rows, columns and the
    cursor's column and row (from 0), then (code, attribute) pairs. The
    cursor's shape is not in it."""

    def __init__(self, data):
        self.height, self.width = data[0], data[1]
        x, y = data[2], data[3]
        self.cursor = (y + 1, x + 1) if y < self.height and x < self.width else None
        self.cells = [[(data[4 + 2 * (r * self.width + c)], data[5 + 2 * (r * self.width + c)])
                       for c in range(self.width)] for r in range(self.height)]

    @staticmethod
    def size(header):
        return 4 + 2 * header[0] * header[1]

    def cursor_shape(self):
        return "shape not read"


class Screen(Cells):
    """The VGA text screen: as many rows and columns as the text mode has,
    and the cursor's shape from the CRTC registers."""

    def __init__(self, memory, registers):
        self.registers = registers
        self.height, self.width, self.cell_height, stride = text_mode_size(registers)
        start = (registers[0x0C] << 8) | registers[0x0D]  # in cells
        location = (registers[0x0E] << 8) | registers[0x0F]
        if self.height == 0 or self.width > stride or \
                start + stride * self.height > len(memory) // 2:
            raise UnreadableScreen("no text mode: %d by %d cells, %d a row, from %#x" % (
                self.width, self.height, stride, start))
        self.cells = []
        for r in range(self.height):
            base = 2 * (start + r * stride)
            row = memory[base:base + 2 * self.width]
            self.cells.append([(row[2 * c], row[2 * c + 1]) for c in range(self.width)])
        offset = location - start
        # (row, column) counting from 1; None when off the screen.
        self.cursor = (offset // stride + 1, offset % stride + 1) \
            if 0 <= offset < stride * self.height and offset % stride < self.width else None
        self.cursor_hidden = bool(registers[0x0A] & 0x20)
        # The cursor's first and last scan lines within a cell.
        self.cursor_lines = (registers[0x0A] & 0x1F, registers[0x0B] & 0x1F)

    def cursor_shape(self):
        """'underline' (the cell's last two or three scan lines), 'lower half',
        'block' (the whole cell), 'hidden', or the scan lines themselves."""
        if self.cursor_hidden:
            return "hidden"
        first, last = self.cursor_lines
        h = self.cell_height
        if first > last:
            return "hidden"
        if last >= h - 2 and first >= h - 3:
            return "underline"
        if last >= h - 2 and first == h // 2:
            return "lower half"
        if first <= 1 and last >= h - 2:
            return "block"
        return "scan lines %d-%d of %d" % (first, last, h)


# ----------------------------------------------------------------------------
# Keys: characters to QEMU key codes (the US layout the guest's default
# keymap has)

_SHIFTED = dict(zip('~!@#$%^&*()_+{}|:"<>?', "`1234567890-=[]\\;',./"))
_NAMES = {" ": "spc", "-": "minus", "=": "equal", "[": "bracket_left", "]": "bracket_right",
          "\\": "backslash", ";": "semicolon", "'": "apostrophe", ",": "comma", ".": "dot",
          "/": "slash", "`": "grave_accent", "\n": "ret"}


def key_codes(char):
    """The QEMU key codes pressed together for char: [shift,] key."""
    if char.isupper():
        return ["shift", char.lower()]
    if char in _SHIFTED:
        return ["shift"] + key_codes(_SHIFTED[char])
    if char.isalnum():
        return [char]
    return [_NAMES[char]]


# ----------------------------------------------------------------------------
# The machine


class Machine:
    """One boot of the guest. Use as a context manager."""

    def __init__(self, qemu, kernel, program, busybox, vga="normal",
                 wait_seconds=30, boot_seconds=180):
        self.qemu = qemu
        self.vga = vga
        self.vcsa = vga not in TEXT_MODES  # the framebuffer console's cells
        self.kernel = kernel
        self.program = program
        self.busybox = busybox
        self.wait_seconds = wait_seconds
        self.boot_seconds = boot_seconds
        self.work = None
        self.process = None
        self.sock = None
        self.buffer = b""
        self.cells_sock = None
        self.cells_ready = False

    # --- starting and stopping ----------------------------------------------

    def __enter__(self):
        self.work = tempfile.mkdtemp(prefix="varnoka-vt-")
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self):
        initramfs = os.path.join(self.work, "initramfs.cpio")
        build_initramfs(initramfs, self.program, self.busybox)
        self.qmp_path = os.path.join(self.work, "qmp")
        self.serial_path = os.path.join(self.work, "serial")
        self.memory_path = os.path.join(self.work, "vga.bin")
        self.log_path = os.path.join(self.work, "qemu.log")
        self.cells_path = os.path.join(self.work, "cells")
        options = KERNEL_OPTIONS % self.vga
        command = [self.qemu, "-accel", "tcg", "-m", "512", "-nodefaults", "-no-reboot",
                   "-vga", "std", "-display", "none",
                   "-serial", "file:%s" % self.serial_path]
        if self.vcsa:
            options += VCSA_OPTION
            command += ["-serial", "unix:%s,server=on,wait=off" % self.cells_path]
        command += ["-kernel", self.kernel, "-initrd", initramfs, "-append", options,
                    "-qmp", "unix:%s,server=on,wait=off" % self.qmp_path]
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=subprocess.STDOUT)
        deadline = time.monotonic() + self.wait_seconds
        while True:
            if self.process.poll() is not None:
                raise GuestError("qemu ended at once (%s):\n%s" % (self.process.returncode,
                                                                   self.qemu_log()))
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(self.qmp_path)
                break
            except OSError:
                self.sock.close()
                self.sock = None
                if time.monotonic() > deadline:
                    raise GuestError("qemu's QMP socket never opened:\n" + self.qemu_log())
                time.sleep(0.05)
        self.sock.settimeout(self.wait_seconds)
        self._message()  # the greeting
        self.qmp("qmp_capabilities")
        if self.vcsa:
            self.cells_sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.cells_sock.connect(self.cells_path)  # open once QMP answers
            self.cells_sock.settimeout(self.wait_seconds)
        self.wait_for(lambda s: s.cursor and s.row(s.cursor[0]) == PROMPT.rstrip(),
                      "the shell's prompt after the boot", self.boot_seconds)
        if not self._serial().startswith(b"bell tracing on"):
            raise GuestError("the guest could not trace its bell (a kernel without "
                             "CONFIG_FUNCTION_TRACER?)")

    def __exit__(self, *exc):
        if self.process and self.process.poll() is None:
            try:
                if self.sock:
                    self.qmp("quit")
                self.process.wait(timeout=10)
            except (OSError, GuestError, subprocess.TimeoutExpired, ValueError):
                self.process.kill()
                self.process.wait()
        for sock in (self.sock, self.cells_sock):
            if sock:
                sock.close()
        if self.work:
            shutil.rmtree(self.work, ignore_errors=True)

    def qemu_log(self):
        try:
            with open(self.log_path, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    # --- QMP ------------------------------------------------------------------

    def _message(self):
        while b"\n" not in self.buffer:
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                raise GuestError("qemu stopped answering on QMP") from None
            if not chunk:
                raise GuestError("qemu closed QMP:\n" + self.qemu_log())
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line)

    def qmp(self, command, **arguments):
        request = {"execute": command}
        if arguments:
            request["arguments"] = arguments
        self.sock.sendall(json.dumps(request).encode() + b"\n")
        while True:
            message = self._message()
            if "event" in message:
                continue
            if "error" in message:
                raise GuestError("QMP %s: %s" % (command, message["error"]))
            return message.get("return")

    def monitor(self, line):
        return self.qmp("human-monitor-command", **{"command-line": line})

    def inb(self, port):
        answer = self.monitor("i /b %#x" % port)
        m = re.search(r"=\s*(0x[0-9a-fA-F]+)", answer)
        if not m:
            raise GuestError("unexpected answer to i /b: %r" % answer)
        return int(m.group(1), 16)

    def outb(self, port, value):
        answer = self.monitor("o /b %#x %#x" % (port, value))
        if answer.strip():
            raise GuestError("unexpected answer to o /b: %r" % answer)

    # --- the screen -------------------------------------------------------------

    def screen(self):
        """The screen now: the VGA's, read with the guest stopped, or the
        framebuffer console's cells as the kernel keeps them."""
        if self.vcsa:
            return self._kernel_screen()
        self.qmp("stop")
        try:
            index = self.inb(0x3D4)
            registers = {}
            for r in REGISTERS:
                self.outb(0x3D4, r)
                registers[r] = self.inb(0x3D5)
            self.outb(0x3D4, index)
            self.qmp("pmemsave", val=0xB8000, size=32768, filename=self.memory_path)
            with open(self.memory_path, "rb") as f:
                memory = f.read()
        finally:
            self.qmp("cont")
        return Screen(memory, registers)

    def _kernel_screen(self):
        """/dev/vcsa1, twice in a row the same (the guest goes on while the
        reader copies it). Until the guest says its reader runs, at boot,
        the screen is unreadable: nothing is asked before then, so that no
        request waits in the port to be answered late."""
        if not self.cells_ready:
            self.cells_ready = b"cells reader on\n" in self._serial()
            if not self.cells_ready:
                raise UnreadableScreen("the guest's reader of /dev/vcsa1 has not started")
        previous = None
        for _ in range(10):
            self.cells_sock.sendall(b"\n")
            data = b""
            try:
                while len(data) < 4 or len(data) < KernelScreen.size(data):
                    chunk = self.cells_sock.recv(65536)
                    if not chunk:
                        raise GuestError("qemu closed the cells' serial port")
                    data += chunk
            except socket.timeout:
                # What comes later would be taken for the next answer.
                raise GuestError("no cells from the guest's reader of /dev/vcsa1") from None
            if data == previous:
                return KernelScreen(data)
            previous = data
        raise UnreadableScreen("the cells kept changing")

    def wait_for(self, predicate, what, timeout=None):
        """The first screen for which predicate is true; fails with the last
        screen after timeout seconds."""
        deadline = time.monotonic() + (timeout or self.wait_seconds)
        while True:
            try:
                s = self.screen()
            except UnreadableScreen as e:  # still the firmware's, at boot
                s = e
            else:
                if predicate(s):
                    return s
            if time.monotonic() > deadline:
                raise GuestError("timed out waiting for %s; the screen:\n%s" % (what, s))
            if self.process.poll() is not None:
                raise GuestError("qemu ended:\n" + self.qemu_log())
            time.sleep(0.05)

    # --- keys ---------------------------------------------------------------------

    @staticmethod
    def _event(code, down):
        return {"type": "key", "data": {"down": down, "key": {"type": "qcode", "data": code}}}

    def press(self, *keys):
        """Presses and releases each key in turn: a key is a QEMU key code
        ("ret", "home", "insert") or a list of codes held together
        (["shift", "x"]), pressed in order and released in reverse."""
        for k in keys:
            codes = [k] if isinstance(k, str) else list(k)
            self._send([self._event(c, True) for c in codes] +
                       [self._event(c, False) for c in reversed(codes)])

    def _send(self, events):
        """Sends key events and waits until the guest has read their scan
        codes: the emulated keyboard holds only 16 bytes, and drops what
        comes when it is full. The guest has read them all when the
        controller's output buffer is empty (port 0x64, bit 0)."""
        self.qmp("input-send-event", events=events)
        deadline = time.monotonic() + self.wait_seconds
        while self.inb(0x64) & 1:
            if time.monotonic() > deadline:
                raise GuestError("the guest does not read its keyboard")
            time.sleep(0.002)

    def type(self, text):
        self.press(*[key_codes(c) for c in text])

    @contextlib.contextmanager
    def hold(self, modifier):
        """A context in which modifier ("ctrl") is held down: the keys pressed
        inside come with it, and it is let go only when the context ends, so
        that a program that asks the keyboard for its shift state after the
        bytes arrive still finds it held."""
        self._send([self._event(modifier, True)])
        try:
            yield
        finally:
            self._send([self._event(modifier, False)])

    def command(self, line, then=None, timeout=None):
        """Types a shell command line and Enter at the prompt, then waits for
        `then` (a screen predicate), or for the shell's next prompt."""
        self.type(line)
        self.wait_for(lambda s: s.before_cursor().endswith(line),
                      "the command line %r typed" % line)
        self.press("ret")
        if then is None:
            then = lambda s: (s.cursor and s.row(s.cursor[0]) == PROMPT.rstrip()
                              and s.cursor[1] == len(PROMPT) + 1)
        return self.wait_for(then, "the command %r to finish" % line, timeout)

    # --- the bell ------------------------------------------------------------------

    def _serial(self):
        try:
            with open(self.serial_path, "rb") as f:
                return f.read()
        except OSError:
            return b""

    def bells(self):
        """How many times the guest has sounded its bell so far: the calls
        of its kernel's kd_mksound() (a tone on the PC speaker) that its
        function tracer has written to the serial port."""
        return self._serial().count(b": kd_mksound <-")

    def wait_for_bell(self, before, what):
        """Waits for bell number before + 1, after `what`; fails with the
        screen when it does not come."""
        deadline = time.monotonic() + self.wait_seconds
        while self.bells() <= before:
            if time.monotonic() > deadline:
                raise GuestError("no bell after %s; the screen:\n%s" % (what, self.screen()))
            time.sleep(0.02)
