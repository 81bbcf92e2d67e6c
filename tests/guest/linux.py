#!/usr/bin/python3
# SPDX-License-Identifier: MIT OR Apache-2.0
"""linux.py PROGRAM [--preload LIBRARY]

Inside the guest of tests/guest/guest.sh: the real program on Debian's SFML reads
the project's game pad (gamepad.py), which the guest's kernel made, through
joydev's /dev/input/js0; nothing imitated between the device and the
program. Reads the window back over AT-SPI (tests/e2e/a11ywindow.py) for a
table of pad states, unplugs and plugs the pad, closes the window and wants
exit code 0. Needs the session of tests/e2e/a11y-session.sh. LIBRARY is
preloaded into the program alone.

The expected values come from the raw positions: the check clears the
kernel's filtering (evdev's fuzz) and joydev's dead-zone correction of the
six stick axes, as jscal would, after one state that shows the correction.
The hat keeps joydev's scaling of -1..1 to -32767..32767.
"""

import fcntl
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

# No __pycache__ in the checkout for the modules imported from it.
sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))

from a11ywindow import Failure, Window, expected  # noqa: E402
from gamepad import AXES, Gamepad, axis, hat, press  # noqa: E402

# The kernel's codes of SFML's axes, and what the kernel makes of a hat
# direction (PovX, PovY): north is up, -1.
ABS_CODE = {"X": 0x00, "Y": 0x01, "Z": 0x02, "U": 0x03, "V": 0x04, "R": 0x05}
HAT_AXES = {"centre": (0, 0), "N": (0, -1), "NE": (1, -1), "E": (1, 0), "SE": (1, 1),
            "S": (0, 1), "SW": (-1, 1), "W": (-1, 0), "NW": (-1, -1)}
JS_LIMIT = 32767
ROW = {"X": 0, "Y": 1, "Z": 2, "R": 3, "U": 4, "V": 5, "PovX": 6, "PovY": 7}
# (widget, SFML axis, highest value).
WIDGETS = [("sliderHorizontal", "X", 99), ("sliderVertical", "Y", 99),
           ("dialThrottle", "Z", 100), ("dialRotation", "R", 100)]
BUTTON_ROWS = 24

# (what, axis positions, hat, buttons held); axes not named stay centred.
STATES = [
    ("mixed: stick up and left, throttle three quarters, hat north-east, buttons 0, 7 and 23",
     {"X": -16384, "Y": -8192, "Z": 24575, "R": 8191, "U": 12345, "V": -30000}, "NE", {0, 7, 23}),
    ("one step off centre on every axis, button 24 alone, which no row shows",
     dict.fromkeys(AXES, 1), "centre", {24}),
] + [
    (f"full deflection {'forward' if i % 2 else 'back'}, hat {direction}, buttons {i}, "
     f"{23 - i} and {31 - i}",
     dict.fromkeys(AXES, JS_LIMIT if i % 2 else -JS_LIMIT), direction, {i, 23 - i, 31 - i})
    # With the mixed state's NE every value PovX and PovY can take.
    for i, direction in enumerate(("N", "E", "S", "W"))
]


def ioc(direction, kind, number, size):
    return direction << 30 | size << 16 | ord(kind) << 8 | number


READ, WRITE = 2, 1
ABSINFO = struct.Struct("6i")  # value, minimum, maximum, fuzz, flat, resolution
JS_CORR = struct.Struct("8ihH")  # coefficients, precision, type
JS_CORR_NONE = 0


def absinfo(event, code):
    with open(event, "rb", buffering=0) as node:
        data = bytearray(ABSINFO.size)
        fcntl.ioctl(node, ioc(READ, "E", 0x40 + code, ABSINFO.size), data)
        return list(ABSINFO.unpack(data))


def clear_fuzz(event):
    """Every change of a stick axis reaches the program as it is."""
    with open(event, "rb", buffering=0) as node:
        for code in ABS_CODE.values():
            data = bytearray(ABSINFO.size)
            fcntl.ioctl(node, ioc(READ, "E", 0x40 + code, ABSINFO.size), data)
            info = list(ABSINFO.unpack(data))
            info[3] = 0
            fcntl.ioctl(node, ioc(WRITE, "E", 0xC0 + code, ABSINFO.size), ABSINFO.pack(*info))


def clear_correction(js):
    """joydev then hands the stick axes' raw positions on; the hat keeps its scaling."""
    with open(js, "rb", buffering=0) as node:
        count = bytearray(1)
        fcntl.ioctl(node, ioc(READ, "j", 0x11, 1), count)
        mapping = bytearray(64)
        fcntl.ioctl(node, ioc(READ, "j", 0x32, 64), mapping)
        table = bytearray(JS_CORR.size * count[0])
        fcntl.ioctl(node, ioc(READ, "j", 0x22, JS_CORR.size), table)
        for i in range(count[0]):
            if mapping[i] in ABS_CODE.values():
                entry = list(JS_CORR.unpack_from(table, i * JS_CORR.size))
                entry[-1] = JS_CORR_NONE
                JS_CORR.pack_into(table, i * JS_CORR.size, *entry)
        fcntl.ioctl(node, ioc(WRITE, "j", 0x21, JS_CORR.size), table)


