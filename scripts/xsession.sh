# Sourced: a private X server with a window manager, for running the real
# program headless (the run command without a display, and the end-to-end tests).
# shellcheck shell=bash

XSESSION_PIDS=()
# The session's own folder: the bus's socket, and what the servers said.
XSESSION_DIR=
# How long the window manager may take to start on a loaded machine.
XSESSION_WM_SECONDS=60

# xsession_start: starts Xvfb on a free display and openbox on it; exports
# DISPLAY. When either cannot start, it says what they said, stops what it
# started and fails.
xsession_start() {
    local n wm deadline showing
    # Exported for the report of a wait that ran out (xsession_report), which
    # may run in a shell of its own.
    export XSESSION_DIR
    XSESSION_DIR=$(mktemp -d --tmpdir orvalis-xsession.XXXXXX)
    mkfifo "$XSESSION_DIR/display"
    # -displayfd lets the server pick a free display, so parallel runs don't
    # collide, and it writes the number once it accepts clients. -noreset:
    # otherwise the server resets whenever its last client leaves (a probe,
    # a window manager that could not start) and drops a client that
    # connects meanwhile, which then fails to open the display.
    Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp \
        3>"$XSESSION_DIR/display" >"$XSESSION_DIR/Xvfb.log" 2>&1 </dev/null &
    XSESSION_PIDS+=($!)
    read -r -t 20 n <"$XSESSION_DIR/display" || n=
    [ -n "$n" ] || { xsession_failed "Xvfb did not start"; return 1; }
    export DISPLAY=":$n"
    # Programs started here must use this server, whatever the caller chose.
    unset QT_QPA_PLATFORM
    xsession_bus || { xsession_failed "the session's D-Bus daemon did not start"; return 1; }
    openbox >"$XSESSION_DIR/openbox.log" 2>&1 </dev/null &
    wm=$!
    XSESSION_PIDS+=("$wm")
    # openbox claims the screen (wmctrl -m answers from then on) before it
    # reads its configuration and theme, which takes seconds on a cold
    # system, and only then runs its event loop. A window mapped in between
    # can stay unmanaged until some later event wakes the loop: openbox 3.6
    # keeps events it read ahead where its loop does not look. So it is
    # ready once its loop has answered: it shows the desktop and stops, asked
    # again until it has (each request wakes the loop, which then takes the
    # events before it too).
    deadline=$((SECONDS + XSESSION_WM_SECONDS))
    for showing in 1 0; do
        until [ "$(xprop -root -notype _NET_SHOWING_DESKTOP 2>/dev/null)" = "_NET_SHOWING_DESKTOP = $showing" ]; do
            kill -0 "$wm" 2>/dev/null || { xsession_failed "openbox did not start"; return 1; }
            [ "$SECONDS" -lt "$deadline" ] ||
                { xsession_failed "openbox did not start within $XSESSION_WM_SECONDS s"; return 1; }
            wmctrl -k "$([ "$showing" = 1 ] && echo on || echo off)" 2>/dev/null || true
            sleep 0.1
        done
    done
}

# xsession_failed MESSAGE: says MESSAGE and what the session's servers said,
# and stops the session.
xsession_failed() {
    echo "$1" >&2
    xsession_said >&2
    xsession_stop
}

