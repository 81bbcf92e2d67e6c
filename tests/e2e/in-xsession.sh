#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# in-xsession.sh COMMAND...: runs COMMAND in a private X server with a window
# manager, exits with its exit code and leaves no server behind.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/xsession.sh"

pid=
work=$(mktemp -d --tmpdir orvalis-xsession.XXXXXX)
# shellcheck disable=SC2317 # run by the trap
cleanup() {
    local status=$?
    xsession_end "$pid" "$work"
    exit "$status"
}
xsession_trap_exit cleanup

xsession_start
# Keeps Qt quiet about a missing runtime directory.
export XDG_RUNTIME_DIR="$work"

# In the background, so a signal reaches the traps while COMMAND runs.
"$@" &
pid=$!
status=0
wait "$pid" || status=$?
pid=
exit "$status"
