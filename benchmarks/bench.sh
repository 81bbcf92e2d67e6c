#!/usr/bin/env bash
# Builds the benchmarks (Release, build-bench/ on Qt 5, build-bench-qt6/ on
# Qt 6) and runs them on the offscreen platform: the cost of one tick against
# the 15 ms period, SFML's own refresh, start to first shown window, and peak
# memory. Then, in a private X server, the whole program against the floor of
# its design (benchmarks/floor.cpp), side by side, still and with a moving
# controller. Figures go to docs/performance.md. Then the program against
# jstest-gtk, Debian's joystick tester, on one moving stream played to a
# virtual controller in each, each in an X server of its own; then the delay
# from a move to the pixels of each, idle and with all CPUs but one busy.
# Then start-up time, threads and memory (benchmarks/bench-startup.sh). All
# of that is of one Qt version, named with it; last, the ticks on Qt 5
# against Qt 6.
#   benchmarks/bench.sh [whole|peer|lag|startup|qt]   "whole": only the
#                         side-by-side comparisons; "peer": only the one
#                         against jstest-gtk; "lag": only the delay;
#                         "startup": only benchmarks/bench-startup.sh; "qt": only
#                         the ticks on Qt 5 against Qt 6 (still, everything
#                         changing, moving on every poll, repaint included),
#                         both builds run in turn in each round, with the
#                         ratios against the goals (Qt 6 at most 10 % slower)
#                         and the still tick's instructions under callgrind
#   ORVALIS_BENCH_QT      the Qt major version of all but "qt": 5 (default) or 6
#   ORVALIS_BENCH_ROUNDS  side-by-side rounds of each kind (default 9)
#   ORVALIS_BENCH_SPAN    seconds measured in each round (default 20)
#   ORVALIS_BENCH_SETTLE  seconds each round waits before measuring (default 35,
#                         well past everything the programs do at start-up)
#   ORVALIS_BENCH_SAMPLES moves timed for each program and load in "lag"
#                         (default 200)
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
source "$ORVALIS_ROOT/scripts/xsession.sh"
source "$ORVALIS_ROOT/benchmarks/bench-qt.sh"

[ "${1:-}" = startup ] && exec "$ORVALIS_ROOT/benchmarks/bench-startup.sh"
ensure_packages run test bench
if [ "${1:-}" != qt ]; then
    bench_qt "${ORVALIS_BENCH_QT:-5}"
    dir=$bench_dir
    echo "Benchmarks on $qt_name (${dir#"$ORVALIS_ROOT"/}/)"
    # The benchmarks use the tests' stand-in for SFML, not the tests themselves.
    build "$dir" "${bench_qt_options[@]}" \
        -- --target orvalis-bench-sfml orvalis-bench-tick orvalis-bench-startup \
        orvalis orvalis-floor orvalis-floor-stream orvalis-stream-window \
        virtualpad orvalis-padstream orvalis-lagwatch orvalis-wakewatch >/dev/null
    # The reference against jstest-gtk: the same program, drawn by Qt alone.
    plain=$dir-plain
    build "$plain" "${bench_qt_options[@]}" -DORVALIS_DRAWING_COPIES=OFF -- --target orvalis >/dev/null
fi
export QT_QPA_PLATFORM=offscreen
out=$(mktemp -d)
pids=()
# shellcheck disable=SC2317 # run by the trap
cleanup() {
    local status=$? p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    xsession_stop
    rm -rf "$out"
    exit "$status"
}
xsession_trap_exit cleanup

# cpu_ns PID: the CPU time of all of PID's threads so far, in ns.
cpu_ns() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'
}

