#!/usr/bin/python3
# SPDX-License-Identifier: MIT OR Apache-2.0
"""winewidgets.py EXE EQUIPMENT

Runs the Windows program under Wine in a private prefix, in the X display of
DISPLAY, and reads what its window shows from its widgets: every slider and
dial, every cell of both tables and the title, as Qt's own UI Automation
providers report them to the stand-in uiautomationcore.dll (EQUIPMENT is the
folder with it and widgetdump.exe). As a command, the check of a machine
without a controller: the empty slot's values, then exit code 0 after the
window is closed as a user would close it. Exits 77 when a controller is
attached.

As a module (the guest's check drives a game pad between dumps):

  with WineProgram(exe, equipment) as program:
      program.wait_for(expected(present=False), "no controller")
      program.close()
"""

import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))))
TITLE = "Orvalis (based on SFML)"
PRESENT = TITLE + " :: Joystick present"
ABSENT = TITLE + " :: Joystick not found"
WIDGETS = ("sliderHorizontal", "sliderVertical", "dialThrottle", "dialRotation")
AXIS_ROWS, AXES_SHOWN, BUTTON_ROWS = 10, 8, 24

# Wine's first start in an emulated machine takes 25 to 40 s, and more than
# 180 s on a host that runs several such machines and builds at once.
START_SECONDS = float(os.environ.get("WINEWIDGETS_START_SECONDS", "360"))
WAIT_SECONDS = float(os.environ.get("WINEWIDGETS_WAIT_SECONDS", "30"))
DUMP_SECONDS = 20


class Failure(Exception):
    pass


def expected(present=True, axes=None, widgets=None, pressed=()):
    """The whole state a dump gives: centred and released unless told
    otherwise. axes maps a row to its value text, widgets a name to its value."""
    axes = axes or {}
    rows = [[str(i), axes.get(i, "0")] for i in range(AXES_SHOWN)]
    rows += [["", ""]] * (AXIS_ROWS - AXES_SHOWN)
    values = dict.fromkeys(WIDGETS, 50)
    values.update(widgets or {})
    return {
        "title": PRESENT if present else ABSENT,
        "values": values,
        "tables": {
            "tblAxis": rows,
            "tblButtons": [[str(k), "Pressed" if k in pressed else "-"]
                           for k in range(BUTTON_ROWS)],
        },
    }


def differences(seen, state):
    """One line per widget, row or title that differs."""
    lines = []
    if seen.get("title") != state["title"]:
        lines.append(f"  title: {seen.get('title')!r}, expected {state['title']!r}")
    values = seen.get("values", {})
    for name in sorted(set(values) | set(state["values"])):
        if values.get(name) != state["values"].get(name):
            lines.append(f"  {name}: {values.get(name)!r}, expected {state['values'].get(name)!r}")
    tables = seen.get("tables", {})
    for name, rows in state["tables"].items():
        got = tables.get(name)
        if got is None or len(got) != len(rows):
            lines.append(f"  {name}: {got!r}, expected {len(rows)} rows")
            continue
        lines += [f"  {name} row {r}: {g!r}, expected {w!r}"
                  for r, (g, w) in enumerate(zip(got, rows)) if g != w]
    return lines


def shell(script, *arguments):
    """Runs bash lines with the project's script helpers loaded; returns its output."""
    prelude = ('source "$ORVALIS_SCRIPTS/common.sh"; source "$ORVALIS_SCRIPTS/wintoolchain.sh"; '
               'source "$ORVALIS_SCRIPTS/xsession.sh"; ')
    env = dict(os.environ, ORVALIS_SCRIPTS=os.path.join(ROOT, "scripts"))
    result = subprocess.run(["bash", "-c", prelude + script, "bash", *arguments], env=env,
                            stdout=subprocess.PIPE, text=True, timeout=900)
    if result.returncode != 0:
        raise Failure(f"{script.split()[0]} failed")
    return result.stdout


