#!/usr/bin/env bats
# SPDX-License-Identifier: MIT OR Apache-2.0
# xsession_start (scripts/xsession.sh) when one of its servers cannot start:
# it must fail, say what the server said, and stop whatever of the session
# it had started. And a race of a loaded machine it must get through.

# Sourced, as bats's load would, in a way shellcheck follows too.
# shellcheck source=tests/scripts/failures.bash
source "$BATS_TEST_DIRNAME/failures.bash"

# run_case: xsession_start, sourced into a shell of its own.
run_case() {
    run in_session bash -c 'source "$1"; xsession_start' _ "$root/scripts/xsession.sh"
    fails_with failure
    nothing_left
}

@test "xsession_start: Xvfb cannot start" {
    shim Xvfb "echo \$\$ >>\"$tmp/Xvfb.pid\"; echo 'no screens found'; exit 1"
    run_case
    [ -s "$tmp/Xvfb.pid" ]
    [[ $output == *"Xvfb did not start"*"Xvfb said:"*"no screens found"* ]]
}

@test "xsession_start: openbox cannot start" {
    shim openbox "echo \$\$ >>\"$tmp/openbox.pid\"; echo 'cannot open the display' >&2; exit 1"
    run_case
    [ -s "$tmp/Xvfb.pid" ] && [ -s "$tmp/openbox.pid" ]
    [[ $output == *"openbox did not start"*"openbox said:"*"cannot open the display"* ]]
}

# On a loaded machine a client (a readiness probe) leaves the server just as
# openbox connects. Made certain here: the server is stopped while the only
# client leaves and openbox connects, then goes on and sees both at once.
# The probes of the window manager wait meanwhile, so that none of them is
# a client too.
@test "xsession_start: openbox connects just as the server's last client leaves" {
    shim wmctrl "exec flock -s $(printf %q "$tmp/probes") $(printf %q "$(command -v wmctrl)") \"\$@\""
    shim openbox "tmp=$(printf %q "$tmp") real=$(printf %q "$real_openbox")
$(cat <<'SHIM'
echo $$ >>"$tmp/openbox.pid"
xvfb=$(head -n 1 "$tmp/Xvfb.pid")
# connected PID: true once PID has a connected socket (state 03).
connected() {
    local fd inode
    for fd in /proc/"$1"/fd/*; do
        inode=$(readlink "$fd") || continue
        [[ $inode == socket:* ]] || continue
        inode=${inode//[^0-9]/}
        awk -v i="$inode" '$7 == i && $6 == "03" { found = 1 } END { exit !found }' /proc/net/unix &&
            return 0
    done
    return 1
}
(
    flock -x 9
    # The only client; it has connected once it prints.
    stdbuf -oL xprop -root -spy >"$tmp/client.$$" 2>&1 &
    client=$!
    for _ in $(seq 300); do [ -s "$tmp/client.$$" ] && break; sleep 0.1; done
    kill -STOP "$xvfb"
    kill "$client"
    wait "$client"
    touch "$tmp/left.$$"
    # This process is openbox by then.
    for _ in $(seq 300); do connected $$ && break; sleep 0.1; done
    kill -CONT "$xvfb"
) 9>"$tmp/probes" &
for _ in $(seq 300); do [ -e "$tmp/left.$$" ] && break; sleep 0.1; done
exec "$real" "$@"
SHIM
)"
    run in_session bash -c 'source "$1"; xsession_start && wmctrl -m && xsession_stop' _ "$root/scripts/xsession.sh"
    echo "$output"
    [ "$status" -eq 0 ]
    [[ $output == *"Name: Openbox"* ]]
    nothing_left
}

# openbox claims the screen before it reads its configuration and theme
# (seconds on a cold system) and only then runs its event loop; a window
# mapped in between must be managed all the same. Made certain here: openbox
# stops the moment it has claimed the screen and goes on once the stand-in
# window exists (or after 5 s).
@test "xsession_start: a window mapped before openbox's event loop runs" {
    shim openbox "tmp=$(printf %q "$tmp") real=$(printf %q "$real_openbox")
$(cat <<'SHIM'
echo $$ >>"$tmp/openbox.pid"
mkfifo "$tmp/root.$$"
# Every change of the root window's properties, one a line.
stdbuf -oL xprop -root -spy >"$tmp/root.$$" 2>&1 &
spy=$!
exec 8<"$tmp/root.$$"
# Its first lines: it is watching.
read -r -t 30 _ <&8
(
    while read -r -t 60 line; do
        [[ $line == _NET_SUPPORTING_WM_CHECK*"window id"* ]] && break
    done <&8
    kill -STOP $$
    kill "$spy"
    for _ in $(seq 50); do
        xwininfo -root -tree 2>/dev/null | grep -q 'Joystick not found' && break
        sleep 0.1
    done
    # Qt maps the window right after making it.
    sleep 0.5
    kill -CONT $$
) &
exec 8<&-
exec "$real" "$@"
SHIM
)"
    # shellcheck disable=SC2016 # expanded by the inner shell
    run in_session bash -c 'source "$1"; xsession_start || exit
        "$2" exit 0 >"$3" 2>&1 & program=$!
        wid=$(window_of "$program" 30) || { kill "$program"; xsession_stop; exit 1; }
        close_and_wait "$wid" "$program" 30; xsession_stop' _ "$root/scripts/xsession.sh" "$STANDIN_WINDOW" "$tmp/program.log"
    echo "$output"
    [ "$status" -eq 0 ]
    [[ $output == *"exited with code 0"* ]]
    nothing_left
}
