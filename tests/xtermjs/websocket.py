# SPDX-License-Identifier: MIT
"""The WebSocket protocol (RFC 6455), both ends, as much as the xterm.js
tests need: the page's connection to the bridge (bridge.py is the server)
and the test's connection to Chromium's DevTools (chromium.py is the
client). Standard library only.

A Connection sends and receives whole messages: text (str) or binary
(bytes). Pings are answered; a close ends receive() with None.
"""

import base64
import hashlib
import os
import socket
import struct
import threading

GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"

TEXT, BINARY, CLOSE, PING, PONG, CONTINUATION = 1, 2, 8, 9, 10, 0


def accept_key(key):
    return base64.b64encode(hashlib.sha1((key + GUID).encode()).digest()).decode()


class Connection:
    """One end of a WebSocket over a connected socket. `masked`: this end
    masks what it sends (a client must, a server must not)."""

    def __init__(self, sock, masked, buffered=b""):
        self.sock = sock
        self.masked = masked
        self._buffer = bytearray(buffered)
        self._send_lock = threading.Lock()

    def _read_exactly(self, n):
        while len(self._buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("the connection closed in the middle of a frame")
            self._buffer += chunk
        data = bytes(self._buffer[:n])
        del self._buffer[:n]
        return data

    def _frame(self, opcode, payload):
        header = bytearray([0x80 | opcode])
        mask_bit = 0x80 if self.masked else 0
        if len(payload) < 126:
            header.append(mask_bit | len(payload))
        elif len(payload) < 1 << 16:
            header.append(mask_bit | 126)
            header += struct.pack(">H", len(payload))
        else:
            header.append(mask_bit | 127)
            header += struct.pack(">Q", len(payload))
        if self.masked:
            mask = os.urandom(4)
            header += mask
            payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        return bytes(header) + payload

    def _send(self, opcode, payload):
        with self._send_lock:
            self.sock.sendall(self._frame(opcode, payload))

    def send(self, message):
        if isinstance(message, str):
            self._send(TEXT, message.encode())
        else:
            self._send(BINARY, bytes(message))

    def receive(self):
        """The next whole message (str or bytes); None once the other end
        has closed."""
        parts, kind = [], None
        while True:
            first, second = self._read_exactly(2)
            fin, opcode = first & 0x80, first & 0x0F
            length = second & 0x7F
            if length == 126:
                length = struct.unpack(">H", self._read_exactly(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", self._read_exactly(8))[0]
            mask = self._read_exactly(4) if second & 0x80 else None
            payload = self._read_exactly(length)
            if mask:
                payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
            if opcode == CLOSE:
                try:
                    self._send(CLOSE, payload[:2])
                except OSError:
                    pass
                return None
            if opcode == PING:
                self._send(PONG, payload)
                continue
            if opcode == PONG:
                continue
            if opcode != CONTINUATION:
                kind = opcode
            parts.append(payload)
            if fin:
                data = b"".join(parts)
                return data.decode() if kind == TEXT else data

    def close(self):
        try:
            self._send(CLOSE, struct.pack(">H", 1000))
        except OSError:
            pass
        try:
            self.sock.close()
        except OSError:
            pass


def _read_head(sock):
    """An HTTP head up to its blank line, and whatever came after it."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(4096)
        if not chunk:
            raise ConnectionError("the connection closed before the HTTP head ended: %r" % data)
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    return head.decode("latin-1"), rest


def connect(url, timeout):
    """A client Connection to ws://HOST:PORT/PATH; a receive that waits
    longer than timeout seconds fails (socket.timeout)."""
    if not url.startswith("ws://"):
        raise ValueError("not a ws:// address: %r" % url)
    host_port, _, path = url[len("ws://"):].partition("/")
    host, _, port = host_port.partition(":")
    sock = socket.create_connection((host, int(port or 80)), timeout=timeout)
    key = base64.b64encode(os.urandom(16)).decode()
    sock.sendall(("GET /%s HTTP/1.1\r\nHost: %s\r\nUpgrade: websocket\r\n"
                  "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\n"
                  "Sec-WebSocket-Version: 13\r\n\r\n" % (path, host_port, key)).encode())
    head, rest = _read_head(sock)
    status = head.split("\r\n", 1)[0]
    if status.split()[1:2] != ["101"] or accept_key(key) not in head:
        sock.close()
        raise ConnectionError("no WebSocket at %s: %s" % (url, status))
    return Connection(sock, masked=True, buffered=rest)


def accept(handler):
    """Takes over an http.server request handler whose request asks for a
    WebSocket; the server's Connection."""
    key = handler.headers.get("Sec-WebSocket-Key", "")
    handler.send_response(101, "Switching Protocols")
    handler.send_header("Upgrade", "websocket")
    handler.send_header("Connection", "Upgrade")
    handler.send_header("Sec-WebSocket-Accept", accept_key(key))
    handler.end_headers()
    handler.wfile.flush()
    handler.close_connection = True
    return Connection(handler.connection, masked=False)
