#!/usr/bin/python3
# SPDX-License-Identifier: MIT OR Apache-2.0
"""guestpad.py EXE EQUIPMENT

Inside the guest of tests/guest/guest.sh: the Windows program under Wine reads
the project's game pad (tests/guest/gamepad.py), which the guest's kernel
made, through Wine's hidraw backend, DirectInput and the static SFML; its
window is read back from its widgets (winewidgets.py). The program starts
with no pad; the pad is plugged in once its window is up, goes through the
Linux check's states (tests/guest/linux.py), then is unplugged and plugged
in again several times, each time with values; the window is closed as a
user would; exit code 0 wanted. A pad that never shows fails it, however
the Wine below lists devices, and so does a Wine that lists the one pad as
more than one game controller (through two of its backends at once), or
none while it shows. Needs a private X server
(tests/e2e/in-xsession.sh) and, for Wine to hear of plugs, a udev daemon
(tests/guest/udevd.sh).

The expected values are worked out from the raw positions the way the layers
below the program turn them into SFML's: Wine's DirectInput scales each half
of a HID axis onto SFML's range of -32768 to 32767 (so the centre reads -1,
one below SFML's middle, and the sliders and dials show 49 there), SFML maps
that onto -100 to 100, and the hat's angle goes through SFML's
single-precision sine and cosine: north is PovY +1 on Windows, and east's
PovY is -4.37114e-08. None of this is the program's; Linux differs.
"""

import math
import os
import struct
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(TESTS, "guest"))
sys.path.insert(0, os.path.join(TESTS, "e2e"))

from gamepad import Gamepad  # noqa: E402
from linux import STATES, put  # noqa: E402
from winewidgets import BUTTON_ROWS, Failure, expected, run  # noqa: E402

ROW = {"X": 0, "Y": 1, "Z": 2, "R": 3, "U": 4, "V": 5}
# (widget, SFML axis, highest value).
WIDGETS = [("sliderHorizontal", "X", 99), ("sliderVertical", "Y", 99),
           ("dialThrottle", "Z", 100), ("dialRotation", "R", 100)]
# DirectInput's point of view, in hundredths of a degree clockwise from north.
POV = {"N": 0, "NE": 4500, "E": 9000, "SE": 13500, "S": 18000, "SW": 22500,
       "W": 27000, "NW": 31500}
LIMIT = 32767
# How long a plug may take to show; Wine hears of it from udev, DirectInput
# lists it again when SFML's window hears of it from Wine.
PLUG_SECONDS = 20
# Unplugged and plugged in again this often.
REPLUGS = 3


def f32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def mul_div(a, b, c):
    """Windows' MulDiv for non-negative operands: rounded to nearest."""
    return (a * b + c // 2) // c


def directinput(raw):
    """Wine's DirectInput value of a raw HID position (-32767 to 32767,
    centre 0) on SFML's range -32768 to 32767, no dead zone: each half is
    scaled on its own, the centre going to round(-0.5) = -1."""
    if raw <= 0:
        return -32768 if raw <= -LIMIT else raw - 1
    return LIMIT if raw >= LIMIT else mul_div(raw, 32768, LIMIT) - 1


def sfml_axis(raw):
    return f32(f32(f32(f32(directinput(raw)) + 0.5) * 100.0) / 32767.5)


def sfml_hat(direction):
    """SFML's PovX and PovY for a hat direction."""
    if direction == "centre":
        return 0.0, 0.0
    angle = f32(f32(f32(f32(POV[direction]) * f32(3.141592654)) / 100.0) / 180.0)
    return (f32(f32(math.sin(angle)) * 100.0), f32(f32(math.cos(angle)) * 100.0))


def shown(positions, direction, pressed):
    """The window for raw axis positions (missing ones centred), a hat
    direction and the buttons held."""
    sfml = {name: sfml_axis(positions.get(name, 0)) for name in ROW}
    sfml["PovX"], sfml["PovY"] = sfml_hat(direction)
    # The reader's scaled position, single precision.
    held = {name: f32(value * f32(0.01)) for name, value in sfml.items()}
    rows = dict(ROW, PovX=6, PovY=7)
    widgets = {name: max(0, min(top, int((held[a] + 1) * 50))) for name, a, top in WIDGETS}
    return expected(axes={rows[name]: "%g" % p for name, p in held.items()}, widgets=widgets,
                    pressed={b for b in pressed if b < BUTTON_ROWS})


def plug(pad, program, what):
    """Plugs the centred pad in and waits for the window to show it; prints
    how long that took. Windows must then list it as one game controller."""
    pad.centre()
    plugged = time.monotonic()
    pad.plug()
    program.wait_for(shown({}, "centre", ()), f"{what}: present, centred", PLUG_SECONDS)
    print(f"{what}: shown {time.monotonic() - plugged:.1f} s after the plug")
    listed(program, 1, what)


def listed(program, count, what):
    """Fails unless DirectInput lists count game controllers."""
    pads = program.pads()
    if len(pads) != count:
        raise Failure(f"{what}: DirectInput lists {len(pads)} game controllers {pads}, expected {count}")
    print(f"ok: {what}: DirectInput lists {len(pads)} game controller(s) {pads}")


def check(pad, program):
    program.wait_for(expected(present=False), "started without a pad: the empty slot")
    listed(program, 0, "started without a pad")
    plug(pad, program, "plugged in after the start")
    for what, positions, direction, pressed in STATES:
        put(pad, positions, direction, pressed)
        program.wait_for(shown(positions, direction, pressed), what)
    put(pad, {}, "centre", ())
    program.wait_for(shown({}, "centre", ()), "back to the centre")

    for n in range(1, REPLUGS + 1):
        what, positions, direction, pressed = STATES[n % len(STATES)]
        pad.unplug()
        program.wait_for(expected(present=False),
                         f"unplugged ({n} of {REPLUGS}): the empty slot, centred and released")
        plug(pad, program, f"plugged in again ({n} of {REPLUGS})")
        put(pad, positions, direction, pressed)
        program.wait_for(shown(positions, direction, pressed), f"plugged in again, {what}")
    program.close()


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    if os.environ.get("ORVALIS_GUEST") != "1":
        print("SKIP: runs in the emulated machine of tests/guest/guest.sh")
        return 77
    pad = Gamepad()
    try:
        return run(lambda program: check(pad, program), *sys.argv[1:])
    finally:
        pad.close()


if __name__ == "__main__":
    sys.exit(main())
