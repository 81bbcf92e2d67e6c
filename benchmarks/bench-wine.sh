#!/usr/bin/env bash
# What the hidden window that hears of plugs costs the Windows program under
# Wine: build-windows/orvalis.exe side by side with the same program built
# without it (build-windows/without-device-window/), started in turn in one
# private X server and one Wine prefix whose server stays up between starts:
# the time from exec to a mapped window, then, SETTLE s after the start, the
# threads and the Pss and private dirty memory of the program's process.
# A round's two figures are compared with each other, as they met the same
# load. Then Wine's own share of that memory: benchmarks/wine/devicenotice.cpp,
# a bare program that makes the pieces of such a window one at a time, read
# the same way. Last, the Windows program's poll period: its main thread's
# wake-ups while it stands still with no controller (orvalis-wakewatch), as
# benchmarks/bench.sh lag reads the Linux program's. Needs the cached
# toolchain of scripts/windows.sh.
#   benchmarks/bench-wine.sh [period]   "period": only the poll period
#   ORVALIS_BENCH_STARTS  rounds, each starting both once (default 9)
#   ORVALIS_BENCH_BUILD   the benchmarks' build folder (default build-bench)
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
source "$ORVALIS_ROOT/scripts/wintoolchain.sh"
source "$ORVALIS_ROOT/scripts/xsession.sh"

ensure_packages run test bench windows
windows_toolchain_ready || {
    echo "No cached Windows toolchain: ./scripts/windows.sh builds it" >&2
    exit 1
}
windows_build_program >/dev/null
dir=${ORVALIS_BENCH_BUILD:-$ORVALIS_ROOT/build-bench}
build "$dir" -DCMAKE_BUILD_TYPE=Release -DORVALIS_BUILD_BENCHMARKS=ON "${MAIN_BUILD_OPTIONS[@]}" \
    -- --target orvalis-startwatch orvalis-wakewatch >/dev/null
sync
settle=6

out=$(mktemp -d)
# shellcheck disable=SC2317 # run by the trap
cleanup() {
    local status=$?
    # The server was told to stay: ended, not waited for.
    [ -d "$out/prefix" ] && WINEPREFIX=$out/prefix wineserver -k 2>/dev/null
    windows_wine_end "$out/prefix"
    xsession_stop
    rm -rf "$out"
    exit "$status"
}
xsession_trap_exit cleanup
windows_wine_prefix "$out/prefix"
xsession_start
# The server and Wine's own services stay up, so a start is the program's.
wineserver -p
# period: orvalis.exe still, with no controller, and its main thread's
# wake-ups over 10 s once its window has settled: the timer's period as
# Windows timers give it under Wine.
period() {
    local pid=
    wine "$WINDOWS_BUILD/orvalis.exe" >/dev/null 2>&1 &
    local launcher=$!
    sleep "$settle"
    for p in $(pgrep -f orvalis.exe); do
        [ "$(cat "/proc/$p/comm" 2>/dev/null)" = orvalis.exe ] && pid=$p
    done
    [ -n "$pid" ] || { echo "orvalis.exe: no process" >&2; exit 1; }
    # Under Wine one poll wakes the thread several times within a fraction
    # of a millisecond (the timer's message, then the server's replies), so
    # wake-ups less than 2 ms apart count as one, and a period runs from one
    # such burst's first wake-up to the next's.
    "$dir/benchmarks/orvalis-wakewatch" "$pid" 10 | awk '
        NR == 1 || $1 - last >= 2 { if (NR > 1) printf "%.3f\n", $1 - start; start = $1; bursts++ }
        { last = $1 }
        END { printf "%d %d\n", NR, bursts > "/dev/stderr" }' >"$out/wakes.txt" 2>"$out/counts.txt"
    kill "$pid" 2>/dev/null || true
    wait "$launcher" 2>/dev/null || true
    local wakes bursts
    read -r wakes bursts <"$out/counts.txt"
    echo "orvalis.exe's poll period under Wine, still, no controller, from its main thread's wake-ups over 10 s" \
        "($wakes wake-ups in $bursts bursts; load average $(cut -d' ' -f1-3 /proc/loadavg)):"
    sort -g "$out/wakes.txt" | awk '{ v[NR] = $1 } END {
        p = int(NR * 0.99); if (p < NR * 0.99) p++
        for (i = 1; i <= NR; i++) if (v[i] > 20) over++
        printf "  median %.2f ms, p99 %.2f ms, max %.2f ms (%d periods, %d above 20 ms)\n",
            NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[p], v[NR], NR, over }'
}
if [ "${1:-}" = period ]; then
    period
    exit 0
