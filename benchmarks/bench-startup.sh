#!/usr/bin/env bash
# Start-up, threads and memory of the whole program side by side with the
# floor of its design (benchmarks/floor.cpp, also without Qt's GL support) and
# with jstest-gtk, in one private X server: the time from exec to a mapped
# window, then, 4 s after the start, the threads and the Pss and private dirty
# memory from /proc/PID/smaps_rollup. The programs start one at a time, in an
# order that rotates from round to round; a round's figures are compared with
# each other, as they met the same load. Last, one more start of the program
# and the floor, side by side, for their threads 35 s after the start: Qt 6
# keeps the workers of its thread pool for 30 s after their last task.
# benchmarks/bench.sh runs this too.
#   ORVALIS_BENCH_QT      the Qt major version: 5 (default, build-bench/) or 6
#                         (build-bench-qt6/)
#   ORVALIS_BENCH_STARTS  rounds, each starting every program once (default 9)
#   ORVALIS_BENCH_BEFORE  another build of the program, e.g. of an earlier
#                         commit, to start in the same rounds as "before"
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
source "$ORVALIS_ROOT/scripts/xsession.sh"
source "$ORVALIS_ROOT/benchmarks/bench-qt.sh"

ensure_packages run test bench
bench_qt "${ORVALIS_BENCH_QT:-5}"
dir=$bench_dir
build "$dir" "${bench_qt_options[@]}" -- --target orvalis orvalis-floor orvalis-startwatch >/dev/null
# A freshly linked program's pages count as private dirty until written back.
sync

out=$(mktemp -d)
# shellcheck disable=SC2317 # run by the trap
cleanup() {
    local status=$?
    xsession_stop
    rm -rf "$out"
    exit "$status"
}
xsession_trap_exit cleanup
xsession_start
export XDG_RUNTIME_DIR="$out"

names=(orvalis floor floor-raster jstest-gtk)
[ -n "${ORVALIS_BENCH_BEFORE:-}" ] && names+=(before)
# start NAME: one start under the watch; prints NAME and its figures.
start() {
    local watch=("$dir/benchmarks/orvalis-startwatch" 4) figures
    case $1 in
        orvalis) figures=$("${watch[@]}" "$dir/orvalis") ;;
        floor) figures=$("${watch[@]}" "$dir/benchmarks/orvalis-floor") ;;
        floor-raster) figures=$(QT_XCB_GL_INTEGRATION=none "${watch[@]}" "$dir/benchmarks/orvalis-floor") ;;
        jstest-gtk) figures=$("${watch[@]}" jstest-gtk) ;;
        before) figures=$("${watch[@]}" "$ORVALIS_BENCH_BEFORE") ;;
    esac
    echo "$1 $figures"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# The first start of each fills the page cache; it is not counted.
for n in "${names[@]}"; do start "$n" >/dev/null; done
rounds=${ORVALIS_BENCH_STARTS:-9}
for r in $(seq "$rounds"); do
    for i in "${!names[@]}"; do
        echo "$r $(start "${names[(i + r) % ${#names[@]}]}")"
    done
done >"$out/starts.txt"
# Threads once Qt's thread pool has let its idle workers go (after 30 s).
"$dir/benchmarks/orvalis-startwatch" 35 "$dir/orvalis" >"$out/late-orvalis.txt" &
late=$!
"$dir/benchmarks/orvalis-startwatch" 35 "$dir/benchmarks/orvalis-floor" >"$out/late-floor.txt" || true
wait "$late" || true
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "Machine: $(nproc) CPUs, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)," \
    "$(. /etc/os-release && echo "$PRETTY_NAME"), $qt_name (${dir#"$ORVALIS_ROOT"/}/)," \
    "jstest-gtk $(dpkg-query -W -f='${Version}' jstest-gtk); load average $load_before before," \
    "$load_after after"
echo "Start-up, threads and memory, $rounds rounds of one start each, Xvfb with openbox" \
    "(ms from exec to a mapped window; threads, Pss, private dirty 4 s after the start):"
awk -v names="${names[*]}" -v subject=orvalis -v base=floor \
    -v against="program against the floor" -v ms_goal=1.10 -v pd_goal=2 \
    -f "$ORVALIS_ROOT/benchmarks/bench-starts.awk" "$out/starts.txt"
echo "  threads 35 s after the start, one start each side by side, once Qt's thread pool has" \
    "ended its idle workers: program $(awk '{ print $2 }' "$out/late-orvalis.txt")," \
    "floor $(awk '{ print $2 }' "$out/late-floor.txt")"
echo "  (floor-raster: the floor with QT_XCB_GL_INTEGRATION=none, a bare window as the program" \
    "now shows it, without Qt's GL support loaded)"
