# Sourced by benchmarks/bench.sh and benchmarks/bench-startup.sh, after common.sh:
# which Qt the benchmarks build with.
# shellcheck shell=bash

# bench_qt MAJOR: sets bench_dir, the build folder of the benchmarks on Qt
# MAJOR (5: build-bench/, 6: build-bench-qt6/), bench_qt_options, its configure
# options, and qt_name, the version as the figures are labelled ("Qt 6.4.2").
# Qt 6 is installed where it is missing; where it cannot be, one line says so.
# shellcheck disable=SC2034 # read by the commands that source this
bench_qt() {
    local package options
    case $1 in
        5) bench_dir="$ORVALIS_ROOT/build-bench" package=qtbase5-dev
           options=("${MAIN_BUILD_OPTIONS[@]}") ;;
        6) bench_dir="$ORVALIS_ROOT/build-bench-qt6" package=qt6-base-dev
           options=("${QT6_BUILD_OPTIONS[@]}")
           ensure_packages qt6 2>/dev/null || true ;;
        *) echo "ORVALIS_BENCH_QT is '$1': the benchmarks build with Qt 5 or 6" >&2
           exit 2 ;;
    esac
    if [[ $(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) != *'install ok installed'* ]]; then
        echo "Qt $1 is missing and could not be installed: the benchmarks on Qt $1 need $package" >&2
        exit 1
    fi
    # The tests' options of that Qt, for the stand-in the benchmarks use.
    bench_qt_options=(-DCMAKE_BUILD_TYPE=Release -DORVALIS_BUILD_BENCHMARKS=ON "${options[@]}")
    qt_name=$(dpkg-query -W -f='${Version}' "$package")
    qt_name=${qt_name#*:}
    qt_name="Qt ${qt_name%%[+-]*}"
}
