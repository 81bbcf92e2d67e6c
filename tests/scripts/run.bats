#!/usr/bin/env bats
# SPDX-License-Identifier: MIT OR Apache-2.0
# scripts/run.sh without a display, on a program that misbehaves, a build
# that fails, or stopped by a signal: it must exit non-zero (with the
# program's own code where there is one), and the program and the X session
# must be gone.

# Sourced, as bats's load would, in a way shellcheck follows too.
# shellcheck source=tests/scripts/failures.bash
source "$BATS_TEST_DIRNAME/failures.bash"

# run_case EXPECTED COMMAND...: run.sh on COMMAND as the program.
run_case() {
    local expected=$1
    shift
    program "$root/build/orvalis" "$@"
    run in_session "$root/scripts/run.sh"
    fails_with "$expected"
    [ -s "$tmp/program.pid" ] || { echo "the program never started" >&2; return 1; }
    nothing_left
}

@test "run.sh: a program that exits 3 after showing its window" {
    run_case 3 "$STANDIN_WINDOW" exit 3
}

@test "run.sh: a program that aborts before showing its window" {
    run_case failure "$STANDIN_WINDOW" abort
}

# An X client that prints what the server holds and waits for changes: the
# report of the wait must show its stack, its socket to the server and what
# it printed.
@test "run.sh: a program that never shows a window" {
    ORVALIS_WINDOW_SECONDS=3 run_case failure stdbuf -oL xprop -root -spy
    [[ $output == *"no window of process"*"within 3 s"* ]]
    # Stacks come from gdb, peers from ss, where they are installed; a
    # user's threads say at least where they wait.
    [[ $output == *"thread "*"(xprop): S in "*"poll"* ]]
    if command -v gdb >/dev/null; then [[ $output == *"stacks:"*"poll"* ]]; fi
    if command -v ss >/dev/null; then
        [[ $output == *"sockets:"*"to @/tmp/.X11-unix/X"*"Xvfb"* ]]
    else
        [[ $output == *"sockets:"*"unix socket, state 03"* ]]
    fi
    [[ $output == *"the end of what it printed ("*$'\n    _NET_SUPPORTING_WM_CHECK'* ]]
    [[ $output == *"the session's openbox ("*") runs"* ]]
}

@test "run.sh: a program that hangs on close" {
    run_case failure "$STANDIN_WINDOW" ignore-close
}

@test "run.sh: the build fails" {
    shim cmake '[ "$1" = --build ] && exit 2; exit 0'
    program "$root/build/orvalis" "$STANDIN_WINDOW" exit 0
    run in_session "$root/scripts/run.sh"
    fails_with failure
    [ ! -e "$tmp/program.pid" ] || { echo "a program that did not build was started" >&2; return 1; }
}

@test "run.sh: the configure fails, and the program of an earlier build is not started" {
    shim cmake '[ "$1" = -S ] && exit 1; exit 0'
    program "$root/build/orvalis" "$STANDIN_WINDOW" exit 0
    run in_session "$root/scripts/run.sh"
    fails_with failure
    [ ! -e "$tmp/program.pid" ] || { echo "the program of an earlier build was started" >&2; return 1; }
}

@test "run.sh: stopped by SIGTERM while the window is open" {
    program "$root/build/orvalis" "$STANDIN_WINDOW" ignore-close
    in_session "$root/scripts/run.sh" >/dev/null &
    local runner=$!
    for _ in $(seq 300); do
        grep -q shown "$tmp/output" 2>/dev/null && break
        sleep 0.1
    done
    kill -TERM "$(cat "$tmp/session")"
    status=0
    wait "$runner" || status=$?
    output=$(cat "$tmp/output")
    fails_with 143
    nothing_left
}