def joydev_corrected(raw, minimum, maximum, flat):
    """joydev's default correction: a dead zone of +-flat round the centre,
    the rest stretched to +-32767."""
    centre = (maximum + minimum) // 2
    low, high = centre - flat, centre + flat
    span = (maximum - minimum) // 2 - 2 * flat
    coefficient = (1 << 29) // span if span else 0
    if raw > low:
        value = 0 if raw < high else (coefficient * (raw - high)) >> 14
    else:
        value = (coefficient * (raw - low)) >> 14
    return max(-JS_LIMIT, min(JS_LIMIT, value))


def f32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def position(js):
    """What the program holds for a js value: SFML's value * 100 / 32767 in
    single precision, times 0.01 in single precision."""
    return f32(f32(f32(js * 100.0) / 32767.0) * f32(0.01))


def shown(js_values, pressed):
    """The window for the js values of SFML's axes (missing ones 0)."""
    positions = {name: position(js_values.get(name, 0)) for name in ROW}
    widgets = {name: max(0, min(top, int((positions[a] + 1) * 50))) for name, a, top in WIDGETS}
    axes = {ROW[name]: "%g" % p for name, p in positions.items()}
    return expected(axes=axes, widgets=widgets, pressed={b for b in pressed if b < BUTTON_ROWS})


def js_values(positions, direction):
    values = dict(positions)
    values["PovX"], values["PovY"] = (JS_LIMIT * v for v in HAT_AXES[direction])
    return values


def put(pad, positions, direction, pressed):
    """One report with the whole state; the rest centred and released."""
    pad.centre()
    pad.set(*(axis(a, raw) for a, raw in positions.items()), hat(direction),
            *(press(b) for b in pressed))
    pad.send()


def check(pad, window, nodes):
    js, event, _ = nodes
    window.wait_for(expected(), "present at start, centred, nothing pressed")

    minimum, maximum, _, flat = absinfo(event, ABS_CODE["X"])[1:5]
    raw = 24575
    put(pad, {"X": raw}, "centre", ())
    window.wait_for(shown({"X": joydev_corrected(raw, minimum, maximum, flat)}, ()),
                    f"X three quarters ({raw}) through joydev's dead-zone correction (flat {flat})")
    clear_correction(js)

    for what, positions, direction, pressed in STATES:
        put(pad, positions, direction, pressed)
        window.wait_for(shown(js_values(positions, direction), pressed), what)
    put(pad, {}, "centre", ())
    window.wait_for(expected(), "back to the centre")

    what, positions, direction, pressed = STATES[0]
    put(pad, positions, direction, pressed)
    window.wait_for(shown(js_values(positions, direction), pressed), what)
    pad.unplug()
    window.wait_for(expected(present=False), "unplugged: the empty slot, centred and released")
    pad.centre()
    plugged = time.monotonic()
    nodes = pad.plug()
    window.wait_for(expected(), "plugged in again, centred")
    print(f"plugged in again: shown {time.monotonic() - plugged:.1f} s after the plug")
    clear_fuzz(nodes[1])
    clear_correction(nodes[0])
    put(pad, positions, direction, pressed)
    window.wait_for(shown(js_values(positions, direction), pressed), f"plugged in again, {what}")
    window.close()


def main():
    arguments = sys.argv[1:]
    preload = None
    if len(arguments) == 3 and arguments[1] == "--preload":
        preload = arguments.pop(2)
        arguments.pop(1)
    if len(arguments) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    if os.environ.get("ORVALIS_GUEST") != "1":
        print("SKIP: runs in the emulated machine of tests/guest/guest.sh")
        return 77

    work = tempfile.mkdtemp(prefix="orvalis-guest.")
    log_path = os.path.join(work, "program.log")
    pad = Gamepad()
    process = None
    status = 1
    try:
        nodes = pad.plug()
        clear_fuzz(nodes[1])
        env = dict(os.environ)
        if preload:
            # Through a link: ld.so splits LD_PRELOAD at spaces, and the
            # build folder may have some.
            link = os.path.join(work, os.path.basename(preload))
            os.symlink(preload, link)
            env["LD_PRELOAD"] = link
        with open(log_path, "w") as log:
            process = subprocess.Popen([arguments[0]], env=env, stdout=log,
                                       stderr=subprocess.STDOUT)
        check(pad, Window(process), nodes)
        status = 0
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
    finally:
        if process is not None and process.poll() is None:
            process.kill()
            process.wait()
        pad.close()
        if status != 0 and os.path.exists(log_path):
            with open(log_path) as log:
                for line in log:
                    print(f"  program: {line.rstrip()}", file=sys.stderr)
        shutil.rmtree(work, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
