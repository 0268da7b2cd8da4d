# SPDX-License-Identifier: MIT
"""Headless Chromium driven through its DevTools protocol: pages opened,
JavaScript evaluated, and real key events (Input.dispatchKeyEvent), which
Chromium delivers to the page as a keyboard would. Standard library only,
with websocket.py.

Keys are named as xdotool names them ("Return", "ctrl+Left", "KP_Add",
"alt+x"), so that the key cases of tests/emulators serve here unchanged.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

import websocket

WAIT_SECONDS = 20

# Chromium's own traffic goes nowhere on a closed network; these keep it
# from trying (and a first run from asking anything).
FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--no-default-browser-check", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--disable-extensions",
         "--disable-features=Translate,MediaRouter", "--mute-audio", "--hide-scrollbars",
         "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0"]


class Chromium:
    """One headless Chromium of its own (an empty profile), in a process
    group of its own: close() ends all of it."""

    def __init__(self, executable):
        self.profile = tempfile.mkdtemp(prefix="varnoka-chromium-")
        self.log_path = os.path.join(self.profile, "stderr")
        argv = [executable] + FLAGS + ["--user-data-dir=" + self.profile]
        # Chromium will not start as root without this, which turns its
        # sandbox off; anyone else keeps the sandbox.
        if os.geteuid() == 0:
            argv.append("--no-sandbox")
        argv.append("about:blank")
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=self.log, start_new_session=True)
        self.browser = None
        try:
            url = self._wait_for_devtools()
            self.port = int(re.match(r"ws://[^:]+:(\d+)/", url).group(1))
            self.browser = Session(websocket.connect(url, WAIT_SECONDS))
        except BaseException:
            self.close()
            raise

    def said(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def _wait_for_devtools(self):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            found = re.search(r"DevTools listening on (ws://\S+)", self.said())
            if found:
                return found.group(1)
            if self.process.poll() is not None:
                raise AssertionError("chromium ended with status %d:\n%s" %
                                     (self.process.returncode, self.said()[-3000:]))
            time.sleep(0.05)
        raise AssertionError("chromium did not open its DevTools port:\n%s" % self.said()[-3000:])

    def new_page(self, url):
        """A new tab showing url, and a DevTools session attached to it."""
        target = self.browser.call("Target.createTarget", url="about:blank")["targetId"]
        page = Page(websocket.connect("ws://127.0.0.1:%d/devtools/page/%s" %
                                      (self.port, target), WAIT_SECONDS), self, target)
        page.call("Page.enable")
        page.call("Runtime.enable")
        # The page believes it has the focus, as the window a user types
        # into has: xterm.js draws its cursor's shape only when focused.
        page.call("Emulation.setFocusEmulationEnabled", enabled=True)
        page.call("Page.navigate", url=url)
        return page

    def close(self):
        if self.browser is not None:
            self.browser.close()
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


class Session:
    """A DevTools protocol session over one WebSocket: call() sends a
    command and returns its result; events that come meanwhile are kept in
    `events`."""

    def __init__(self, connection):
        self.connection = connection
        self.next_id = 0
        self.events = []

    def call(self, method, **params):
        self.next_id += 1
        self.connection.send(json.dumps({"id": self.next_id, "method": method,
                                         "params": params}))
        while True:
            message = self.connection.receive()
            if message is None:
                raise AssertionError("DevTools closed the session during %s" % method)
            message = json.loads(message)
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise AssertionError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def close(self):
        self.connection.close()


class Page(Session):
    def __init__(self, connection, chromium, target):
        super().__init__(connection)
        self.chromium = chromium
        self.target = target

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page (a promise is
        waited for); a thrown error fails here with its text."""
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise AssertionError("%s: %s" % (expression[:200], details.get(
                "exception", {}).get("description") or details.get("text")))
        return result["result"].get("value")

    def wait(self, expression, what, timeout=WAIT_SECONDS):
        """Evaluates expression until it is true; returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s (%s gave %r)" %
                                     (what, expression, value))
            time.sleep(0.02)

    def press(self, name):
        """One key, named as xdotool names it, pressed and released, with
        its modifiers pressed before it and released after it."""
        for event in key_events(name):
            self.call("Input.dispatchKeyEvent", **event)

    def close(self):
        try:
            self.chromium.browser.call("Target.closeTarget", targetId=self.target)
        except (AssertionError, OSError):
            pass
        super().close()


# ----------------------------------------------------------------------------
# Keys as a US keyboard gives them to Chromium

# DevTools' modifier bits, and the modifier keys themselves.
MODIFIERS = {
    "alt": (1, "Alt", "AltLeft", 18),
    "ctrl": (2, "Control", "ControlLeft", 17),
    "shift": (8, "Shift", "ShiftLeft", 16),
}

# xdotool's name: (key, code, Windows virtual key code, the character
# typed, the character with Shift, location: 3 the keypad).
_NAMED = {
    "space": (" ", "Space", 32, " ", " ", 0),
    "comma": (",", "Comma", 188, ",", "<", 0),
    "minus": ("-", "Minus", 189, "-", "_", 0),
    "bracketright": ("]", "BracketRight", 221, "]", "}", 0),
    "backslash": ("\\", "Backslash", 220, "\\", "|", 0),
    "Return": ("Enter", "Enter", 13, "\r", "\r", 0),
    "BackSpace": ("Backspace", "Backspace", 8, None, None, 0),
    "Tab": ("Tab", "Tab", 9, None, None, 0),
    "Escape": ("Escape", "Escape", 27, None, None, 0),
    "Insert": ("Insert", "Insert", 45, None, None, 0),
    "Delete": ("Delete", "Delete", 46, None, None, 0),
    "Home": ("Home", "Home", 36, None, None, 0),
    "End": ("End", "End", 35, None, None, 0),
    "Prior": ("PageUp", "PageUp", 33, None, None, 0),
    "Next": ("PageDown", "PageDown", 34, None, None, 0),
    "Left": ("ArrowLeft", "ArrowLeft", 37, None, None, 0),
    "Up": ("ArrowUp", "ArrowUp", 38, None, None, 0),
    "Right": ("ArrowRight", "ArrowRight", 39, None, None, 0),
    "Down": ("ArrowDown", "ArrowDown", 40, None, None, 0),
    # The keypad with Num Lock off, as xdotool's KP_Home is.
    "KP_Home": ("Home", "Numpad7", 36, None, None, 3),
    "KP_Add": ("+", "NumpadAdd", 107, "+", "+", 3),
    "KP_Enter": ("Enter", "NumpadEnter", 13, "\r", "\r", 3),
}
for _n in range(1, 13):
    _NAMED["F%d" % _n] = ("F%d" % _n, "F%d" % _n, 111 + _n, None, None, 0)
_DIGIT_SHIFTED = ")!@#$%^&*("


def describe(name):
    """xdotool's name as (modifiers, key, code, keyCode, text, location)."""
    *mods, base = name.split("+")
    if not base and name.endswith("+"):
        raise ValueError("no key in %r" % name)
    shift = "shift" in mods
    if base in _NAMED:
        key, code, key_code, text, shifted, location = _NAMED[base]
        if shift and shifted is not None:
            key = text = shifted
    elif len(base) == 1 and base.isalpha():
        upper = base.upper()
        key = text = upper if shift or base.isupper() else base
        code, key_code, location = "Key" + upper, ord(upper), 0
    elif len(base) == 1 and base.isdigit():
        key = text = _DIGIT_SHIFTED[int(base)] if shift else base
        code, key_code, location = "Digit" + base, ord(base), 0
    else:
        raise ValueError("no key named %r here (chromium.py)" % name)
    for mod in mods:
        if mod not in MODIFIERS:
            raise ValueError("no modifier %r in %r" % (mod, name))
    # With Ctrl or Alt a key types no character (xterm.js makes the bytes
    # from the key code).
    if "ctrl" in mods or "alt" in mods:
        text = None
    return mods, key, code, key_code, text, location


