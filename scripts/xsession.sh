# Sourced: a private X server with a window manager, for running the real
# program headless (the run command without a display, and the end-to-end tests).
# shellcheck shell=bash

XSESSION_PIDS=()
# The session's own folder: the bus's socket.
XSESSION_DIR=

# xsession_start: starts Xvfb on a free display and openbox on it; exports
# DISPLAY. When either cannot start, it stops what it started and fails.
xsession_start() {
    # -displayfd lets the server pick a free display, so parallel runs don't collide.
    local fifodir n
    fifodir=$(mktemp -d)
    mkfifo "$fifodir/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifodir/display" >/dev/null 2>&1 &
    XSESSION_PIDS+=($!)
    read -r -t 20 n <"$fifodir/display" || n=
    rm -rf "$fifodir"
    [ -n "$n" ] || { echo "Xvfb did not start" >&2; xsession_stop; return 1; }
    export DISPLAY=":$n"
    # Programs started here must use this server, whatever the caller chose.
    unset QT_QPA_PLATFORM
    xsession_bus || { xsession_stop; return 1; }
    for _ in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && break
        sleep 0.1
    done
    # Under load openbox now and then fails to open a display that already
    # answers others; a second start gets through.
    local wm
    for _ in 1 2 3; do
        openbox >/dev/null 2>&1 &
        wm=$!
        XSESSION_PIDS+=("$wm")
        # wmctrl answers once the window manager runs.
        for _ in $(seq 100); do
            wmctrl -m >/dev/null 2>&1 && return 0
            kill -0 "$wm" 2>/dev/null || break
            sleep 0.1
        done
    done
    echo "openbox did not start" >&2
    xsession_stop
    return 1
}

# xsession_bus: gives the session a D-Bus session bus of its own, which ends
# with it. A program that finds no bus has libdbus start one (dbus-launch
# --autolaunch) tied to this display, and that one outlives the session; a
# caller's bus would start services tied to it too. Without dbus-daemon the
# session has no bus at all.
xsession_bus() {
    XSESSION_DIR=$(mktemp -d --tmpdir orvalis-xsession.XXXXXX)
    if ! command -v dbus-daemon >/dev/null; then
        export DBUS_SESSION_BUS_ADDRESS="unix:path=$XSESSION_DIR/no-bus"
        return 0
    fi
    local address
    mkfifo "$XSESSION_DIR/address"
    dbus-daemon --session --nofork --nopidfile --address="unix:path=$XSESSION_DIR/bus" \
        --print-address=3 3>"$XSESSION_DIR/address" >/dev/null 2>&1 </dev/null &
    XSESSION_PIDS+=($!)
    read -r -t 20 address <"$XSESSION_DIR/address" || address=
    [ -n "$address" ] || { echo "the session's D-Bus daemon did not start" >&2; return 1; }
    export DBUS_SESSION_BUS_ADDRESS=$address
}

# xsession_children PID: the pids of PID's children.
xsession_children() {
    local stat line fields
    # Read by the shell itself: a command a process would make this slow.
    for stat in /proc/[0-9]*/stat; do
        { read -r line <"$stat"; } 2>/dev/null || continue
        # After the command's name, which may hold blanks and parentheses.
        read -ra fields <<<"${line##*) }"
        [ "${fields[1]:-}" = "$1" ] && echo "${stat//[^0-9]/}"
    done
    return 0
}

# xsession_tree PID: PID and every process below it.
xsession_tree() {
    local child
    echo "$1"
    for child in $(xsession_children "$1"); do xsession_tree "$child"; done
}

# xsession_stop: ends the session's processes, and what they started (the
# services the bus started on demand); one that ignores the polite signal
# for five seconds is killed, so no server outlives its script.
xsession_stop() {
    local pid alive pids=()
    for pid in "${XSESSION_PIDS[@]}"; do
        # shellcheck disable=SC2207 # one pid a word
        pids+=($(xsession_tree "$pid"))
    done
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for _ in $(seq 50); do
        alive=
        for pid in "${pids[@]}"; do
            if kill -0 "$pid" 2>/dev/null && ! xsession_zombie "$pid"; then alive=1; fi
        done
        [ -z "$alive" ] && break
        sleep 0.1
    done
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    for pid in "${XSESSION_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    XSESSION_PIDS=()
    [ -n "$XSESSION_DIR" ] && rm -rf "$XSESSION_DIR"
    XSESSION_DIR=
}

# xsession_zombie PID: true when PID has ended and waits for its parent.
xsession_zombie() {
    local line fields
    { read -r line <"/proc/$1/stat"; } 2>/dev/null || return 1
    read -ra fields <<<"${line##*) }"
    [ "${fields[0]}" = Z ]
}

