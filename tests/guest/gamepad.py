#!/usr/bin/python3
# SPDX-License-Identifier: MIT OR Apache-2.0
"""The project's game pad, made by the kernel from /dev/uhid (a guest only).

The kernel's own hid-generic driver takes the report descriptor below and
makes a hidraw node, an event node and, through joydev, /dev/input/js*: the
program under test reads a device that is real as far as it can tell.

The pad has the eight axes SFML reads and 32 buttons:

  SFML axis   HID usage (Generic Desktop)   kernel code
  X, Y, Z     X, Y, Z                        ABS_X, ABS_Y, ABS_Z
  R           Rz                             ABS_RZ
  U, V        Rx, Ry                         ABS_RX, ABS_RY
  PovX, PovY  Hat switch (8 directions)      ABS_HAT0X, ABS_HAT0Y

Axes X to V take raw positions from -32767 to 32767 (the descriptor's
logical range, 0 the centre). The hat takes a direction: centre, N, NE, E,
SE, S, SW, W, NW (north is up: PovY -1 on Linux). Button n (0 to 31) is HID
button n + 1, which Linux's joydev reports as button n.

Use from Python:

  pad = Gamepad()            # opens /dev/uhid; nothing plugged yet
  pad.plug()                 # creates the device with the current state;
                             # returns its nodes once they exist
  pad.set(axis("X", 32767), hat("NE"), press(0), release(5))
  pad.send()                 # one input report carrying all of it
  pad.unplug()               # destroys the device; the state stays
  pad.close()

Use from anything else (a FIFO of commands, one a line, like the virtual
controller's in tests/virtualpad):

  mkfifo /tmp/pad
  python3 tests/guest/gamepad.py /tmp/pad [--unplugged] > status &

  axis NAME RAW     NAME X Y Z R U V, RAW -32767 to 32767
  hat DIR           centre N NE E SE S SW W NW
  press N           N 0 to 31
  release N
  plug              creates the device (the start does it unless --unplugged)
  unplug            destroys it; positions and buttons are kept
  quit              destroys the device and ends the program
  # ...             a comment

The lines of one write are applied together and go out as one report, so a
state changes between two reads of the program as a whole. After each write
the program prints one line to standard output: "ready" once at the start,
"plugged JS EVENT HIDRAW" (the nodes, e.g. /dev/input/js0) after a plug,
"unplugged" once the nodes are gone, "sent" otherwise, "error: ..." for a
line it did not take (the rest of the write still applies). The FIFO's
writers may come and go; end-of-file does not stop it, "quit" does.
"""

import os
import select
import struct
import sys
import threading
import time

NAME = "Orvalis Test Pad"
# The open vendor id's test product; bus USB.
VENDOR, PRODUCT, VERSION, BUS_USB = 0x1209, 0x0001, 0x0100, 0x03

AXES = ("X", "Y", "Z", "R", "U", "V")
# Where each SFML axis sits in the report: X, Y, Z, Rx, Ry, Rz.
REPORT_SLOT = {"X": 0, "Y": 1, "Z": 2, "U": 3, "V": 4, "R": 5}
LIMIT = 32767
BUTTONS = 32
# HID hat values; 8 is outside the logical range: the null state, centred.
HAT = {"N": 0, "NE": 1, "E": 2, "SE": 3, "S": 4, "SW": 5, "W": 6, "NW": 7, "centre": 8}

DESCRIPTOR = bytes([
    0x05, 0x01,              # Usage Page (Generic Desktop)
    0x09, 0x05,              # Usage (Game Pad)
    0xA1, 0x01,              # Collection (Application)
    0x16, 0x01, 0x80,        #   Logical Minimum (-32767)
    0x26, 0xFF, 0x7F,        #   Logical Maximum (32767)
    0x75, 0x10,              #   Report Size (16)
    0x95, 0x06,              #   Report Count (6)
    0x09, 0x30, 0x09, 0x31,  #   Usage (X), Usage (Y)
    0x09, 0x32, 0x09, 0x33,  #   Usage (Z), Usage (Rx)
    0x09, 0x34, 0x09, 0x35,  #   Usage (Ry), Usage (Rz)
    0x81, 0x02,              #   Input (Data, Variable, Absolute)
    0x09, 0x39,              #   Usage (Hat switch)
    0x15, 0x00,              #   Logical Minimum (0)
    0x25, 0x07,              #   Logical Maximum (7)
    0x35, 0x00,              #   Physical Minimum (0)
    0x46, 0x3B, 0x01,        #   Physical Maximum (315)
    0x65, 0x14,              #   Unit (degrees)
    0x75, 0x04,              #   Report Size (4)
    0x95, 0x01,              #   Report Count (1)
    0x81, 0x42,              #   Input (Data, Variable, Absolute, Null state)
    0x65, 0x00,              #   Unit (none)
    0x45, 0x00,              #   Physical Maximum (0)
    0x81, 0x03,              #   Input (Constant): the byte's other half
    0x05, 0x09,              #   Usage Page (Button)
    0x19, 0x01,              #   Usage Minimum (1)
    0x29, BUTTONS,           #   Usage Maximum (32)
    0x15, 0x00,              #   Logical Minimum (0)
    0x25, 0x01,              #   Logical Maximum (1)
    0x75, 0x01,              #   Report Size (1)
    0x95, BUTTONS,           #   Report Count (32)
    0x81, 0x02,              #   Input (Data, Variable, Absolute)
    0xC0,                    # End Collection
])

