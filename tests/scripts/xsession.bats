#!/usr/bin/env bats
# SPDX-License-Identifier: MIT OR Apache-2.0
# xsession_start (scripts/xsession.sh) when one of its servers cannot start:
# it must fail, and stop whatever of the session it had started.

load failures

# run_case: xsession_start, sourced into a shell of its own.
run_case() {
    run in_session bash -c 'source "$1"; xsession_start' _ "$root/scripts/xsession.sh"
    fails_with failure
    nothing_left
}

@test "xsession_start: Xvfb cannot start" {
    shim Xvfb "echo \$\$ >>\"$tmp/Xvfb.pid\"; exit 1"
    run_case
    [ -s "$tmp/Xvfb.pid" ]
}

@test "xsession_start: openbox cannot start" {
    shim openbox "echo \$\$ >>\"$tmp/openbox.pid\"; exit 1"
    run_case
    [ -s "$tmp/Xvfb.pid" ] && [ -s "$tmp/openbox.pid" ]
}