fi
names=(with without)
start() {
    local exe=$WINDOWS_BUILD/orvalis.exe
    [ "$1" = without ] && exe=$WINDOWS_BUILD/without-device-window/orvalis.exe
    # SFML's window is shown for a moment (1 by 1) before the program's.
    echo "$1 $("$dir/benchmarks/orvalis-startwatch" --min-size 32 "$settle" wine "$exe")"
}
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# The first starts make the prefix's registry and fill the page cache.
for n in "${names[@]}" "${names[@]}"; do start "$n" >/dev/null; done
rounds=${ORVALIS_BENCH_STARTS:-9}
for r in $(seq "$rounds"); do
    for i in "${!names[@]}"; do
        echo "$r $(start "${names[(i + r) % ${#names[@]}]}")"
    done
done >"$out/starts.txt"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "Machine: $(nproc) CPUs, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)," \
    "$(. /etc/os-release && echo "$PRETTY_NAME"), $(wine --version 2>/dev/null);" \
    "load average $load_before before, $load_after after"
echo "orvalis.exe with and without the hidden window, $rounds rounds of one start each, Xvfb" \
    "with openbox (ms from exec to a mapped window; threads, Pss, private dirty $settle s after the start):"
awk -v names="${names[*]}" -v subject=with -v base=without \
    -v against="with against without" -v ms_goal=1.10 -v pd_goal=1 \
    -f "$ORVALIS_ROOT/benchmarks/bench-starts.awk" "$out/starts.txt"

# What the pieces of a window that hears of devices cost under Wine alone: an
# idle thread, a hidden window, and the window registered for HID notices as
# SFML registers its own (Wine keeps a listener thread in the process for it).
x86_64-w64-mingw32-g++-posix -O2 -static -o "$out/devicenotice.exe" \
    "$ORVALIS_ROOT/benchmarks/wine/devicenotice.cpp"
modes=(none thread window notice)
for r in $(seq "$rounds"); do
    for i in "${!modes[@]}"; do
        mode=${modes[(i + r) % ${#modes[@]}]}
        wine "$out/devicenotice.exe" "$mode" $((settle + 2)) >/dev/null 2>&1 &
        launcher=$!
        sleep "$settle"
        pid=
        for p in $(pgrep -f devicenotice.exe); do
            [ "$(cat "/proc/$p/comm" 2>/dev/null)" = devicenotice.ex ] && pid=$p
        done
        [ -n "$pid" ] || { echo "devicenotice.exe $mode: no process" >&2; exit 1; }
        echo "$mode $(ls "/proc/$pid/task" | wc -l) $(awk '/^Private_Dirty/ { print $2 }' "/proc/$pid/smaps_rollup")"
        wait "$launcher" || { echo "devicenotice.exe $mode failed" >&2; exit 1; }
    done
done >"$out/pieces.txt"
echo "Wine's share: devicenotice.exe, $rounds rounds of each mode (threads, private dirty $settle s after the start):"
awk '
function median(a, n,    i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
{ n = ++count[$1]; th[$1, n] = $2; pd[$1, n] = $3 }
END {
    split("none thread window notice", order, " ")
    for (o = 1; o <= 4; o++) {
        k = order[o]
        for (i = 1; i <= count[k]; i++) { a[i] = th[k, i]; b[i] = pd[k, i] }
        t[k] = median(a, count[k]); m[k] = median(b, count[k])
        printf "  %-7s %2d threads %7.2f MiB private dirty\n", k, t[k], m[k] / 1024
    }
    printf "  an idle thread: +%.2f MiB; the notices over the window: +%.2f MiB and %+d thread\n",
        (m["thread"] - m["none"]) / 1024, (m["notice"] - m["window"]) / 1024, t["notice"] - t["window"]
}' "$out/pieces.txt"
period
