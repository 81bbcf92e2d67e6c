#!/usr/bin/env bats
# SPDX-License-Identifier: MIT OR Apache-2.0
# scripts/windows.sh on a toolchain cache of marks only, in a temporary
# XDG_CACHE_HOME: cmake and wine are shims, so a step can fail on demand.
# A failure must make the script exit non-zero and leave nothing running.

load failures

# run_case EXPECTED: windows.sh with the shims the case has made.
run_case() {
    export XDG_CACHE_HOME=$tmp/cache
    local cache=$XDG_CACHE_HOME/orvalis
    mkdir -p "$cache/qt5-mingw" "$cache/sfml-mingw" "$cache/wine" "$root/build-windows"
    touch "$cache/qt5-mingw/.complete" "$cache/sfml-mingw/.complete" "$cache/wine/system.reg" \
        "$root/build-windows/orvalis.exe"
    shim wineserver 'exit 0'
    run in_session "$root/scripts/windows.sh"
    fails_with "$1"
    nothing_left
}

@test "windows.sh: the program's build fails" {
    shim cmake '[ "$1" = --build ] && exit 2; exit 0'
    shim wine "touch \"$tmp/wine-ran\""
    run_case failure
    [ ! -e "$tmp/wine-ran" ] || { echo "Wine ran a program that did not build" >&2; return 1; }
}

@test "windows.sh: the program exits 3 under Wine" {
    program "$bin/wine" "$STANDIN_WINDOW" exit 3
    run_case 3
    [ -s "$tmp/program.pid" ]
}

@test "windows.sh: Wine cannot start the program" {
    shim wine 'exit 1'
    run_case failure
}
