#!/usr/bin/env bash
# Runs a Windows build of Orvalis under Wine in a private X server: checks the
# window's title and icon, saves a screenshot, closes the window through the
# window manager and prints the program's exit code, which it exits with.
#   scripts/windows-run.sh EXE [SCREENSHOT]
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$ORVALIS_ROOT/scripts/wintoolchain.sh"
source "$ORVALIS_ROOT/scripts/xsession.sh"

exe=$(realpath "$1")
picture=${2:-$(dirname "$exe")/screenshot.png}
expected_title="Orvalis (based on SFML) :: Joystick not found"
work=$(mktemp -d)
pid=
# shellcheck disable=SC2317 # run by the trap
cleanup() {
    xsession_end "$pid" "$work/session"
    windows_wine_end "$work/prefix"
    rm -rf "$work"
}
xsession_trap_exit cleanup

windows_wine_prefix "$work/prefix"
xsession_start
wine "$exe" >"$work/wine.log" 2>&1 &
pid=$!

if ! wid=$(window_titled Orvalis "$pid"); then
    echo "The window did not appear; Wine said:" >&2
    cat "$work/wine.log" >&2
    exit 1
fi

failed=
title=$(window_title "$wid")
if [ "$title" != "$expected_title" ]; then
    echo "Window title is \"$title\", expected \"$expected_title\"" >&2
    failed=1
fi
# Wine hands the icon Qt gives the window (the executable's IDI_ICON1 and the
# resource icon) to the window manager as _NET_WM_ICON. Read whole: a reader
# that stops early would kill xprop with SIGPIPE.
icon=
for _ in $(seq 50); do
    icon=$(xprop -id "$wid" -notype _NET_WM_ICON 2>/dev/null) || icon=
    case "$icon" in *"= "*) break ;; esac
    sleep 0.1
done
case "$icon" in
    *"= "*) ;;
    *) echo "The window carries no icon (_NET_WM_ICON)" >&2; failed=1 ;;
esac

sleep 1 # let it paint
# Nothing in the program draws through Direct3D or OpenGL. Loaded anyway,
# they bring Mesa and LLVM into the process under Wine, whose teardown can
# outlast the half second Wine gives a process to end: Wine then kills it.
# A file's name only, after its folder: the addresses are hex, and may
# hold "d3d9" too.
graphics=$(grep -o -i -E '/(d3d9|opengl32)\.[a-z]+$' "/proc/$pid/maps" | tr -d / | sort -u | paste -sd' ') || true
if [ -n "$graphics" ]; then
    echo "The program loaded graphics libraries it never uses: $graphics" >&2
    failed=1
fi
screenshot "$wid" "$picture"
echo "Window \"$title\" shown under Wine; screenshot: $picture"
close_and_wait "$wid" "$pid" 30 || exit 1
pid=
[ -z "$failed" ] || exit 1
exit "$EXIT_STATUS"
