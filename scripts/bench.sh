#!/usr/bin/env bash
# Builds the benchmarks (Release, build-bench/) and runs them on the offscreen
# platform: the cost of one tick against the 15 ms period, SFML's own refresh,
# start to first shown window, and peak memory. Figures go to docs/performance.md.
set -euo pipefail
source "$(dirname "$0")/common.sh"

ensure_packages run test bench
dir="$ORVALIS_ROOT/build-bench"
# The benchmarks use the tests' stand-in for SFML, not the tests themselves.
build "$dir" -DCMAKE_BUILD_TYPE=Release -DORVALIS_BUILD_BENCHMARKS=ON "${MAIN_BUILD_OPTIONS[@]}" \
    -- --target orvalis-bench-sfml orvalis-bench-tick orvalis-bench-startup >/dev/null
export QT_QPA_PLATFORM=offscreen
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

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
echo
echo "Machine: $(nproc) CPUs, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)," \
    "$(. /etc/os-release && echo "$PRETTY_NAME"), Qt $(dpkg-query -W -f='${Version}' qtbase5-dev)," \
    "SFML $(dpkg-query -W -f='${Version}' libsfml-dev)"
awk -v r="$refresh" -v w="$withSfml" -v s="$still" -v c="$changing" \
    -v sp="$(figure BM_TickStill paints)" -v wp="$(figure BM_TickStillWithSfml paints)" \
    -v cp="$(figure BM_TickChanging paints)" 'BEGIN {
    printf "SFML refresh alone, no controller:     %8.2f us\n", r
    printf "still tick with SFML:                  %8.2f us, %s paint events a tick\n", w, wp
    printf "  beyond SFML refresh:                 %8.2f us = %.3f%% of 15 ms (goal below 0.1%%)\n", w - r, (w - r) / 150
    printf "still tick, stand-in:                  %8.2f us = %.3f%% of 15 ms, %s paint events a tick\n", s, s / 150, sp
    printf "everything changes, repaint included:  %8.2f us = %.2f%% of 15 ms (goal below 4%%), %s paint events a tick\n", c, c / 150, cp
}'
echo "start to first shown window (median of 10): $(median launch_to_window_shown_ms) ms" \
    "(main to shown $(median main_to_window_shown_ms) ms)"
echo "peak resident size: $(median peak_resident_kib) KiB shown and idle," \
    "$(awk '/peak resident size while ticking/ { print $(NF - 1) }' "$out/tick.txt") KiB after the tick benchmarks"
