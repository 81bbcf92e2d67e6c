#!/usr/bin/env bats
# SPDX-License-Identifier: MIT OR Apache-2.0
# scripts/windows.sh on a toolchain cache of marks only, in a temporary
# XDG_CACHE_HOME: cmake and wine are shims, so a step can fail on demand.
# A failure must make the script exit non-zero and leave nothing running.

load failures

setup() {
    setup_scripts
    export XDG_CACHE_HOME=$tmp/cache
    cache=$XDG_CACHE_HOME/orvalis
    mkdir -p "$root/build-windows"
    touch "$root/build-windows/orvalis.exe"
    shim wineserver 'exit 0'
}

# template_cached: a Wine prefix template marked complete, so that no real
# Wine makes one, nor needs to be installed: the version the template
# follows is a stand-in Wine's.
template_cached() {
    local template=$cache/wine-template
    shim stat '[ "${*: -1}" = /usr/share/wine/wine.inf ] && { echo 1700000000; exit 0; }
        exec /usr/bin/stat "$@"'
    mkdir -p "$template/drive_c/windows/system32"
    echo 1700000000 >"$template/.update-timestamp"
    (
        source "$root/scripts/common.sh"
        source "$root/scripts/wintoolchain.sh"
        windows_wine_template_stamp >"$template/.complete"
    )
}

# toolchain_cached: the cache's marks of a finished toolchain.
toolchain_cached() {
    mkdir -p "$cache/qt5-mingw" "$cache/sfml-mingw"
    touch "$cache/qt5-mingw/.complete" "$cache/sfml-mingw/.complete"
}

# run_case EXPECTED: windows.sh with the shims the case has made.
run_case() {
    run in_session "$root/scripts/windows.sh"
    fails_with "$1"
    nothing_left
}

@test "windows.sh: the toolchain's build fails" {
    # Unpacked sources, so nothing is fetched; Qt's configure says when it runs.
    mkdir -p "$cache/src/libsfml-2.5.1" "$cache/src/qtbase-opensource-src-5.15.8"
    printf '#!/bin/bash\ntouch "%s"\n' "$tmp/qt-configured" >"$cache/src/qtbase-opensource-src-5.15.8/configure"
    chmod +x "$cache/src/qtbase-opensource-src-5.15.8/configure"
    shim cmake '[ "$1" = --build ] && exit 2; exit 0'
    run_case failure
    [ ! -e "$tmp/qt-configured" ] || { echo "Qt's build went on after SFML's failed" >&2; return 1; }
    ! find "$cache" -name .complete | grep . || { echo "a failed build is marked complete" >&2; return 1; }
}

@test "windows.sh: the program's build fails" {
    shim cmake '[ "$1" = --build ] && exit 2; exit 0'
    toolchain_cached
    shim wine "touch \"$tmp/wine-ran\""
    run_case failure
    [ ! -e "$tmp/wine-ran" ] || { echo "Wine ran a program that did not build" >&2; return 1; }
}

@test "windows.sh: the program exits 3 under Wine" {
    toolchain_cached
    template_cached
    program "$bin/wine" "$STANDIN_WINDOW" exit 3
    run_case 3
    [ -s "$tmp/program.pid" ]
}

@test "windows.sh: Wine cannot start the program" {
    toolchain_cached
    template_cached
    shim wine 'exit 1'
    run_case failure
}
