#!/usr/bin/env bash
# Builds the benchmarks (Release, build-bench/ on Qt 5, build-bench-qt6/ on
# Qt 6) and runs them on the offscreen platform: the cost of one tick against
# the 15 ms period, SFML's own refresh, start to first shown window, and peak
# memory. Then, in a private X server, the whole program against the floor of
# its design (benchmarks/floor.cpp), side by side, still and with a moving
# controller. Figures go to docs/performance.md. Then the program against
# jstest-gtk, Debian's joystick tester, on one moving stream played to a
# virtual controller in each. Last, start-up time, threads and memory
# (benchmarks/bench-startup.sh). Every figure is of one Qt version, named with it.
#   benchmarks/bench.sh [whole|peer|startup|qt]   "whole": only the side-by-side
#                         comparisons; "peer": only the one against jstest-gtk;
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
        virtualpad orvalis-padstream >/dev/null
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

# peer_round ROUND: the program on the real SFML and jstest-gtk side by side
# (which one first alternates with ROUND), each reading its own virtual
# controller, which orvalis-padstream moves along one stream for both; after
# the settling time, prints each one's CPU time per 15 ms over the span, in µs.
peer_round() {
    local o j s o0 j0 t0 o1 j1 t1 pad="$dir/tests/virtualpad/libvirtualpad.so"
    rm -f "$out/pad-program" "$out/pad-peer"
    if [ $(($1 % 2)) -eq 1 ]; then
        VIRTUALPAD_CONTROL="$out/pad-program" LD_PRELOAD="$pad" "$dir/orvalis" >/dev/null 2>&1 &
        o=$!
        VIRTUALPAD_CONTROL="$out/pad-peer" LD_PRELOAD="$pad" jstest-gtk /dev/input/js-virtualpad >/dev/null 2>&1 &
        j=$!
    else
        VIRTUALPAD_CONTROL="$out/pad-peer" LD_PRELOAD="$pad" jstest-gtk /dev/input/js-virtualpad >/dev/null 2>&1 &
        j=$!
        VIRTUALPAD_CONTROL="$out/pad-program" LD_PRELOAD="$pad" "$dir/orvalis" >/dev/null 2>&1 &
        o=$!
    fi
    "$dir/benchmarks/orvalis-padstream" "$out/pad-program" "$out/pad-peer" &
    s=$!
    pids=("$o" "$j" "$s")
    sleep "${ORVALIS_BENCH_SETTLE:-35}"
    o0=$(cpu_ns "$o") j0=$(cpu_ns "$j") t0=$EPOCHREALTIME
    sleep "${ORVALIS_BENCH_SPAN:-20}"
    o1=$(cpu_ns "$o") j1=$(cpu_ns "$j") t1=$EPOCHREALTIME
    kill "$o" "$j" "$s"
    wait "$o" "$j" "$s" 2>/dev/null || true
    pids=()
    awk -v p="$((o1 - o0))" -v f="$((j1 - j0))" -v a="$t0" -v b="$t1" \
        'BEGIN { n = (b - a) * 1000 / 15; printf "%.2f %.2f\n", p / 1000 / n, f / 1000 / n }'
}

# compare_peer: rounds of peer_round and their medians, the ratio taken
# within each round.
compare_peer() {
    local r
    echo
    echo "The program ($qt_name) against jstest-gtk on one moving stream, in Xvfb, threads' CPU time over" \
        "${ORVALIS_BENCH_SPAN:-20} s a round, from ${ORVALIS_BENCH_SETTLE:-35} s after start" \
        "(load average at start: $(cut -d' ' -f1-3 /proc/loadavg)):"
    for r in $(seq "${ORVALIS_BENCH_ROUNDS:-9}"); do
        peer_round "$r"
    done >"$out/peer.txt"
    awk '{ printf "  round: program %8.2f us a tick, jstest-gtk %8.2f us, ratio %.2f\n", $1, $2, $1 / $2 }' "$out/peer.txt"
    awk '
        function median(a, n,    i, j, t) {
            for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
            return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        { p[NR] = $1; f[NR] = $2; q[NR] = $1 / $2 }
        END {
            printf "median of %d rounds: program %8.2f us a tick, jstest-gtk %8.2f us; ratio %.2f (goal at most 0.8)\n", NR, median(p, NR), median(f, NR), median(q, NR)
        }' "$out/peer.txt"
    echo "  (load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
}

# qt_ticks DIR: the median of five repetitions of each tick that bench.sh qt
# compares (on the stand-in), one "name µs" line each, in DIR's build: still,
# everything changing and moving on every poll, repaint included, and the
# last two with the sliders and dials painted whole, as Qt paints them.
qt_ticks() {
    # In ns, which the library prints with more digits.
    "$1/benchmarks/orvalis-bench-tick" \
        --benchmark_filter='^BM_Tick(Still|Changing|Streaming|ChangingUnbanded|StreamingUnbanded)$' \
        --benchmark_time_unit=ns --benchmark_repetitions=5 --benchmark_display_aggregates_only=true 2>/dev/null \
        | awk '$1 ~ /^BM_Tick.*_median$/ { n = $1; sub(/^BM_Tick/, "", n); sub(/_median$/, "", n); print n, $2 / 1000 }'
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
    echo "Ticks on the stand-in, offscreen, median of 5 repetitions, $name5 against $name6, both in each of" \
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
            split("Still Changing Streaming ChangingUnbanded StreamingUnbanded", kinds, " ")
            label["Still"] = "still"; label["Changing"] = "everything changing"
            label["Streaming"] = "moving on every poll"
            label["ChangingUnbanded"] = "everything changing, painted whole (Qt 6 without its bands)"
            label["StreamingUnbanded"] = "moving on every poll, painted whole (Qt 6 without its bands)"
            goal["Still"] = 1.10; goal["Changing"] = 1.10
            for (k = 1; k <= 5; k++) {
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
    xsession_start
    export XDG_RUNTIME_DIR="$out"
    compare_peer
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

if [ "${1:-}" != whole ]; then
    echo
    "$ORVALIS_ROOT/benchmarks/bench-startup.sh"
fi