def key_events(name):
    """The DevTools key events for one key press: each modifier down, the
    key down (with its character, as Chromium's keyDown with text gives
    keydown, keypress and input), the key up, each modifier up."""
    mods, key, code, key_code, text, location = describe(name)
    events = []
    bits = 0
    for mod in mods:
        bit, mod_key, mod_code, mod_key_code = MODIFIERS[mod]
        bits |= bit
        events.append(dict(type="rawKeyDown", modifiers=bits, key=mod_key, code=mod_code,
                           windowsVirtualKeyCode=mod_key_code, location=1))
    down = dict(type="keyDown" if text else "rawKeyDown", modifiers=bits, key=key, code=code,
                windowsVirtualKeyCode=key_code, nativeVirtualKeyCode=key_code,
                location=location, isKeypad=location == 3)
    if text:
        down.update(text=text, unmodifiedText=text)
    events.append(down)
    events.append(dict(type="keyUp", modifiers=bits, key=key, code=code,
                       windowsVirtualKeyCode=key_code, nativeVirtualKeyCode=key_code,
                       location=location, isKeypad=location == 3))
    for mod in reversed(mods):
        bit, mod_key, mod_code, mod_key_code = MODIFIERS[mod]
        bits &= ~bit
        events.append(dict(type="keyUp", modifiers=bits, key=mod_key, code=mod_code,
                           windowsVirtualKeyCode=mod_key_code, location=1))
    return events
