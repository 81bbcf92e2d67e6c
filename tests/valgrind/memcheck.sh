#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# memcheck.sh PROGRAM: starts the real program under valgrind's memcheck in a
# private X server, closes its window as a user would and fails on any invalid
# read or write, or on an exit code other than 0.
set -euo pipefail
program=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/xsession.sh"

logs=$(mktemp -d --tmpdir orvalis-memcheck.XXXXXX)
pid=
cleanup() {
    local status=$?
    xsession_end "$pid" "$logs"
    exit "$status"
}
xsession_trap_exit cleanup
xsession_start

# Only memory errors count here: Qt's and X's libraries keep allocations
# until exit by design, so leaks are not checked.
# A library may fork a helper; each process writes its own log.
valgrind --tool=memcheck --leak-check=no --error-exitcode=99 \
    --suppressions="$root/tests/valgrind/libraries.supp" \
    --log-file="$logs/memcheck.%p.log" "$program" &
pid=$!

# Everything runs some twenty times slower under valgrind.
wid=$(window_of "$pid" 300) || { echo "the window did not appear" >&2; cat "$logs"/*.log >&2; exit 1; }
sleep 2 # let it paint under valgrind
close_window "$wid"

wait_exit "$pid" 60 || { echo "the program did not exit after the close" >&2; exit 1; }
pid=
status=$EXIT_STATUS

grep -hE '^==[0-9]+== (ERROR SUMMARY|Invalid)' "$logs"/*.log || true
if grep -qE 'Invalid (read|write|free)' "$logs"/*.log; then
    cat "$logs"/*.log >&2
    echo "memcheck found invalid memory access" >&2
    exit 1
fi
[ "$status" -eq 0 ] || { cat "$logs"/*.log >&2; echo "exit code $status" >&2; exit 1; }
echo "memcheck: no invalid read or write, exit code 0"
