#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# a11y-session.sh COMMAND...: runs COMMAND in a private X server with a window
# manager and D-Bus session bus (in-xsession.sh) and the accessibility bus
# on it, so that COMMAND can read a Qt program's widgets over AT-SPI. Exits
# with COMMAND's exit code; no server or bus outlives it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# The X session has a bus of its own, which ends with it; the accessibility
# bus starts on demand on it.
if [ -z "${A11Y_SESSION_INSIDE:-}" ]; then
    A11Y_SESSION_INSIDE=1 exec bash "$here/in-xsession.sh" bash "$here/a11y-session.sh" "$@"
fi

# The bus launcher publishes the bus on this display's root window
# (AT_SPI_BUS), where Qt looks first at start-up.
dbus-update-activation-environment DISPLAY XDG_RUNTIME_DIR 2>/dev/null
address=$(dbus-send --session --reply-timeout=20000 --print-reply=literal --dest=org.a11y.Bus \
    /org/a11y/bus org.a11y.Bus.GetAddress | tr -d ' ') ||
    { echo "no accessibility bus (at-spi2-core missing?)" >&2; exit 1; }
dbus-send --bus="$address" --reply-timeout=20000 --print-reply=literal --dest=org.a11y.atspi.Registry \
    /org/a11y/atspi/accessible/root org.freedesktop.DBus.Peer.Ping >/dev/null ||
    { echo "the accessibility registry did not start" >&2; exit 1; }
for _ in $(seq 50); do
    [[ $(xprop -root AT_SPI_BUS 2>/dev/null) == *unix:* ]] && break
    sleep 0.1
done
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
exec "$@"
