#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# window.sh PROGRAM MODE: runs the real program in a private X server with no
# controller attached, checks its window's title and icon, closes it through
# the window manager as a user would and requires exit code 0.
#   plain      started without arguments
#   arguments  started once without and once with arguments that are not Qt
#              options; both windows must look the same, pixel for pixel
set -euo pipefail
program=$1
mode=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/xsession.sh"

expected_title="Orvalis (based on SFML) :: Joystick not found"
# The window must carry every image of the program's icon file (Qt falls
# back to an icon of its own when the resource is missing).
expected_icon_sizes=$(identify -format '%wx%h\n' "$root/app/ResFiles/joystick.ico" | sort -u | paste -sd ' ')
# No Qt option among them: Qt would take -style, -platform, -geometry, ...
foreign_arguments=(--unknown-option value plain-argument "two words" -- -z)

work=$(mktemp -d --tmpdir orvalis-e2e.XXXXXX)
session_pids=()
pid=

fail() {
    echo "FAIL: $*" >&2
    [ -s "$work/program.log" ] && sed 's/^/  program: /' "$work/program.log" >&2
    exit 1
}

cleanup() {
    local status=$? p
    xsession_end "$pid" "$work"
    for p in "${session_pids[@]}"; do
        if kill -0 "$p" 2>/dev/null; then
            echo "FAIL: process $p of the X session outlived it" >&2
            kill -KILL "$p" 2>/dev/null || true
            status=1
        fi
    done
    exit "$status"
}
xsession_trap_exit cleanup

xsession_start
session_pids=("${XSESSION_PIDS[@]}")
# Keeps Qt quiet about a missing runtime directory.
export XDG_RUNTIME_DIR="$work"

# settled_screenshot WID FILE: waits until the window's contents stop
# changing (two pictures in a row alike) and are more than a blank area.
settled_screenshot() {
    local wid=$1 file=$2 previous="$work/previous.png" colours
    import -window "$wid" "$previous"
    for _ in $(seq 50); do
        sleep 0.2
        import -window "$wid" "$file"
        colours=$(identify -format '%k' "$file")
        if [ "$colours" -gt 16 ] && compare -metric AE "$previous" "$file" null: 2>/dev/null; then
            return 0
        fi
        mv "$file" "$previous"
    done
    return 1
}

# icon_sizes WID: the sizes of the images in the window's icon property, a
# list of width, height and width * height pixels per image.
icon_sizes() {
    xprop -id "$1" -f _NET_WM_ICON 32c -len 100000000 _NET_WM_ICON |
        sed 's/^[^=]*= //' | tr -d ' ' | tr ',' '\n' |
        awk 'BEGIN { next_image = 1 }
             NR == next_image { width = $1 }
             NR == next_image + 1 { print width "x" $1; next_image += 2 + width * $1 }' |
        sort -u | paste -sd ' '
}

# run_once NAME ARGS...: one start, look and close; leaves the window's
# picture in $work/NAME.png.
run_once() {
    local name=$1 wid title sizes
    shift
    "$program" "$@" >"$work/program.log" 2>&1 &
    pid=$!

    wid=$(window_of "$pid") || fail "$name: no window appeared"
    title=$(window_title "$wid")
    if [ "$title" = "Orvalis (based on SFML) :: Joystick present" ]; then
        echo "SKIP: a controller is attached at slot 0; this run needs none"
        exit 77
    fi
    [ "$title" = "$expected_title" ] || fail "$name: title is \"$title\", not \"$expected_title\""
    sizes=$(icon_sizes "$wid")
    [ "$sizes" = "$expected_icon_sizes" ] ||
        fail "$name: the window's icon has the sizes [$sizes], not those of the icon file [$expected_icon_sizes]"
    settled_screenshot "$wid" "$work/$name.png" || fail "$name: the window never settled"

    close_window "$wid"
    wait_exit "$pid" 30 || fail "$name: still running 30 s after the close"
    [ "$EXIT_STATUS" -eq 0 ] || fail "$name: exit code $EXIT_STATUS after the close"
    ! kill -0 "$pid" 2>/dev/null || fail "$name: the process is still there"
    pid=
    ! grep -q "^$wid " <<<"$(wmctrl -l)" || fail "$name: the window outlived the program"
    echo "$name: title \"$title\", exit code 0 after the close"
}

case "$mode" in
plain)
    run_once plain
    ;;
arguments)
    run_once plain
    run_once arguments "${foreign_arguments[@]}"
    differing=$(compare -metric AE "$work/plain.png" "$work/arguments.png" null: 2>&1) ||
        fail "the arguments changed $differing pixels of the window"
    echo "arguments: the window is identical pixel for pixel"
    ;;
*)
    echo "usage: $0 PROGRAM plain|arguments" >&2
    exit 2
    ;;
esac
