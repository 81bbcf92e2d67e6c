#!/usr/bin/env bats
# SPDX-License-Identifier: MIT OR Apache-2.0
# scripts/run.sh without a display, on a program that misbehaves: it must
# exit non-zero (with the program's own code where there is one), and the
# program and the X session must be gone.

load failures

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

@test "run.sh: a program that never shows a window" {
    run_case failure sleep 300
}

@test "run.sh: a program that hangs on close" {
    run_case failure "$STANDIN_WINDOW" ignore-close
}
