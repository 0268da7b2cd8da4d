# SPDX-License-Identifier: MIT
"""What a person does before using a fresh terminology: dismiss the dialog
it opens on its first run, then click inside it.

terminology 1.13, started with an empty HOME, first shows a "Scale"
dialog over its cells, with one button, "Done", centred; the keys go to
the dialog until it is dismissed. Once dismissed, terminology takes the
keys, but draws the cursor as unfocused and its own focus follows a click
inside the window (the X focus alone leaves it unfocused).
"""

import subprocess

BUTTON = (96, 96, 96)  # the Done button's face in terminology's default theme
BUTTON_MIN_HEIGHT = 10


def done_button(shot):
    """The middle of the Done button, as (x, y) in the window, or None:
    the first run of the button's colour on the window's centre column."""
    x = shot.width // 2
    button = bytes(BUTTON)
    top = None
    for y in range(shot.height):
        if shot.pixel(x, y) == button:
            if top is None:
                top = y
        else:
            if top is not None and y - top >= BUTTON_MIN_HEIGHT:
                return x, (top + y) // 2
            top = None
    return None


def click(run, x, y):
    subprocess.run(["xdotool", "mousemove", "--window", run.window, str(x), str(y), "click", "1"],
                   env=run.display.env, check=True)


def dismiss_scale_dialog(run, wait):
    """Clicks Done, waits until the dialog is gone, then clicks inside the
    window; wait is the test's wait_until."""
    def button():
        shot = run.shot()
        return shot and done_button(shot)
    x, y = wait(button, "terminology's first-run dialog")
    click(run, x, y)
    wait(lambda: (lambda s: s is not None and done_button(s) is None)(run.shot()),
         "the dialog to go")
    shot = run.shot()
    click(run, shot.width // 2, shot.height // 2)
