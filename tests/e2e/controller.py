#!/usr/bin/python3
# SPDX-License-Identifier: MIT OR Apache-2.0
"""controller.py PROGRAM PRELOAD SCENARIO

Runs the real program on the real SFML with the virtual controller preloaded
(PRELOAD is the LD_PRELOAD list), drives the controller and reads the window
back as a user sees it: the X window title, and the sliders, dials and table
cells over AT-SPI. Needs the session of a11y-session.sh. Scenarios:

  axes     present at start: each SFML axis onto its widget and row, full
           deflection and centre, buttons 0, 23 and 24, a burst of events
           between two ticks, exit code 0 on close
  hotplug  absent at start, plugged in, unplugged, plugged in again

The device reports what the js driver can, raw -32767 to 32767, which SFML
scales to -100 to 100: positions outside that range and nan cannot be made
here and are checked through the stand-in (tst_mainwindow).
"""

import os
import select
import shutil
import subprocess
import sys
import tempfile

# No __pycache__ in the checkout for the modules imported from it.
sys.dont_write_bytecode = True
from a11ywindow import Failure, Window, expected  # noqa: E402

# (what, SFML axis, raw value, text of its row, widget, widget value).
# SFML scales raw r to r * 100 / 32767 in single precision; the sliders stop
# at 99, the dials at 100.
AXIS_CASES = [
    ("X full right", "X", 32767, "1", "sliderHorizontal", 99),
    ("X full left", "X", -32767, "-1", "sliderHorizontal", 0),
    ("X one step off centre", "X", 1, "3.05185e-05", "sliderHorizontal", 50),
    ("Y full down", "Y", 32767, "1", "sliderVertical", 99),
    ("Y full up", "Y", -32767, "-1", "sliderVertical", 0),
    ("Z half open", "Z", 16384, "0.500015", "dialThrottle", 75),
    ("Z closed", "Z", -32767, "-1", "dialThrottle", 0),
    ("R full", "R", 32767, "1", "dialRotation", 100),
    ("R a quarter back", "R", -8192, "-0.250008", "dialRotation", 37),
    ("U full", "U", 32767, "1", None, None),
    ("V full back", "V", -32767, "-1", None, None),
    ("PovX right", "PovX", 32767, "1", None, None),
    ("PovY up", "PovY", -32767, "-1", None, None),
]
AXIS_ROW = {"X": 0, "Y": 1, "Z": 2, "R": 3, "U": 4, "V": 5, "PovX": 6, "PovY": 7}

# (what, commands, buttons shown pressed). Button 24 is beyond the table's
# rows; button 1 in the same write shows the tick that carried it came.
BUTTON_CASES = [
    ("button 0", ["press 0"], {0}),
    ("button 23, the last row", ["press 23"], {23}),
    ("button 24, not shown", ["press 24", "press 1"], {1}),
    ("buttons 0 and 23 together", ["press 0", "press 23"], {0, 23}),
]


class Program(Window):
    def __init__(self, program, preload, plugged):
        self.work = tempfile.mkdtemp(prefix="orvalis-controller.")
        fifo = os.path.join(self.work, "control")
        os.mkfifo(fifo)
        # Held open for reading too, so writes never wait for the program.
        self.control = os.open(fifo, os.O_RDWR)
        self.log_path = os.path.join(self.work, "program.log")
        env = dict(os.environ, LD_PRELOAD=self.linked(preload), VIRTUALPAD_CONTROL=fifo,
                   VIRTUALPAD_PLUGGED="1" if plugged else "0")
        with open(self.log_path, "w") as log:
            self.process = subprocess.Popen([program], env=env, stdout=log,
                                            stderr=subprocess.STDOUT)
        super().__init__(self.process)

    def linked(self, preload):
        """The preload list by links without spaces: ld.so splits LD_PRELOAD
        at spaces too. Each link keeps its library's name, by which the
        sanitizer's runtime knows itself."""
        links = []
        for i, library in enumerate(preload.split(":")):
            folder = os.path.join(self.work, f"preload{i}")
            os.mkdir(folder)
            links.append(os.path.join(folder, os.path.basename(library)))
            os.symlink(library, links[-1])
        return ":".join(links)

    def send(self, *commands):
        """One write, so the device takes all of it between two ticks."""
        data = "".join(c + "\n" for c in commands).encode()
        if len(data) > select.PIPE_BUF:
            raise Failure("a burst must fit one atomic FIFO write")
        os.write(self.control, data)

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.control)
        with open(self.log_path) as log:
            text = log.read()
        shutil.rmtree(self.work, ignore_errors=True)
        return text


def centre():
    return [f"axis {a} 0" for a in AXIS_ROW] + [f"release {b}" for b in range(32)]


def axes(p):
    p.wait_for(expected(), "present at start, centred, nothing pressed")
    for what, axis, raw, text, widget, value in AXIS_CASES:
        p.send(*centre(), f"axis {axis} {raw}")
        p.wait_for(expected(axes={AXIS_ROW[axis]: text},
                            widgets={widget: value} if widget else None), what)
    p.send(*centre())
    p.wait_for(expected(), "back to the centre")

    for what, commands, pressed in BUTTON_CASES:
        p.send(*centre(), *commands)
        p.wait_for(expected(pressed=pressed), what)

    # Every intermediate state differs from the last one.
    burst = []
    for i in range(1, 70):
        burst += [f"axis X {i * 400}", "press 5", "release 5", f"axis Z {-i * 400}"]
    burst += ["axis X -32767", "axis Z 32767", "press 6"]
    p.send(*centre(), *burst)
    p.wait_for(expected(axes={0: "-1", 2: "1"},
                        widgets={"sliderHorizontal": 0, "dialThrottle": 100}, pressed={6}),
               f"{len(burst)} events in one write: the last state wins")
    p.close()


def hotplug(p):
    p.wait_for(expected(present=False), "absent at start: centred, nothing pressed")
    p.send("axis X 32767", "press 2", "plug")
    p.wait_for(expected(axes={0: "1"}, widgets={"sliderHorizontal": 99}, pressed={2}),
               "plugged in after the start, stick right and button 2 held")
    p.send("unplug")
    p.wait_for(expected(present=False), "unplugged: centred, nothing pressed")
    p.send("axis X -32767", "release 2", "press 7", "plug")
    p.wait_for(expected(axes={0: "-1"}, widgets={"sliderHorizontal": 0}, pressed={7}),
               "plugged in again, stick left and button 7 held")
    p.close()


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in ("axes", "hotplug"):
        print(__doc__, file=sys.stderr)
        return 2
    program, preload, scenario = sys.argv[1:]
    p = None
    try:
        p = Program(program, preload, plugged=scenario != "hotplug")
        {"axes": axes, "hotplug": hotplug}[scenario](p)
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        if p is not None:
            for line in p.end().splitlines():
                print(f"  program: {line}", file=sys.stderr)
            p = None
        return 1
    finally:
        if p is not None:
            p.end()
    return 0


if __name__ == "__main__":
    sys.exit(main())
