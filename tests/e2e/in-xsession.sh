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
    if [ -n "$pid" ]; then
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    xsession_stop
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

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