class WineProgram:
    """EXE under Wine, with the stand-in in its prefix and the dump program
    beside it; end() (or leaving the with block) ends every Wine process."""

    def __init__(self, exe, equipment):
        self.process = self.dumper = None
        self.work = tempfile.mkdtemp(prefix="orvalis-wine.")
        self.prefix = os.path.join(self.work, "prefix")
        try:
            self.start(os.path.abspath(exe), os.path.abspath(equipment))
        except BaseException:
            self.end()
            raise

    def start(self, exe, equipment):
        # The prefix's settings come from the project's Wine helpers.
        settings = shell('windows_wine_prefix "$1" >&2 && printf "%s\\n" "$WINEDEBUG" '
                         '"$WINEDLLOVERRIDES"', self.prefix).splitlines()
        # Qt's plug-in loads the library from system32 only.
        library = os.path.join(self.prefix, "drive_c", "windows", "system32",
                               "uiautomationcore.dll")
        os.remove(library)
        shutil.copy(os.path.join(equipment, "uiautomationcore.dll"), library)
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG=settings[0],
                        WINEDLLOVERRIDES=settings[1] + ";uiautomationcore=n")
        self.log_path = os.path.join(self.work, "wine.log")
        with open(self.log_path, "w") as log:
            self.process = subprocess.Popen(["wine", exe], env=self.env, cwd=self.work,
                                            stdout=log, stderr=subprocess.STDOUT)
            self.dumper = subprocess.Popen(
                ["wine", os.path.join(equipment, "widgetdump.exe"), TITLE], env=self.env,
                cwd=self.work, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log)
        self.pending = b""
        self.answered = False
        self.started = time.monotonic()
        self.wid = None

    def dump(self):
        """What the window shows now; {"error": ...} while there is none."""
        return self.ask(b"dump")

    def pads(self):
        """The names of the game controllers DirectInput lists as attached."""
        answer = self.ask(b"pads")
        if "error" in answer:
            raise Failure(f"the game controllers could not be listed: {answer['error']}")
        return answer["pads"]

    def ask(self, command):
        """widgetdump.exe's one-line JSON answer to command."""
        if self.dumper.poll() is not None:
            raise Failure(f"widgetdump.exe ended with code {self.dumper.returncode}")
        self.dumper.stdin.write(command + b"\n")
        self.dumper.stdin.flush()
        # The first answer waits for Wine's start too.
        seconds = DUMP_SECONDS if self.answered else START_SECONDS
        deadline = time.monotonic() + seconds
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.dumper.stdout], [], [], left)[0]:
                raise Failure(f"widgetdump.exe gave no answer in {seconds:.0f} s")
            data = os.read(self.dumper.stdout.fileno(), 65536)
            if not data:
                raise Failure("widgetdump.exe closed its output")
            self.pending += data
        line, _, self.pending = self.pending.partition(b"\n")
        self.answered = True
        return json.loads(line)

    def wait_for(self, state, what, seconds=WAIT_SECONDS):
        """Dumps until the window shows state, for up to seconds after the
        window first answers; Wine's start has START_SECONDS of its own."""
        deadline = time.monotonic() + seconds
        while True:
            seen = self.dump()
            if "error" not in seen and self.wid is None:
                print(f"window up {time.monotonic() - self.started:.1f} s after the start")
                self.wid = shell('window_titled "$1" "$2" 10', TITLE, str(self.process.pid)
                                 ).strip()
            elif self.wid is None and time.monotonic() < self.started + START_SECONDS:
                deadline = time.monotonic() + seconds
            if seen == state:
                print(f"ok: {what}")
                return seen
            if time.monotonic() > deadline or self.process.poll() is not None:
                why = ["  " + seen["error"]] if "error" in seen else differences(seen, state)
                raise Failure(f"{what}:\n" + "\n".join(why))
            time.sleep(0.1)

    def close(self, seconds=30):
        """Closes the window, once it has answered, as a user would, and
        wants exit code 0."""
        if self.wid is None:
            raise Failure("the window never answered")
        shell('close_window "$1"', self.wid)
        try:
            status = self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            raise Failure(f"still running {seconds} s after the close")
        if status != 0:
            raise Failure(f"exit code {status} after the close")
        print("ok: exit code 0 after the close")

    def end(self):
        """Ends the dump program and Wine's processes; returns Wine's output."""
        for process in (self.dumper, self.process):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()
        if self.dumper is not None:
            self.dumper.stdin.close()
            self.dumper.stdout.close()
        if os.path.isdir(self.prefix):
            subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=self.prefix),
                           stderr=subprocess.DEVNULL, timeout=30)
        text = ""
        if os.path.exists(os.path.join(self.work, "wine.log")):
            with open(os.path.join(self.work, "wine.log"), errors="replace") as log:
                text = log.read()
        shutil.rmtree(self.work, ignore_errors=True)
        return text

    def __enter__(self):
        return self

    def __exit__(self, kind, value, traceback):
        log = self.end()
        if kind is Failure:
            for line in log.splitlines():
                print(f"  wine: {line}", file=sys.stderr)
        return False


def run(check, exe, equipment):
    """Runs check(program) and reports a Failure as a failed check."""
    try:
        with WineProgram(exe, equipment) as program:
            check(program)
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    return 0


def no_controller(program):
    program.wait_for(expected(present=False), "no controller: the empty slot's values")
    # Polled without a controller: still the same a moment later.
    time.sleep(0.5)
    program.wait_for(expected(present=False), "still the empty slot's values", seconds=0)
    program.close()


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    inputs = os.listdir("/dev/input") if os.path.isdir("/dev/input") else []
    if any(name.startswith("js") for name in inputs):
        print("skipped: a controller is attached")
        return 77
    return run(no_controller, *sys.argv[1:])


if __name__ == "__main__":
    sys.exit(main())
