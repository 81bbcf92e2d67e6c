# SPDX-License-Identifier: MIT OR Apache-2.0
# shellcheck shell=bash
# Shared by the bats files here, which make one thing go wrong at a time
# under the scripts and require the failure to be reported and nothing to be
# left running. The scripts run from a copy of scripts/ in a temporary root,
# so the program they start is whatever the case puts at build/orvalis; the
# tools they call (cmake, Xvfb, openbox, wine, ...) are shims on PATH.
# STANDIN_WINDOW names the stand-in window program (standinwindow.cpp).

# The setup of every case; a file with a setup of its own calls it first.
setup_scripts() {
    [ -x "${STANDIN_WINDOW:-}" ] || { echo "STANDIN_WINDOW is not set to the stand-in window program" >&2; return 1; }
    tmp=$BATS_TEST_TMPDIR
    root=$tmp/orvalis
    bin=$tmp/bin
    mkdir -p "$root/build" "$bin"
    cp -r "$BATS_TEST_DIRNAME/../../scripts" "$root/"
    # The real tools, before the shims hide them.
    real_xvfb=$(command -v Xvfb)
    real_openbox=$(command -v openbox)
    export PATH="$bin:$PATH"
    # Every package counts as installed: installing is not what is tested here.
    shim dpkg-query 'echo "install ok installed"'
    shim cmake 'exit 0'
    # The session's servers, started for real, each leaving its pid behind.
    shim Xvfb "echo \$\$ >>\"$tmp/Xvfb.pid\"; exec \"$real_xvfb\" \"\$@\""
    shim openbox "echo \$\$ >>\"$tmp/openbox.pid\"; exec \"$real_openbox\" \"\$@\""
    # What CI sets decides nothing here: each case says what it wants.
    unset DISPLAY ORVALIS_REQUIRE_WINDOWS ORVALIS_TOOLCHAIN_STORE
}

setup() {
    setup_scripts
}

teardown() {
    # Whatever a faulty script left behind goes with the case.
    local pid
    for pid in $(leftovers); do kill -KILL "$pid" 2>/dev/null || true; done
}

# shim NAME SCRIPT: a command NAME on PATH that runs the bash SCRIPT.
shim() {
    printf '#!/bin/bash\n%s\n' "$2" >"$bin/$1"
    chmod +x "$bin/$1"
}

# program NAME COMMAND...: a program at NAME that leaves its pid in
# $tmp/program.pid and becomes COMMAND.
program() {
    local name=$1
    shift
    printf '#!/bin/bash\necho $$ >"%s"\nexec %s\n' "$tmp/program.pid" "$(printf '%q ' "$@")" >"$name"
    chmod +x "$name"
}

# in_session COMMAND...: runs COMMAND as the leader of a session of its
# own, so every process it starts can be found afterwards by that session.
# Its output goes through a file: a process it leaves behind would hold a
# pipe open, and the case with it.
in_session() {
    local status=0
    # shellcheck disable=SC2016 # expanded by the inner shell
    setsid --wait bash -c 'echo $$ >"$0"; exec "$@"' "$tmp/session" "$@" >"$tmp/output" 2>&1 ||
        status=$?
    cat "$tmp/output"
    return "$status"
}

# alive PID: true while PID runs (a zombie has ended).
alive() {
    local state
    state=$(ps -o stat= -p "$1") && [[ $state != Z* ]]
}

# leftovers: the pids of the session's processes, and of the recorded ones,
# that still run.
leftovers() {
    local pid
    {
        [ -s "$tmp/session" ] && ps -o pid= -s "$(cat "$tmp/session")"
        cat "$tmp"/*.pid 2>/dev/null
    } | sort -u | while read -r pid; do
        if alive "$pid"; then echo "$pid"; fi
    done
}

# nothing_left: fails, naming them, while processes of the case still run.
nothing_left() {
    local left
    left=$(leftovers)
    [ -z "$left" ] && return 0
    echo "still running:" >&2
    # shellcheck disable=SC2086 # one pid a word
    ps -o pid=,args= -p "$(echo $left | tr ' ' ,)" >&2
    return 1
}

# fails_with EXPECTED: the last `run` ended with status EXPECTED, or with
# any but 0 for "failure".
fails_with() {
    # shellcheck disable=SC2154 # set by bats's run
    echo "$output"
    if [ "$1" = failure ]; then
        [ "$status" -ne 0 ] || { echo "exit code 0, expected a failure" >&2; return 1; }
    else
        [ "$status" -eq "$1" ] || { echo "exit code $status, expected $1" >&2; return 1; }
    fi
}
