#!/usr/bin/env bats
# SPDX-License-Identifier: MIT OR Apache-2.0
# scripts/common.sh's installs, on an apt-get stand-in that holds a lock of
# apt's kind while it works and, like apt-get, fails at once when another
# process holds it. Installs started side by side must each wait their turn,
# and a lock held for good must fail them, naming its holder.

# Sourced, as bats's load would, in a way shellcheck follows too.
# shellcheck source=tests/scripts/failures.bash
source "$BATS_TEST_DIRNAME/failures.bash"

setup() {
    setup_scripts
    # Nothing counts as installed, so every install runs apt-get, the
    # stand-in's even through sudo, whose own PATH would find the real one.
    shim dpkg-query 'exit 1'
    shim sudo 'exec "$@"'
    lock=$tmp/lists.lock
    shim apt-get "exec 9>>$(printf %q "$lock")
        if ! flock -n 9; then
            echo \"E: Could not get lock $(printf %q "$lock"). It is held by process \$(cat $(printf %q "$lock.pid")) (apt-get)\" >&2
            echo 'E: Unable to lock directory /var/lib/apt/lists/' >&2
            exit 100
        fi
        echo \$\$ >$(printf %q "$lock.pid")
        echo \"\$\$ \$*\" >>$(printf %q "$tmp/apt-get.calls")
        sleep 1"
}

# install: ensure_packages of the run group, as the commands call it.
install() {
    bash -c 'source "$1/scripts/common.sh" && ensure_packages run' _ "$root"
}

@test "common.sh: installs started at the same time each wait for apt's lock, and both finish" {
    local first second
    install >"$tmp/first.log" 2>&1 &
    first=$!
    install >"$tmp/second.log" 2>&1 &
    second=$!
    wait "$first" || { cat "$tmp/first.log"; return 1; }
    wait "$second" || { cat "$tmp/second.log"; return 1; }
    # Each ran its update and its install.
    [ "$(grep -c ' update ' "$tmp/apt-get.calls")" -eq 2 ]
    [ "$(grep -c ' install ' "$tmp/apt-get.calls")" -eq 2 ]
    grep -q "Waiting for apt's lock" "$tmp/first.log" "$tmp/second.log"
}

@test "common.sh: a lock held for good fails the install after the wait, naming its holder" {
    flock "$lock" bash -c "echo \$\$ >$(printf %q "$lock.pid"); exec sleep 300" &
    local flock=$!
    for _ in $(seq 50); do [ -s "$lock.pid" ] && break; sleep 0.1; done
    ORVALIS_APT_LOCK_SECONDS=3 run in_session bash -c 'source "$1/scripts/common.sh" && ensure_packages run' _ "$root"
    kill "$(cat "$lock.pid")"
    wait "$flock" 2>/dev/null || true
    fails_with failure
    [[ $output == *"still held after 3 s"*"held by process $(cat "$lock.pid") (apt-get)"* ]]
    nothing_left
}
