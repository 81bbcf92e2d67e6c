# SPDX-License-Identifier: MIT OR Apache-2.0
"""The window of a running Orvalis as a user sees it: the X window's title,
and the sliders, dials and table cells over AT-SPI. Needs the session of
a11y-session.sh. Shared by the end-to-end checks of the virtual controller
(controller.py) and of the guest's game pad (tests/guest/).
"""

import os
import subprocess
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
XSESSION = os.path.join(ROOT, "scripts", "xsession.sh")
PRESENT = "Orvalis (based on SFML) :: Joystick present"
ABSENT = "Orvalis (based on SFML) :: Joystick not found"
WIDGETS = ("sliderHorizontal", "sliderVertical", "dialThrottle", "dialRotation")
AXIS_ROWS, AXES_SHOWN, BUTTON_ROWS = 10, 8, 24
# Generous: the sanitizer build on a loaded machine, or an emulated one, is slow.
WAIT_SECONDS = 30

class Failure(Exception):
    pass


def helper(function, *arguments):
    """Runs a function of scripts/xsession.sh and returns what it prints."""
    result = subprocess.run(["bash", "-c", 'source "$0"; "$@"', XSESSION, function, *arguments],
                            stdout=subprocess.PIPE, text=True, timeout=300)
    if result.returncode != 0:
        raise Failure(f"{function} {' '.join(arguments)} failed")
    return result.stdout.strip()


def expected(present=True, axes=None, widgets=None, pressed=()):
    """The whole visible state: centred and released unless told otherwise."""
    axes = axes or {}
    state = {"title": PRESENT if present else ABSENT}
    for name in WIDGETS:
        state[name] = (widgets or {}).get(name, 50)
    state["axes"] = tuple((str(i), axes.get(i, "0")) for i in range(AXES_SHOWN)) + \
        (("", ""),) * (AXIS_ROWS - AXES_SHOWN)
    state["buttons"] = tuple((str(k), "Pressed" if k in pressed else "-")
                             for k in range(BUTTON_ROWS))
    return state


def differences(seen, state):
    """One line per widget, and per table row, that is not as expected."""
    lines = []
    for key, want in state.items():
        got = seen.get(key)
        if got == want:
            continue
        if isinstance(want, tuple) and isinstance(got, tuple) and len(got) == len(want):
            lines += [f"  {key} row {r}: {g!r}, expected {w!r}"
                      for r, (g, w) in enumerate(zip(got, want)) if g != w]
        else:
            lines.append(f"  {key}: {got!r}, expected {want!r}")
    return lines


class Window:
    """Reads the window of the program running as PROCESS (a Popen)."""

    def __init__(self, process):
        self.process = process
        self.wid = helper("window_of", str(process.pid))
        self.find_widgets()

    def find_widgets(self):
        deadline = time.monotonic() + WAIT_SECONDS
        app = None
        while app is None:
            desktop = Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                child = desktop.get_child_at_index(i)
                if child is not None and child.get_process_id() == self.process.pid:
                    app = child
            if app is None:
                if time.monotonic() > deadline:
                    raise Failure("the program never showed up over AT-SPI")
                time.sleep(0.1)
        # Every read asks the program, never a copy from an earlier one.
        app.set_cache_mask(Atspi.Cache.NONE)
        self.widgets = {}
        self.tables = {}
        self.collect(app)
        missing = [n for n in WIDGETS + ("Axis ID", "Button ID")
                   if n not in self.widgets and n not in self.tables]
        if missing:
            raise Failure(f"widgets not found over AT-SPI: {missing}")

    def collect(self, node):
        role = node.get_role()
        if role == Atspi.Role.SLIDER:
            # Qt reports no orientation state; the shape tells them apart.
            size = node.get_size()
            self.widgets["sliderHorizontal" if size.x > size.y else "sliderVertical"] = node
        elif role == Atspi.Role.DIAL:
            group = node.get_parent().get_name()
            self.widgets[{"Throttle": "dialThrottle", "Rotation": "dialRotation"}[group]] = node
        elif role == Atspi.Role.TABLE:
            self.tables[node.get_column_description(0)] = node
            return
        for i in range(node.get_child_count()):
            self.collect(node.get_child_at_index(i))

    def snapshot(self):
        state = {"title": helper("window_title", self.wid)}
        for name in WIDGETS:
            state[name] = int(round(self.widgets[name].get_current_value()))
        for key, caption in (("axes", "Axis ID"), ("buttons", "Button ID")):
            table = self.tables[caption]
            state[key] = tuple((table.get_accessible_at(r, 0).get_name(),
                                table.get_accessible_at(r, 1).get_name())
                               for r in range(table.get_n_rows()))
        return state

    def wait_for(self, state, what):
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            seen = self.snapshot()
            if seen == state:
                print(f"ok: {what}")
                return
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise Failure(f"{what}:\n" + "\n".join(differences(seen, state)))
            time.sleep(0.05)

    def close(self):
        helper("close_window", self.wid)
        try:
            status = self.process.wait(30)
        except subprocess.TimeoutExpired:
            raise Failure("still running 30 s after the close")
        if status != 0:
            raise Failure(f"exit code {status} after the close")
        print("ok: exit code 0 after the close")