# linux/uhid.h: every event is written whole, a u32 type and a packed union.
UHID_DESTROY, UHID_START, UHID_STOP, UHID_OPEN, UHID_CLOSE, UHID_OUTPUT = 1, 2, 3, 4, 5, 6
UHID_GET_REPORT, UHID_GET_REPORT_REPLY, UHID_CREATE2, UHID_INPUT2 = 9, 10, 11, 12
UHID_SET_REPORT, UHID_SET_REPORT_REPLY = 13, 14
UHID_EVENT_SIZE = 4 + 128 + 64 + 64 + 2 + 2 + 4 * 4 + 4096
UHID_INPUT_REPORT = 2
EIO = 5

WAIT_SECONDS = 20


class PadError(Exception):
    pass


def axis(name, raw):
    """A change of one axis, for Gamepad.set."""
    if name not in AXES:
        raise PadError(f"no axis {name!r}; axes are {' '.join(AXES)}")
    if not -LIMIT <= raw <= LIMIT:
        raise PadError(f"axis position {raw} outside -{LIMIT} to {LIMIT}")
    return ("axis", name, raw)


def hat(direction):
    if direction not in HAT:
        raise PadError(f"no hat direction {direction!r}; directions are {' '.join(HAT)}")
    return ("hat", direction)


def press(button):
    return ("button", _button(button), True)


def release(button):
    return ("button", _button(button), False)


def _button(button):
    if not 0 <= button < BUTTONS:
        raise PadError(f"no button {button}; buttons are 0 to {BUTTONS - 1}")
    return button


def _event(kind, payload=b""):
    data = struct.pack("<I", kind) + payload
    return data + bytes(UHID_EVENT_SIZE - len(data))


class Gamepad:
    """The pad on one /dev/uhid descriptor; closing it destroys the device."""

    def __init__(self, uhid="/dev/uhid"):
        self.fd = os.open(uhid, os.O_RDWR | os.O_CLOEXEC)
        self.axes = dict.fromkeys(AXES, 0)
        self.hat = "centre"
        self.pressed = set()
        self.plugged = False
        self.lock = threading.Lock()
        self.closing = False
        # The kernel asks back now and then (a report's value, a feature);
        # unanswered, its caller would wait seconds for a time-out.
        self.reader = threading.Thread(target=self._answer, daemon=True)
        self.reader.start()

    def set(self, *changes):
        """Changes the state; nothing reaches the device before send()."""
        for change in changes:
            if change[0] == "axis":
                self.axes[change[1]] = change[2]
            elif change[0] == "hat":
                self.hat = change[1]
            elif change[2]:
                self.pressed.add(change[1])
            else:
                self.pressed.discard(change[1])

    def centre(self):
        self.set(*(axis(a, 0) for a in AXES), hat("centre"),
                 *(release(b) for b in range(BUTTONS)))

    def report(self):
        values = [0] * len(AXES)
        for name, raw in self.axes.items():
            values[REPORT_SLOT[name]] = raw
        buttons = sum(1 << b for b in self.pressed)
        return struct.pack("<6hBI", *values, HAT[self.hat], buttons)

    def send(self):
        """One input report with the whole state; none while unplugged."""
        if not self.plugged:
            return
        report = self.report()
        self._write(_event(UHID_INPUT2, struct.pack("<H", len(report)) + report))

    def plug(self):
        """Creates the device, sends the state and returns its nodes
        (js, event, hidraw) once the kernel has made them."""
        if self.plugged:
            raise PadError("already plugged in")
        name = NAME.encode()
        payload = (name.ljust(128, b"\0") + b"orvalis-guest/pad".ljust(64, b"\0") +
                   b"".ljust(64, b"\0") +
                   struct.pack("<HHIIII", len(DESCRIPTOR), BUS_USB, VENDOR, PRODUCT, VERSION, 0) +
                   DESCRIPTOR)
        self._write(_event(UHID_CREATE2, payload))
        self.plugged = True
        self.send()
        nodes = self._wait(lambda: nodes_of_pad(), "the kernel never made the pad's nodes")
        # The first report can come before the input device listens.
        self.send()
        return nodes

    def unplug(self):
        """Destroys the device and returns once its nodes are gone."""
        if not self.plugged:
            raise PadError("not plugged in")
        self._write(_event(UHID_DESTROY))
        self.plugged = False
        self._wait(lambda: nodes_of_pad() is None, "the pad's nodes outlived it")

    def close(self):
        """Destroys the device, if plugged, with the descriptor."""
        if self.fd is None:
            return
        # A read in progress would keep the file, and so the device, open.
        self.closing = True
        self.reader.join()
        os.close(self.fd)
        self.fd = None
        self.plugged = False

    def _wait(self, condition, failure):
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            result = condition()
            if result:
                return result
            if time.monotonic() > deadline:
                raise PadError(failure)
            time.sleep(0.02)

    def _write(self, data):
        with self.lock:
            if os.write(self.fd, data) != len(data):
                raise PadError("short write to /dev/uhid")

    def _answer(self):
        while not self.closing:
            if not select.select([self.fd], [], [], 0.1)[0]:
                continue
            try:
                data = os.read(self.fd, UHID_EVENT_SIZE)
            except OSError:
                return
            if len(data) < 4:
                continue
            kind = struct.unpack_from("<I", data)[0]
            if kind == UHID_GET_REPORT:
                request, number, report_type = struct.unpack_from("<IBB", data, 4)
                if report_type == UHID_INPUT_REPORT and number == 0:
                    report = self.report()
                    reply = struct.pack("<IHH", request, 0, len(report)) + report
                else:
                    reply = struct.pack("<IHH", request, EIO, 0)
                self._write(_event(UHID_GET_REPORT_REPLY, reply))
            elif kind == UHID_SET_REPORT:
                request = struct.unpack_from("<I", data, 4)[0]
                self._write(_event(UHID_SET_REPORT_REPLY, struct.pack("<IH", request, EIO)))


