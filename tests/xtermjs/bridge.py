# SPDX-License-Identifier: MIT
"""The bridge between xterm.js in Chromium and a pseudo-terminal, on
127.0.0.1, as a web terminal's server is: an HTTP server that serves the
page (page.html) and xterm.js from the test's node_modules, and at /pty a
WebSocket that joins the page to a shell script run in a pseudo-terminal
of its own. What the script writes goes to the page as binary messages;
what the page sends (the keys xterm.js turned into bytes) is typed into
the pseudo-terminal; a text message {"resize": [columns, rows]} sets the
pseudo-terminal's size, which sends SIGWINCH to its foreground job.

Everything the script wrote is kept (output()), for what reached the
terminal. Standard library only, with websocket.py and tests/support.
"""

import fcntl
import http.server
import json
import mimetypes
import os
import struct
import sys
import termios
import threading
import traceback

import websocket

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
import pty_driver  # noqa: E402

PAGE = os.path.join(HERE, "page.html")


def vscode_modes(modes):
    """The modes VS Code's terminal starts its shell with (node-pty's, with
    UTF-8 input), from termios.tcgetattr's list."""
    t = termios
    iutf8 = getattr(t, "IUTF8", 0o40000)  # Linux's; Python before 3.12 lacks the name
    modes[0] = t.ICRNL | t.IXON | t.IXANY | t.IMAXBEL | t.BRKINT | iutf8
    modes[1] = t.OPOST | t.ONLCR
    modes[2] = t.CREAD | t.CS8 | t.HUPCL | t.B38400
    modes[3] = t.ICANON | t.ISIG | t.IEXTEN | t.ECHO | t.ECHOE | t.ECHOK | t.ECHOKE | t.ECHOCTL
    modes[4] = modes[5] = t.B38400
    cc = modes[6]
    for name, value in (("VEOF", 4), ("VEOL", 255), ("VEOL2", 255), ("VERASE", 0x7F),
                        ("VWERASE", 23), ("VKILL", 21), ("VREPRINT", 18), ("VINTR", 3),
                        ("VQUIT", 0x1C), ("VSUSP", 26), ("VSTART", 17), ("VSTOP", 19),
                        ("VLNEXT", 22), ("VDISCARD", 15)):
        cc[getattr(t, name)] = bytes([value])
    cc[t.VMIN], cc[t.VTIME] = 1, 0
    return modes


class Bridge:
    """The server, on a port of its own; the script starts when the page
    connects. close() ends the script's whole session and the server."""

    def __init__(self, node_modules, argv, env, rows=25, columns=80):
        self.node_modules = node_modules
        self.argv, self.env = argv, env
        self.size = (rows, columns)
        self.master = None
        self.leader = None
        self._output = bytearray()
        self._lock = threading.Lock()
        self.connected = threading.Event()
        self.failure = None  # what went wrong joining the page to the script
        bridge = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                bridge.handle(self)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self._thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self._thread.start()

    def url(self, version, pty=True):
        return "http://127.0.0.1:%d/?v=%s%s" % (self.port, version, "&pty=1" if pty else "")

    # --- HTTP -----------------------------------------------------------------

    def handle(self, request):
        path = request.path.split("?", 1)[0]
        if path == "/pty" and request.headers.get("Upgrade", "").lower() == "websocket":
            if self.connected.is_set():
                request.send_error(409, "the pseudo-terminal has its page already")
                return
            self.connected.set()
            try:
                self._serve_pty(websocket.accept(request))
            except Exception:
                self.failure = traceback.format_exc()
                raise
            return
        if path == "/":
            self._send_file(request, PAGE)
            return
        # /xterm-5/lib/xterm.js and the like: xterm.js's own files only.
        parts = path.strip("/").split("/")
        if (len(parts) == 3 and parts[0] in ("xterm-5", "xterm-6") and
                parts[1] in ("lib", "css") and ".." not in parts):
            self._send_file(request, os.path.join(self.node_modules, *parts))
            return
        request.send_error(404)

    def _send_file(self, request, path):
        try:
            with open(path, "rb") as f:
                body = f.read()
        except OSError:
            request.send_error(404)
            return
        request.send_response(200)
        request.send_header("Content-Type", mimetypes.guess_type(path)[0] or "text/plain")
        request.send_header("Content-Length", str(len(body)))
        request.send_header("Cache-Control", "no-store")
        request.end_headers()
        request.wfile.write(body)

    # --- The pseudo-terminal -----------------------------------------------------

    def _spawn(self):
        """The script as the leader of a session of its own whose
        controlling terminal is the pseudo-terminal, on 0, 1 and 2."""
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", *self.size, 0, 0))
        termios.tcsetattr(slave, termios.TCSANOW, vscode_modes(termios.tcgetattr(slave)))
        actions = [(os.POSIX_SPAWN_OPEN, 0, os.ttyname(slave), os.O_RDWR, 0),
                   (os.POSIX_SPAWN_DUP2, 0, 1), (os.POSIX_SPAWN_DUP2, 0, 2)]
        self.leader = os.posix_spawnp(self.argv[0], self.argv, self.env, file_actions=actions,
                                      setsid=True)
        os.close(slave)

    def _serve_pty(self, connection):
        self._spawn()
        reader = threading.Thread(target=self._to_page, args=(connection,), daemon=True)
        reader.start()
        try:
            while True:
                message = connection.receive()
                if message is None:
                    break
                if isinstance(message, str):
                    rows_columns = json.loads(message)["resize"][::-1]
                    self.resize(*rows_columns)
                else:
                    os.write(self.master, message)
        except OSError:
            pass

    def _to_page(self, connection):
        while True:
            try:
                data = os.read(self.master, 65536)
            except OSError:  # the script and all it started have ended
                break
            if not data:
                break
            with self._lock:
                self._output += data
            try:
                connection.send(data)
            except OSError:
                break

    def resize(self, rows, columns):
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def output(self):
        """Every byte the script and the program wrote so far."""
        with self._lock:
            return bytes(self._output)

    def close(self):
        if self.leader is not None:
            pty_driver.kill_session(self.leader)
            try:
                os.waitpid(self.leader, 0)
            except ChildProcessError:
                pass
        self.server.shutdown()
        self.server.server_close()
        if self.master is not None:
            os.close(self.master)