# xsession_said: the output of each of the session's servers.
xsession_said() {
    local log
    for log in "$XSESSION_DIR"/*.log; do
        [ -s "$log" ] || continue
        echo "$(basename "$log" .log) said:"
        sed 's/^/  /' "$log"
    done
}

# xsession_bus: gives the session a D-Bus session bus of its own, which ends
# with it. A program that finds no bus has libdbus start one (dbus-launch
# --autolaunch) tied to this display, and that one outlives the session; a
# caller's bus would start services tied to it too. Without dbus-daemon the
# session has no bus at all.
xsession_bus() {
    if ! command -v dbus-daemon >/dev/null; then
        export DBUS_SESSION_BUS_ADDRESS="unix:path=$XSESSION_DIR/no-bus"
        return 0
    fi
    local address
    mkfifo "$XSESSION_DIR/address"
    dbus-daemon --session --nofork --nopidfile --address="unix:path=$XSESSION_DIR/bus" \
        --print-address=3 3>"$XSESSION_DIR/address" >"$XSESSION_DIR/dbus-daemon.log" 2>&1 </dev/null &
    XSESSION_PIDS+=($!)
    read -r -t 20 address <"$XSESSION_DIR/address" || address=
    [ -n "$address" ] || return 1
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
        # awk reads to the end: wmctrl must not die of its reader stopping early.
        wid=$(wmctrl "$option" 2>/dev/null | awk -v v="$value" "!found && $condition { print \$1; found = 1 }")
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
            xsession_report "$pid" >&2
            return 1
        fi
        sleep 0.1
    done
}

# xsession_report PID: what PID does, for a wait on it that ran out: each
# thread's state and stack, its sockets and whom they reach, the end of what
# it printed to a file, its windows as the server holds them; then the
# window manager, whether the session's servers run and what they said.
xsession_report() {
    local pid=$1 task fd file files=() wid server
    echo "process $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
    for task in /proc/"$pid"/task/*; do
        echo "  thread ${task##*/} ($(cat "$task/comm" 2>/dev/null)):" \
            "$(awk '{ print $3 }' "$task/stat" 2>/dev/null) in $(cat "$task/wchan" 2>/dev/null)"
        [ -r "$task/stack" ] && sed 's/^/    /' "$task/stack" 2>/dev/null
    done
    if command -v gdb >/dev/null; then
        echo "  stacks:"
        timeout 60 gdb -nx -batch -iex 'set debuginfod enabled off' -p "$pid" \
            -ex 'thread apply all bt' </dev/null 2>&1 | sed 's/^/    /'
    fi
    echo "  sockets:"
    if command -v ss >/dev/null; then
        # A socket's peer is the line whose own inode is the socket's peer's.
        ss -axp 2>/dev/null | awk -v p="pid=$pid," '
            { kind[$6] = $1; state[$6] = $2; queues[$6] = $3 " " $4
              address[$6] = $5; peer[$6] = $8; owner[$6] = $9 }
            index($9, p) { mine[$6] = 1 }
            END { for (i in mine) printf "    %s %s %s (queues %s) to %s %s\n", kind[i], state[i],
                      address[i], queues[i], address[peer[i]], owner[peer[i]] }'
        ss -tuanp 2>/dev/null | grep -F "pid=$pid," | sed 's/^/    /'
    else
        # Without ss only the local ends show (state 03: connected).
        for fd in /proc/"$pid"/fd/*; do
            file=$(readlink "$fd" 2>/dev/null) && [[ $file == socket:* ]] || continue
            awk -v i="${file//[^0-9]/}" -v fd="${fd##*/}" \
                '$7 == i { print "    fd " fd ": unix socket, state " $6 " " $8 }' /proc/net/unix
        done
    fi
    for fd in 1 2; do
        file=$(readlink "/proc/$pid/fd/$fd" 2>/dev/null) || continue
        # Not the file this report goes to: it would show itself.
        [ -f "$file" ] && ! [ "$file" -ef /dev/stdout ] && [[ " ${files[*]} " != *" $file "* ]] || continue
        files+=("$file")
        echo "  the end of what it printed ($file):"
        tail -n 30 "$file" | sed 's/^/    /'
    done
    # Mapped or not, and taken in by the window manager (a frame for a parent) or not.
    echo "  its windows on the server:"
    xwininfo -root -tree 2>/dev/null | awk '$1 ~ /^0x/ { print $1 }' | while read -r wid; do
        [ "$(xprop -id "$wid" -notype _NET_WM_PID 2>/dev/null)" = "_NET_WM_PID = $pid" ] || continue
        echo "    $({ xwininfo -id "$wid" -children | grep -E '^xwininfo|Parent window id'
            xwininfo -id "$wid" | grep -E 'Map State|Override Redirect'; } 2>/dev/null |
            sed 's/^xwininfo: //; s/^ *//' | paste -sd ' ')"
    done
    echo "the window manager:"
    wmctrl -m 2>&1 | sed 's/^/  /'
    for server in "${XSESSION_PIDS[@]}"; do
        if kill -0 "$server" 2>/dev/null; then
            echo "the session's $(cat "/proc/$server/comm" 2>/dev/null) ($server) runs"
        else
            echo "the session's process $server has ended"
        fi
    done
    [ -n "$XSESSION_DIR" ] && xsession_said
    return 0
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