def nodes_of_pad():
    """(js, event, hidraw) device paths of the pad, or None while any is missing."""
    found = {}
    for hid in _listdir("/sys/bus/hid/devices"):
        base = os.path.join("/sys/bus/hid/devices", hid)
        if _read(os.path.join(base, "uevent")).find(f"HID_NAME={NAME}\n") < 0:
            continue
        for raw in _listdir(os.path.join(base, "hidraw")):
            found["hidraw"] = raw
        for inp in _listdir(os.path.join(base, "input")):
            for node in _listdir(os.path.join(base, "input", inp)):
                if node.startswith("js"):
                    found["js"] = "input/" + node
                elif node.startswith("event"):
                    found["event"] = "input/" + node
    if len(found) < 3:
        return None
    paths = tuple("/dev/" + found[k] for k in ("js", "event", "hidraw"))
    return paths if all(os.path.exists(p) for p in paths) else None


def _listdir(path):
    try:
        return sorted(os.listdir(path))
    except OSError:
        return []


def _read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def parse(line):
    """The changes of one command line; "plug", "unplug", "quit" as words."""
    words = line.split()
    if not words or words[0].startswith("#"):
        return []
    try:
        if words[0] == "axis" and len(words) == 3:
            return [axis(words[1], int(words[2]))]
        if words[0] == "hat" and len(words) == 2:
            return [hat(words[1])]
        if words[0] in ("press", "release") and len(words) == 2:
            return [(press if words[0] == "press" else release)(int(words[1]))]
    except ValueError:
        pass
    if words[0] in ("plug", "unplug", "quit") and len(words) == 1:
        return [words[0]]
    raise PadError(f"not a command: {line.strip()!r}")


def serve(fifo, plugged):
    pad = Gamepad()
    say = lambda text: print(text, flush=True)  # noqa: E731
    if plugged:
        pad.plug()
    say("ready")
    # Held open for writing too, so the FIFO's last writer leaving is no end.
    control = os.open(fifo, os.O_RDWR)
    pending = b""
    while True:
        select.select([control], [], [])
        pending += os.read(control, 65536)
        lines, _, pending = pending.rpartition(b"\n")
        report = None
        for line in lines.decode(errors="replace").splitlines():
            try:
                for change in parse(line):
                    if change == "quit":
                        pad.close()
                        return 0
                    if change == "plug":
                        report = "plugged " + " ".join(pad.plug())
                    elif change == "unplug":
                        pad.unplug()
                        report = "unplugged"
                    else:
                        pad.set(change)
            except PadError as error:
                say(f"error: {error}")
        if lines:
            pad.send()
            say(report or "sent")


def main():
    arguments = sys.argv[1:]
    plugged = "--unplugged" not in arguments
    arguments = [a for a in arguments if a != "--unplugged"]
    if len(arguments) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        return serve(arguments[0], plugged)
    except (PadError, OSError) as error:
        print(f"gamepad: {error}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