# side_by_side PROGRAM FLOOR ROUND: starts both in the X session (which one
# first alternates with ROUND, lest the order favour one), lets them settle,
# then prints each one's CPU time per 15 ms tick over the measured span, in µs.
side_by_side() {
    local p f p0 f0 t0 p1 f1 t1
    if [ $(($3 % 2)) -eq 1 ]; then
        "$1" >/dev/null 2>&1 &
        p=$!
        "$2" >/dev/null 2>&1 &
        f=$!
    else
        "$2" >/dev/null 2>&1 &
        f=$!
        "$1" >/dev/null 2>&1 &
        p=$!
    fi
    pids=("$p" "$f")
    sleep "${ORVALIS_BENCH_SETTLE:-35}"
    p0=$(cpu_ns "$p") f0=$(cpu_ns "$f") t0=$EPOCHREALTIME
    sleep "${ORVALIS_BENCH_SPAN:-20}"
    p1=$(cpu_ns "$p") f1=$(cpu_ns "$f") t1=$EPOCHREALTIME
    kill "$p" "$f"
    wait "$p" "$f" 2>/dev/null || true
    pids=()
    awk -v p="$((p1 - p0))" -v f="$((f1 - f0))" -v a="$t0" -v b="$t1" \
        'BEGIN { n = (b - a) * 1000 / 15; printf "%.2f %.2f\n", p / 1000 / n, f / 1000 / n }'
}

# compare KIND PROGRAM FLOOR: several rounds side by side, then the medians
# over the rounds; difference and ratio are taken within each round, as the
# two ran at the same time under the same load.
compare() {
    local kind=$1 r
    for r in $(seq "${ORVALIS_BENCH_ROUNDS:-9}"); do
        side_by_side "$2" "$3" "$r"
    done >"$out/$kind.txt"
    awk -v k="$kind" '{ printf "  %s round: program %8.2f us a tick, floor %8.2f us\n", k, $1, $2 }' "$out/$kind.txt"
    awk -v k="$kind" '
        function median(a, n,    i, j, t) {
            for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
            return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        { p[NR] = $1; f[NR] = $2; d[NR] = $1 - $2; q[NR] = $1 / $2 }
        END {
            printf "%-7s whole process, median of %d rounds: program %8.2f us a tick, floor %8.2f us;", k, NR, median(p, NR), median(f, NR)
            printf " beyond the floor %7.2f us, ratio %.2f\n", median(d, NR), median(q, NR)
        }' "$out/$kind.txt"
}

# own_server: starts a bare Xvfb of its own on a free display and prints
# "PID DISPLAY"; the cleanup ends it with the rest.
own_server() {
    local fifo n
    fifo=$(mktemp -u "$out/display.XXXXXX")
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    local server=$!
    read -r -t 20 n <"$fifo" || n=
    rm -f "$fifo"
    [ -n "$n" ] || { echo "Xvfb did not start" >&2; return 1; }
    echo "$server :$n"
}

# peer_round ROUND: the program (on the real SFML), the same program without
# its drawing copies, and jstest-gtk side by side, each in an X server of its
# own and reading a virtual controller of its own, which orvalis-padstream
# moves along one stream for all; they start in an order that rotates with
# ROUND. After the settling time, prints each one's CPU time per 15 ms over
# the span, in µs, and its X server's: program, its server, jstest-gtk, its
# server, the program without copies, its server.
peer_round() {
    local pad="$dir/tests/virtualpad/libvirtualpad.so" names=(program peer plain) i n s display
    local -A pid server
    rm -f "$out"/pad-*
    for i in 0 1 2; do
        n=${names[(i + $1) % 3]}
        read -r "server[$n]" display < <(own_server) || return 1
        pids+=("${server[$n]}")
        case $n in
            program) DISPLAY=$display VIRTUALPAD_CONTROL="$out/pad-$n" LD_PRELOAD="$pad" "$dir/orvalis" >/dev/null 2>&1 & ;;
            plain) DISPLAY=$display VIRTUALPAD_CONTROL="$out/pad-$n" LD_PRELOAD="$pad" "$plain/orvalis" >/dev/null 2>&1 & ;;
            peer) DISPLAY=$display VIRTUALPAD_CONTROL="$out/pad-$n" LD_PRELOAD="$pad" \
                jstest-gtk /dev/input/js-virtualpad >/dev/null 2>&1 & ;;
        esac
        pid[$n]=$!
        pids+=("${pid[$n]}")
    done
    "$dir/benchmarks/orvalis-padstream" "$out/pad-program" "$out/pad-peer" "$out/pad-plain" &
    s=$!
    pids+=("$s")
    sleep "${ORVALIS_BENCH_SETTLE:-35}"
    local before=() after=() t0 t1
    for n in program peer plain; do before+=("$(cpu_ns "${pid[$n]}")" "$(cpu_ns "${server[$n]}")"); done
    t0=$EPOCHREALTIME
    sleep "${ORVALIS_BENCH_SPAN:-20}"
    for n in program peer plain; do after+=("$(cpu_ns "${pid[$n]}")" "$(cpu_ns "${server[$n]}")"); done
    t1=$EPOCHREALTIME
    kill "${pids[@]}" 2>/dev/null || true
    wait "${pids[@]}" 2>/dev/null || true
    pids=()
    for i in 0 1 2 3 4 5; do echo "$((after[i] - before[i]))"; done | paste -sd' ' \
        | awk -v a="$t0" -v b="$t1" '{ n = (b - a) * 1000 / 15; for (i = 1; i <= NF; i++) printf "%.2f%s", $i / 1000 / n, i < NF ? " " : "\n" }'
}