# xsession_trap_exit HANDLER: runs HANDLER when the script exits, and makes
# INT and TERM end it with the usual codes (130, 143), tidied up too.
xsession_trap_exit() {
    # shellcheck disable=SC2064 # the handler's name, wanted as it is now
    trap "$1" EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

# xsession_end PID WORK: the tidying up of a script that ran PID in the
# session: kills and reaps PID (none when empty), stops the session and
# removes the folder WORK.
xsession_end() {
    if [ -n "$1" ]; then
        kill -KILL "$1" 2>/dev/null || true
        wait "$1" 2>/dev/null || true
    fi
    xsession_stop
    rm -rf "$2"
}

# xsession_tidy_on_exit WORK: however the script ends (INT and TERM too),
# kills the process whose id is in its variable pid (none while empty), stops
# the session and removes the folder WORK; the exit code stays.
xsession_tidy_on_exit() {
    XSESSION_WORK=$1
    xsession_trap_exit xsession_tidy
}

# shellcheck disable=SC2317 # run by the trap
xsession_tidy() {
    local status=$?
    xsession_end "${pid:-}" "$XSESSION_WORK"
    exit "$status"
}

# How long a window may take to appear: a loaded machine (parallel builds,
# emulated machines) takes many times longer than an idle one.
XSESSION_WINDOW_SECONDS=${ORVALIS_WINDOW_SECONDS:-120}

# window_of PID [SECONDS]: prints the id of the first managed window of PID
# once it is mapped.
# shellcheck disable=SC2016 # awk's own expressions
window_of() {
    window_wait "$1" "${2:-$XSESSION_WINDOW_SECONDS}" -lp '$3 == v' "$1"
}

# window_titled TEXT PID [SECONDS]: the same for the first window whose title
# holds TEXT, for programs whose windows carry another process's id (Wine's
# carry that of the Wine process that made them).
# shellcheck disable=SC2016 # awk's own expressions
window_titled() {
    window_wait "$2" "${3:-$XSESSION_WINDOW_SECONDS}" -l 'index($0, v)' "$1"
}

# window_wait PID SECONDS OPTION CONDITION VALUE: prints the id of the first
# window of wmctrl OPTION's list whose line meets the awk CONDITION, with v
# set to VALUE; gives up, saying why, when PID ends or after SECONDS.
window_wait() {
    local pid=$1 seconds=$2 option=$3 condition=$4 value=$5 wid deadline=$((SECONDS + $2))
    while :; do
        wid=$(wmctrl "$option" 2>/dev/null | awk -v v="$value" "$condition { print \$1; exit }")
        if [ -n "$wid" ]; then
            echo "$wid"
            return 0
        fi
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "process $pid ended before its window appeared" >&2
            return 1
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "no window of process $pid appeared within $seconds s; the window manager lists:" >&2
            wmctrl "$option" 2>&1 | sed 's/^/  /' >&2
            return 1
        fi
        sleep 0.1
    done
}

# window_title WID: the title exactly as the window set it (wmctrl's listing
# would fold runs of spaces).
window_title() {
    LC_ALL=C.UTF-8 xprop -id "$1" -notype _NET_WM_NAME 2>/dev/null |
        sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/; T; s/\\\(["\\]\)/\1/g; p'
}

# close_window WID: asks the window to close as a user would (WM_DELETE_WINDOW).
close_window() {
    wmctrl -i -c "$1"
}

# screenshot WID FILE
screenshot() {
    import -frame -window "$1" "$2"
}

# close_and_wait WID PID SECONDS: closes the window as a user would, waits
# for its program PID to end and prints the exit code (in EXIT_STATUS too);
# returns 1 if the program still runs after SECONDS.
close_and_wait() {
    close_window "$1"
    wait_exit "$2" "$3" || { echo "Orvalis still runs $3 s after its window was closed" >&2; return 1; }
    echo "Orvalis exited with code $EXIT_STATUS"
}

# wait_exit PID [SECONDS]: waits for PID, a child of this shell, to end and
# sets EXIT_STATUS to its exit code; returns 1 if it still runs after SECONDS.
# shellcheck disable=SC2034 # EXIT_STATUS is read by the caller
wait_exit() {
    local pid=$1 seconds=${2:-20}
    for _ in $(seq $((seconds * 10))); do
        if ! kill -0 "$pid" 2>/dev/null; then
            EXIT_STATUS=0
            wait "$pid" || EXIT_STATUS=$?
            return 0
        fi
        sleep 0.1
    done
    return 1
}
