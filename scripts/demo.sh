#!/usr/bin/env bash
# demo.sh [PICTURE]: run.sh --demo. Builds Orvalis and the virtual controller,
# starts Orvalis on it in a private X server, moves the stick, the throttle and
# a few buttons, saves a picture of the window (build/demo.png unless told),
# closes the window and exits with Orvalis' exit code.
set -euo pipefail
source "$(dirname "$0")/common.sh"

picture=$(realpath -m "${1:-$ORVALIS_ROOT/build/demo.png}")
dir="$ORVALIS_ROOT/build"
ensure_packages run
build "$dir" "${MAIN_BUILD_OPTIONS[@]}" -- --target orvalis virtualpad

source "$ORVALIS_ROOT/scripts/xsession.sh"
work=$(mktemp -d --tmpdir orvalis-demo.XXXXXX)
pid=
# shellcheck disable=SC2317 # run by the trap
cleanup() {
    local status=$?
    exec 3>&- || true
    xsession_end "$pid" "$work"
    exit "$status"
}
xsession_trap_exit cleanup
xsession_start
export XDG_RUNTIME_DIR="$work"

mkfifo "$work/control"
# Held open for reading too, so writes never wait for the program.
exec 3<>"$work/control"
# By a link: ld.so splits LD_PRELOAD at spaces, and the checkout may have some.
ln -s "$dir/tests/virtualpad/libvirtualpad.so" "$work/libvirtualpad.so"
LD_PRELOAD="$work/libvirtualpad.so" VIRTUALPAD_CONTROL="$work/control" \
    "$dir/orvalis" >"$work/program.log" 2>&1 &
pid=$!
wid=$(window_of "$pid") || { cat "$work/program.log" >&2; echo "the window did not appear" >&2; exit 1; }

# A short sweep, then a pose held for the picture.
for step in $(seq 0 20); do
    printf 'axis X %d\naxis Y %d\naxis Z %d\n' $((step * 1100)) $((-step * 700)) $((step * 1300 - 6000)) >&3
    sleep 0.03
done
printf '%s\n' "axis R -9000" "axis U 12000" "axis PovX 32767" \
    "press 0" "press 2" "press 5" >&3

# The picture once two in a row are alike, so it shows the pose fully painted.
previous="$work/previous.png"
screenshot "$wid" "$previous"
settled=
for _ in $(seq 50); do
    sleep 0.2
    screenshot "$wid" "$work/now.png"
    if compare -metric AE "$previous" "$work/now.png" null: 2>/dev/null; then
        settled=1
        break
    fi
    mv "$work/now.png" "$previous"
done
[ -n "$settled" ] || { echo "the window never settled" >&2; exit 1; }
mkdir -p "$(dirname "$picture")"
mv "$work/now.png" "$picture"
echo "Window \"$(window_title "$wid")\" following the virtual controller; picture: $picture"

close_and_wait "$wid" "$pid" 30 || exit 1
pid=
exit "$EXIT_STATUS"