# compare_peer: rounds of peer_round and their medians, the ratios taken
# within each round.
compare_peer() {
    local r
    # Each program on its own X server, not on the tick benchmarks' platform.
    unset QT_QPA_PLATFORM
    echo
    echo "The program ($qt_name) against jstest-gtk on one moving stream, each in a bare Xvfb of its own, and the" \
        "program without its drawing copies as a reference; threads' CPU time over ${ORVALIS_BENCH_SPAN:-20} s a" \
        "round, from ${ORVALIS_BENCH_SETTLE:-35} s after start, $(nproc) CPUs allowed" \
        "(load average at start: $(cut -d' ' -f1-3 /proc/loadavg)):"
    for r in $(seq "${ORVALIS_BENCH_ROUNDS:-9}"); do
        peer_round "$r"
    done >"$out/peer.txt"
    awk '{ printf "  round: program %7.2f + X %7.2f us a tick, jstest-gtk %7.2f + X %7.2f, without copies %7.2f + X %7.2f;" \
                  " ratio with the servers %.2f (without copies %.2f)\n", $1, $2, $3, $4, $5, $6, ($1 + $2) / ($3 + $4), ($5 + $6) / ($3 + $4) }' \
        "$out/peer.txt"
    awk '
        function median(a, n,    i, j, t) {
            for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
            return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        function range(a, n,    i, lo, hi) {
            lo = hi = a[1]; for (i = 2; i <= n; i++) { if (a[i] < lo) lo = a[i]; if (a[i] > hi) hi = a[i] }
            return sprintf("%.2f-%.2f", lo, hi)
        }
        { p[NR] = $1; px[NR] = $2; j[NR] = $3; jx[NR] = $4; w[NR] = $5; wx[NR] = $6
          q[NR] = ($1 + $2) / ($3 + $4); qa[NR] = $1 / $3; qw[NR] = ($5 + $6) / ($3 + $4) }
        END {
            rq = range(q, NR); ra = range(qa, NR); rw = range(qw, NR); m = median(q, NR)
            printf "median of %d rounds: program %.2f + its X server %.2f us a tick, jstest-gtk %.2f + %.2f," \
                " without copies %.2f + %.2f\n", NR, median(p, NR), median(px, NR), median(j, NR), median(jx, NR), median(w, NR), median(wx, NR)
            printf "  CPU ratio against jstest-gtk, each with its X server: %.3f (rounds %s; goal at most 0.5: %s);" \
                " the programs alone %.2f (rounds %s); without copies, with its server %.2f (rounds %s)\n",
                m, rq, m <= 0.5 ? "met" : "NOT met", median(qa, NR), ra, median(qw, NR), rw
        }' "$out/peer.txt"
    echo "  (load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
}

# percentiles FILE: the median, 99th percentile (nearest rank) and maximum of
# the numbers in FILE, one a line, and their count.
percentiles() {
    sort -g "$1" | awk '{ v[NR] = $1 } END {
        p = int(NR * 0.99); if (p < NR * 0.99) p++
        printf "%.2f %.2f %.2f %d\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[p], v[NR], NR }'
}

# lag_run NAME LOAD: starts NAME (orvalis or jstest-gtk) on a virtual
# controller in the X session, and measures the delay from a move to its
# window's first damage (orvalis-lagwatch); for the program, also its poll
# period over the same time, from the virtual controller's log of its polls.
# Prints "NAME LOAD median p99 max count", then for the program "period LOAD
# median p99 max count over20" and "parts LOAD", the median, p99, max and
# count of the wait for the poll and then of the rest.
lag_run() {
    local name=$1 load=$2 pad="$dir/tests/virtualpad/libvirtualpad.so" p wid
    rm -f "$out/pad-lag" "$out/polls"
    if [ "$name" = orvalis ]; then
        VIRTUALPAD_CONTROL="$out/pad-lag" VIRTUALPAD_POLL_LOG="$out/polls" LD_PRELOAD="$pad" "$dir/orvalis" >/dev/null 2>&1 &
    else
        VIRTUALPAD_CONTROL="$out/pad-lag" LD_PRELOAD="$pad" jstest-gtk /dev/input/js-virtualpad >/dev/null 2>&1 &
    fi
    p=$!
    pids=("$p")
    wid=$(window_of "$p") || return 1
    # Its start-up done, and the FIFO made.
    sleep 3
    : >"$out/polls"
    "$dir/benchmarks/orvalis-lagwatch" "${ORVALIS_BENCH_SAMPLES:-200}" "$out/pad-lag" "$wid" >"$out/lag-$name-$load.txt"
    cp "$out/polls" "$out/polls-$load.txt"
    kill "$p"
    wait "$p" 2>/dev/null || true
    pids=()
    echo "$name $load $(percentiles "$out/lag-$name-$load.txt")"
    if [ "$name" = orvalis ]; then
        awk 'NR > 1 { printf "%.3f\n", ($1 - last) * 1000 } { last = $1 }' "$out/polls-$load.txt" >"$out/period-$load.txt"
        echo "period $load $(percentiles "$out/period-$load.txt") $(awk '$1 > 20 { n++ } END { print n + 0 }' "$out/period-$load.txt")"
        # The delay in two: the wait for the poll that read the move (the
        # first to end after it), and from that poll's end to the pixels.
        awk 'NR == FNR { poll[n++] = $1; next }
            $1 < 1000 { while (i < n && poll[i] <= $2) i++
                if (i < n) printf "%.3f %.3f\n", (poll[i] - $2) * 1000, $1 - (poll[i] - $2) * 1000 }' \
            "$out/polls-$load.txt" "$out/lag-$name-$load.txt" >"$out/split-$load.txt"
        cut -d' ' -f1 "$out/split-$load.txt" >"$out/wait-$load.txt"
        cut -d' ' -f2 "$out/split-$load.txt" >"$out/after-$load.txt"
        echo "parts $load $(percentiles "$out/wait-$load.txt") $(percentiles "$out/after-$load.txt")"
    fi
}

# wake_period LOAD: the still program (real SFML, no controller) and its
# main thread's wake-ups over 10 s (orvalis-wakewatch), the way
# benchmarks/bench-wine.sh reads the Windows program's period; prints
# "wakes LOAD median p99 max count over20".
wake_period() {
    local p
    "$dir/orvalis" >/dev/null 2>&1 &
    p=$!
    pids=("$p")
    window_of "$p" >/dev/null || return 1
    sleep 3
    "$dir/benchmarks/orvalis-wakewatch" "$p" 10 \
        | awk 'NR > 1 { printf "%.3f\n", $1 - last } { last = $1 }' >"$out/wakes-$1.txt"
    kill "$p"
    wait "$p" 2>/dev/null || true
    pids=()
    echo "wakes $1 $(percentiles "$out/wakes-$1.txt") $(awk '$1 > 20 { n++ } END { print n + 0 }' "$out/wakes-$1.txt")"
}

# cpu_list_but_last: the CPUs this process may use, all but the last, as
# stress-ng --taskset takes them.
cpu_list_but_last() {
    awk '/^Cpus_allowed_list/ { print $2 }' /proc/self/status | tr ',' '\n' | awk -F- '
        { for (c = $1; c <= ($2 == "" ? $1 : $2); c++) cpus[n++] = c }
        END { for (i = 0; i < n - 1; i++) printf "%s%s", cpus[i], i < n - 2 ? "," : "\n" }'
}

# compare_lag: the delay from a move to the pixels, the program and then
# jstest-gtk, on an idle machine and with every CPU this process may use but
# one kept busy (stress-ng, one worker on each).
compare_lag() {
    local busy stress
    busy=$(cpu_list_but_last)
    echo
    echo "The delay from a move written into a virtual controller to the window's first damage in the X server" \
        "(orvalis-lagwatch, ${ORVALIS_BENCH_SAMPLES:-200} samples each; Xvfb with openbox), the program ($qt_name)" \
        "and jstest-gtk one after the other; $(nproc) CPUs allowed; \"busy\": stress-ng --cpu on CPUs $busy" \
        "(load average at start: $(cut -d' ' -f1-3 /proc/loadavg)):"
    {
        lag_run orvalis idle
        lag_run jstest-gtk idle
        wake_period idle
        if [ -n "$busy" ]; then
            stress-ng --cpu "$(tr ',' '\n' <<<"$busy" | wc -l)" --taskset "$busy" --quiet &
            stress=$!
            pids=("$stress")
            sleep 2
            local keep=("$stress")
            lag_run orvalis busy
            lag_run jstest-gtk busy
            kill "${keep[@]}"
            wait "${keep[@]}" 2>/dev/null || true
        fi
    } >"$out/lag.txt"
    awk '
        $1 == "orvalis" || $1 == "jstest-gtk" {
            printf "  %-10s %-4s delay: median %6.2f ms, p99 %6.2f ms, max %7.2f ms (%d samples)", $1, $2, $3, $4, $5, $6
            if ($1 == "orvalis" && $2 == "idle") printf "; goals median at most 8.0 ms: %s, p99 at most 15.5 ms: %s", $3 <= 8.0 ? "met" : "NOT met", $4 <= 15.5 ? "met" : "NOT met"
            if ($1 == "orvalis" && $2 == "busy") printf "; goal p99 at most 16 ms: %s", $4 <= 16 ? "met" : "NOT met"
            printf "\n"
        }
        $1 == "wakes" {
            printf "  %-10s %-4s still, its main thread woken: median %6.2f ms, p99 %6.2f ms, max %7.2f ms (%d periods, %d above 20 ms)\n", "orvalis", $2, $3, $4, $5, $6, $7
        }
        $1 == "parts" {
            printf "  %-10s %-4s waiting for its poll: median %6.2f ms, p99 %6.2f ms; from the poll to the pixels: median %6.2f ms, p99 %6.2f ms, max %7.2f ms (%d samples)\n", "orvalis", $2, $3, $4, $7, $8, $9, $10
        }
        $1 == "period" {
            printf "  %-10s %-4s poll period: median %6.2f ms, p99 %6.2f ms, max %7.2f ms (%d periods, %d above 20 ms)", "orvalis", $2, $3, $4, $5, $6, $7
            if ($2 == "idle") printf "; goal p99 at most 15.5 ms: %s", $4 <= 15.5 ? "met" : "NOT met"
            if ($2 == "busy") printf "; goals p99 at most 16 ms: %s, none above 20 ms: %s", $4 <= 16 ? "met" : "NOT met", $7 == 0 ? "met" : "NOT met"
            printf "\n"
        }' "$out/lag.txt"
    echo "  (jstest-gtk redraws on each event it reads; the program polls every 15 ms, so half a period on" \
        "average comes before it sees a move; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
}

# qt_ticks DIR: the median of five repetitions of each tick that bench.sh qt
# compares (on the stand-in), one "name µs" line each, in DIR's build: still,
# everything changing and moving on every poll, repaint included, and the
# last two with the sliders and dials painted whole, as Qt paints them; all
# in the window both versions draw alike (ORVALIS_BENCH_SAME_WINDOW, see
# benchmarks/bench_tick.cpp). Then, for reference, everything changing in the
# window as each version lays it out.
qt_ticks() {
    ORVALIS_BENCH_SAME_WINDOW=1 qt_tick_run "$1" '^BM_Tick(Still|Changing|Streaming|ChangingUnbanded|StreamingUnbanded)$' ""
    qt_tick_run "$1" '^BM_TickChanging$' AsLaidOut
}

# qt_tick_run DIR FILTER SUFFIX
qt_tick_run() {
    # In ns, which the library prints with more digits.
    "$1/benchmarks/orvalis-bench-tick" --benchmark_filter="$2" \
        --benchmark_time_unit=ns --benchmark_repetitions=5 --benchmark_display_aggregates_only=true 2>/dev/null \
        | awk -v suffix="$3" '$1 ~ /^BM_Tick.*_median$/ { n = $1; sub(/^BM_Tick/, "", n); sub(/_median$/, "", n); print n suffix, $2 / 1000 }'
}

# still_tick_instructions DIR: the instructions of one still tick in DIR's
# build, counted by callgrind: the benchmark's loop, the tick and the event
# loop's pass, over the calls from it (the settling tick before the loop is
# a call of its own and left out). Load hardly moves it: only how often
# the window's own timer fires within the loop.
still_tick_instructions() {
    local file="$out/callgrind.$RANDOM"
    valgrind --tool=callgrind --callgrind-out-file="$file" --toggle-collect='*BM_TickStill*' \
        "$1/benchmarks/orvalis-bench-tick" --benchmark_filter='^BM_TickStill$' \
        --benchmark_min_time=0.05 >/dev/null 2>&1
    # Names are given once, then referred to by their number; a call's
    # inclusive cost is the line after its count. Of each callee the call
    # site called most often is the loop's.
    awk '
        function name(entry,    id) {
            id = entry; sub(/\).*/, "", id); sub(/^\(/, "", id)
            if (entry ~ /\) /) { sub(/^\([0-9]+\) /, "", entry); names[id] = entry }
            return names[id]
        }
        /^fn=/ { fn = name(substr($0, 4)); next }
        /^cfn=/ { cfn = name(substr($0, 5)); next }
        /^calls=/ { split(substr($0, 7), c, " "); calls = c[1]; getline
            if (fn ~ /BM_TickStill/ && (cfn == "MainWindow::readJoystickState()" ||
                                        cfn ~ /^QCoreApplication::processEvents\(/) && calls > most[cfn]) {
                most[cfn] = calls; cost[cfn] = $2
            }
        }
        END { for (f in most) { n++; sum += cost[f] / most[f] } if (n == 2) printf "%.0f\n", sum }' "$file"
    rm -f "$file"
}

# compare_qt: rounds of the ticks on Qt 5 and on Qt 6, one build after the
# other (which one first alternates with the round), and the medians; each
# ratio is taken within its round, as the two met the same load.
compare_qt() {
    local r name5 name6 dir5 dir6
    bench_qt 5
    dir5=$bench_dir name5=$qt_name
    build "$dir5" "${bench_qt_options[@]}" -- --target orvalis-bench-tick >/dev/null
    bench_qt 6
    dir6=$bench_dir name6=$qt_name
    build "$dir6" "${bench_qt_options[@]}" -- --target orvalis-bench-tick >/dev/null
    echo "Ticks on the stand-in, offscreen, in one window both versions draw alike (X11's 9-point font, every" \
        "table row in view), median of 5 repetitions, $name5 against $name6, both in each of" \
        "${ORVALIS_BENCH_ROUNDS:-9} rounds; $(nproc) CPUs allowed, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)" \
        "(load average at start: $(cut -d' ' -f1-3 /proc/loadavg)):"
    for r in $(seq "${ORVALIS_BENCH_ROUNDS:-9}"); do
        if [ $((r % 2)) -eq 1 ]; then
            qt_ticks "$dir5" | sed "s/^/$r 5 /"
            qt_ticks "$dir6" | sed "s/^/$r 6 /"
        else
            qt_ticks "$dir6" | sed "s/^/$r 6 /"
            qt_ticks "$dir5" | sed "s/^/$r 5 /"
        fi
    done >"$out/qt.txt"
    # Under Qt 5 nothing is painted in bands: its "whole" ticks are its
    # ticks, and Qt 6's whole ones are held to the same Qt 5 figure.
    awk -v n5="$name5" -v n6="$name6" '
        function median(a, n,    i, j, t) {
            for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
            return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        { v[$1, $2, $3] = $4; if ($1 > rounds) rounds = $1 }
        END {
            split("Still Changing Streaming ChangingUnbanded StreamingUnbanded ChangingAsLaidOut", kinds, " ")
            label["Still"] = "still"; label["Changing"] = "everything changing"
            label["Streaming"] = "moving on every poll"
            label["ChangingUnbanded"] = "everything changing, painted whole (Qt 6 without its bands)"
            label["StreamingUnbanded"] = "moving on every poll, painted whole (Qt 6 without its bands)"
            label["ChangingAsLaidOut"] = "everything changing, the window as each lays it out"
            goal["Still"] = 1.10; goal["Changing"] = 1.10
            for (k = 1; k <= 6; k++) {
                kind = kinds[k]; base = kind; sub(/Unbanded$/, "", base); n = 0; lo = ""; hi = ""
                for (r = 1; r <= rounds; r++) {
                    if (!((r, 5, base) in v) || !((r, 6, kind) in v)) continue
                    n++; a[n] = v[r, 5, base]; b[n] = v[r, 6, kind]; q[n] = b[n] / a[n]
                    if (lo == "" || q[n] < lo) lo = q[n]; if (hi == "" || q[n] > hi) hi = q[n]
                }
                if (!n) continue
                m = median(q, n)
                printf "%-62s %s %8.2f us, %s %8.2f us; ratio %.3f (rounds %.2f-%.2f)", label[kind] ":", n5, median(a, n), n6, median(b, n), m, lo, hi
                if (kind in goal) printf "; goal at most %.2f: %s", goal[kind], m <= goal[kind] ? "met" : "NOT met"
                printf "\n"
            }
        }' "$out/qt.txt"
    echo "  (ratio: Qt 6 / Qt 5, the median of the rounds' ratios; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
    a=$(still_tick_instructions "$dir5") b=$(still_tick_instructions "$dir6")
    awk -v n5="$name5" -v n6="$name6" -v a="$a" -v b="$b" 'BEGIN {
        if (a == "" || b == "") { print "instructions a still tick: callgrind gave no count"; exit }
        printf "instructions a still tick (callgrind): %s %d, %s %d; ratio %.3f\n", n5, a, n6, b, b / a
    }'
}

if [ "${1:-}" = qt ]; then
    compare_qt
    exit 0
fi

if [ "${1:-}" = peer ]; then
    export XDG_RUNTIME_DIR="$out"
    compare_peer
    exit 0
fi

if [ "${1:-}" = lag ]; then
    xsession_start
    export XDG_RUNTIME_DIR="$out"
    compare_lag
    exit 0
fi

if [ "${1:-}" != whole ]; then
    load_before=$(cut -d' ' -f1-3 /proc/loadavg)
    for b in sfml tick; do
        "$dir/benchmarks/orvalis-bench-$b" --benchmark_time_unit=us \
            --benchmark_repetitions=5 --benchmark_display_aggregates_only=true 2>/dev/null \
            | tee "$out/$b.txt"
    done

    for _ in $(seq 10); do
        "$dir/benchmarks/orvalis-bench-startup" --launched-at "$EPOCHREALTIME" 2>/dev/null
    done >"$out/startup.txt"

    # median KEY: the middle of the startup runs' figures for KEY.
    median() {
        awk -v k="$1" '$1 == k { print $2 }' "$out/startup.txt" | sort -g \
            | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
    }
    # figure NAME [COUNTER]: a benchmark's median real time in µs, or a counter.
    figure() {
        cat "$out"/sfml.txt "$out"/tick.txt | awk -v n="$1_median" -v c="${2:-}" '
            $1 == n {
                if (c == "") { print $2; exit }
                for (i = 1; i <= NF; i++) if (index($i, c "=") == 1) { print substr($i, length(c) + 2); exit }
            }'
    }

    refresh=$(figure BM_SfmlRefresh)
    withSfml=$(figure BM_TickStillWithSfml)
    still=$(figure BM_TickStill)
    changing=$(figure BM_TickChanging)
    streaming=$(figure BM_TickStreaming)
    floorCold=$(figure BM_FloorCold/iterations:400)
    stillCold=$(figure BM_TickStillCold/iterations:400)
    echo
    echo "Machine: $(nproc) CPUs, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)," \
        "$(. /etc/os-release && echo "$PRETTY_NAME"), $qt_name," \
        "SFML $(dpkg-query -W -f='${Version}' libsfml-dev); load average $load_before before," \
        "$(cut -d' ' -f1-3 /proc/loadavg) after"
    awk -v r="$refresh" -v w="$withSfml" -v s="$still" -v c="$changing" -v m="$streaming" \
        -v fc="$floorCold" -v sc="$stillCold" \
        -v sp="$(figure BM_TickStill paints)" -v wp="$(figure BM_TickStillWithSfml paints)" \
        -v cp="$(figure BM_TickChanging paints)" -v mp="$(figure BM_TickStreaming paints)" 'BEGIN {
        printf "SFML refresh alone, no controller:     %8.2f us\n", r
        printf "still tick with SFML:                  %8.2f us, %s paint events a tick\n", w, wp
        printf "  beyond SFML refresh:                 %8.2f us = %.3f%% of 15 ms (goal below 0.1%%)\n", w - r, (w - r) / 150
        printf "still tick on emptied caches:          %8.2f us, the floor %.2f us, beyond it %.2f us\n", sc, fc, sc - fc
        printf "still tick, stand-in:                  %8.2f us = %.3f%% of 15 ms, %s paint events a tick\n", s, s / 150, sp
        printf "everything changes, repaint included:  %8.2f us = %.2f%% of 15 ms (goal below 4%%), %s paint events a tick\n", c, c / 150, cp
        printf "moving on every poll, repaint included:%8.2f us = %.2f%% of 15 ms, %s paint events a tick\n", m, m / 150, mp
    }'
    echo "start to first shown window (median of 10): $(median launch_to_window_shown_ms) ms" \
        "(main to shown $(median main_to_window_shown_ms) ms)"
    echo "peak resident size: $(median peak_resident_kib) KiB shown and idle," \
        "$(awk '/peak resident size while ticking/ { print $(NF - 1) }' "$out/tick.txt") KiB after the tick benchmarks"
fi

echo
echo "Whole processes side by side in Xvfb, $qt_name, threads' CPU time over ${ORVALIS_BENCH_SPAN:-20} s a round" \
    "(load average at start: $(cut -d' ' -f1-3 /proc/loadavg)):"
xsession_start
export XDG_RUNTIME_DIR="$out"
compare still "$dir/orvalis" "$dir/benchmarks/orvalis-floor"
compare moving "$dir/benchmarks/orvalis-stream-window" "$dir/benchmarks/orvalis-floor-stream"
echo "  (still: real SFML, no controller; moving: the SFML stand-in moving on every poll;" \
    "goal for still: at most 10 us beyond the floor; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
compare_peer
compare_lag

if [ "${1:-}" != whole ]; then
    echo
    "$ORVALIS_ROOT/benchmarks/bench-startup.sh"
    echo
    compare_qt
fi
