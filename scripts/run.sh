#!/usr/bin/env bash
# Builds Orvalis and starts it. Without a display it runs in a private X
# server, saves a screenshot, closes the window and prints where the picture is.
set -euo pipefail
source "$(dirname "$0")/common.sh"

# --demo [PICTURE]: headless, on the virtual controller (scripts/demo.sh).
if [ "${1:-}" = "--demo" ]; then
    shift
    exec bash "$ORVALIS_ROOT/scripts/demo.sh" "$@"
fi

ensure_packages run
# build/ is the test command's too: same configuration, but only the program.
build "$ORVALIS_ROOT/build" "${MAIN_BUILD_OPTIONS[@]}" -- --target orvalis
program="$ORVALIS_ROOT/build/orvalis"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "$program" "$@"
fi

source "$ORVALIS_ROOT/scripts/xsession.sh"
# The program goes too, however the script ends.
pid=
work=$(mktemp -d --tmpdir orvalis-run.XXXXXX)
xsession_tidy_on_exit "$work"
xsession_start
# Keeps Qt quiet about a missing runtime folder.
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$work}"

# Its output stays in the work folder: a wait that runs out shows its end.
"$program" "$@" >"$work/program.log" 2>&1 &
pid=$!
# said: what the program printed, if anything.
said() {
    [ -s "$work/program.log" ] || return 0
    echo "Orvalis said:"
    sed 's/^/  /' "$work/program.log"
}
wid=$(window_of "$pid") || { said >&2; echo "the window did not appear" >&2; exit 1; }
sleep 1 # let it paint
picture="$ORVALIS_ROOT/build/screenshot.png"
screenshot "$wid" "$picture"
echo "Window \"$(window_title "$wid")\" shown; screenshot: $picture"
close_and_wait "$wid" "$pid" 60 || { said >&2; exit 1; }
pid=
said
exit "$EXIT_STATUS"
