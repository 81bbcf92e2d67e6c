#!/usr/bin/env bats
# SPDX-License-Identifier: MIT OR Apache-2.0
# scripts/windows.sh on a toolchain cache of marks only, in a temporary
# XDG_CACHE_HOME: cmake and wine are shims, so a step can fail on demand.
# A failure must make the script exit non-zero and leave nothing running.

# Sourced, as bats's load would, in a way shellcheck follows too.
# shellcheck source=tests/scripts/failures.bash
source "$BATS_TEST_DIRNAME/failures.bash"

setup() {
    setup_scripts
    # The cross toolchain file and the patches are part of the recipes.
    mkdir -p "$root/cmake"
    cp "$BATS_TEST_DIRNAME/../../cmake/mingw-w64-x86_64.cmake" \
        "$BATS_TEST_DIRNAME/../../cmake/sfml-dinput.patch" \
        "$BATS_TEST_DIRNAME/../../cmake/qtbase-no-gpu-probe.patch" "$root/cmake/"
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

# toolchain_cached: the cache's marks of a finished toolchain, made from
# the present sources and recipe.
toolchain_cached() {
    mkdir -p "$cache/qt5-mingw" "$cache/sfml-mingw"
    (
        source "$root/scripts/common.sh"
        source "$root/scripts/wintoolchain.sh"
        windows_toolchain_stamp qt >"$cache/qt5-mingw/.complete"
        windows_toolchain_stamp sfml >"$cache/sfml-mingw/.complete"
    )
}

# stand_in_sources: the two pinned tarballs as stand-ins, each unpacking
# into one folder, Qt's with $tmp/configure as its configure (made by the
# case, or one that notes it ran). The copy of wintoolchain.sh pins them by
# their own SHA-256; apt-get serves what $tmp/archive holds and logs each
# fetch to $tmp/fetches.
stand_in_sources() {
    local library dir
    mkdir -p "$tmp/archive"
    [ -e "$tmp/configure" ] ||
        printf '#!/bin/bash\ntouch "%s"\n' "$tmp/qt-configured" >"$tmp/configure"
    chmod +x "$tmp/configure"
    for library in qt sfml; do
        dir=$tmp/unpacked/$library/$library-0
        mkdir -p "$dir"
        [ "$library" = qt ] && cp "$tmp/configure" "$dir/configure"
        pack_tarball "$library" "$library.orig.tar.xz"
    done
    shim apt-get "case \" \$* \" in
        *' --print-uris '*) for f in \"$tmp/archive\"/*; do [ -e \"\$f\" ] && echo \"'file://\$f' \${f##*/} 0 SHA256:0\"; done ;;
        *' --download-only '*) echo \"\${*: -1}\" >>\"$tmp/fetches\"; cp \"$tmp/archive\"/* . 2>/dev/null ;;
        esac
        exit 0"
}

# pack_tarball LIBRARY NAME: packs $tmp/unpacked/LIBRARY into the archive's
# tarball NAME, and pins LIBRARY to it.
pack_tarball() {
    local sha256 line
    tar -C "$tmp/unpacked/$1" -cJf "$tmp/archive/$2" "$1-0"
    sha256=$(sha256sum "$tmp/archive/$2" | cut -d' ' -f1)
    line="    \"$1 $1-src stable $2 $sha256\""
    sed -i "s|^    \"$1 .*\"\$|$line|" "$root/scripts/wintoolchain.sh"
    grep -qxF "$line" "$root/scripts/wintoolchain.sh"
}

# run_case EXPECTED: windows.sh with the shims the case has made.
run_case() {
    run in_session "$root/scripts/windows.sh"
    fails_with "$1"
    nothing_left
}

@test "windows.sh: the toolchain's build fails" {
    stand_in_sources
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

@test "windows.sh: a failed configure of any of its builds, or of the faulty program's sources, stops it before Wine" {
    toolchain_cached
    template_cached
    shim wine "touch \"$tmp/wine-ran\""
    local step
    for step in build-windows without-device-window drops-device-window patched-sources; do
        rm -f "$tmp/wine-ran"
        # That configure fails; every other step, and building, would pass.
        shim cmake "case \"\$*\" in
            *-P*patched-sources.cmake*) [ $step = patched-sources ] && exit 1 ;;
            -S*) [[ \$4 == */$step ]] && exit 1 ;;
            esac
            exit 0"
        run_case failure
        [ ! -e "$tmp/wine-ran" ] || { echo "Wine ran after the configure of $step failed" >&2; return 1; }
    done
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

# toolchain_steps: the toolchain's build on stand-ins. The archive serves
# stand-in tarballs, Qt's with a configure, and patches apply; every
# configure, build and install logs itself to $tmp/steps and fails where
# $tmp/failing names it. An install makes its folder first, as one that
# fails half-way does. The program's build, past the toolchain, fails.
toolchain_steps() {
    local head
    cp -r "$BATS_TEST_DIRNAME/../../cmake/." "$root/cmake/"
    shim patch 'exit 0'
    : >"$tmp/failing"
    head="tmp=$(printf %q "$tmp")
step() {
    echo \"\$1\" >>\"\$tmp/steps\"
    [ \"\$1\" != \"\$(cat \"\$tmp/failing\")\" ] && return 0
    echo \"\$1: failed on purpose\" >&2
    exit 2
}"
    printf '#!/bin/bash\n%s\n%s\n' "$head" '
        while [ $# -gt 0 ]; do [ "$1" = -prefix ] && echo "$2" >"$tmp/qt-prefix"; shift; done
        step "qt configure"' >"$tmp/configure"
    stand_in_sources
    shim make "$head"'
        case " $* " in
        *" install "*) mkdir -p "$(cat "$tmp/qt-prefix")"; step "qt install" ;;
        *) step "qt make" ;;
        esac'
    shim cmake "$head"'
        case "$*" in *build-windows*) step "program $1"; exit 2 ;; esac
        case "$1" in
        -S)
            for a; do case "$a" in -DCMAKE_INSTALL_PREFIX=*) echo "${a#*=}" >"$tmp/sfml-prefix" ;; esac; done
            step "sfml configure" ;;
        --build) step "sfml build" ;;
        --install) mkdir -p "$(cat "$tmp/sfml-prefix")"; step "sfml install" ;;
        esac'
}

# libraries_built: the libraries whose steps $tmp/steps logs, in order of name.
libraries_built() {
    awk '$1 != "program" { print $1 }' "$tmp/steps" 2>/dev/null | sort -u | paste -sd' '
}

@test "windows.sh: a failed step of the toolchain's build ends it, reported and not marked complete" {
    toolchain_steps
    local sfml qt step dir
    read -r sfml qt < <(
        source "$root/scripts/common.sh"
        source "$root/scripts/wintoolchain.sh"
        echo "$WINDOWS_SFML $WINDOWS_QT"
    )
    for step in "sfml configure" "sfml build" "sfml install" "qt configure" "qt make" "qt install"; do
        rm -rf "$cache" "$tmp/steps"
        echo "$step" >"$tmp/failing"
        run_case failure
        [ "$(tail -n1 "$tmp/steps")" = "$step" ] ||
            { echo "after \"$step\" failed, the steps were:"; cat "$tmp/steps"; return 1; } >&2
        [[ $output == *"$step: failed on purpose"*"The toolchain build failed"* ]]
        dir=$sfml
        [[ $step == qt* ]] && dir=$qt
        [ ! -e "$dir/.complete" ] || { echo "after \"$step\" failed, $dir is marked complete" >&2; return 1; }
    done
}

@test "windows-run.sh: Wine's server, in a session of its own, is gone when the run ends" {
    template_cached
    # As Wine's: the program starts a server for the prefix in a session of
    # its own, with a desktop that holds the display; the server stays 3 s
    # after the program and the desktop have gone.
    local head
    head="tmp=$(printf %q "$tmp") standin=$(printf %q "$STANDIN_WINDOW")"
    shim wine "$head"'
        setsid bash -c '\''echo $$ >"$1"; echo $$ >>"$2"
            xprop -root -spy >/dev/null 2>&1 &
            echo $! >>"$2"
            while kill -0 "$3" 2>/dev/null || kill -0 $! 2>/dev/null; do sleep 0.1; done
            sleep 3'\'' _ "$WINEPREFIX/server.pid" "$tmp/wineserver.pid" "$$" </dev/null >/dev/null 2>&1 3>&- &
        exec "$standin" exit 3'
    shim wineserver '
        [ -s "$WINEPREFIX/server.pid" ] || exit 0
        pid=$(cat "$WINEPREFIX/server.pid")
        running() { local state; state=$(ps -o stat= -p "$pid") && [[ $state != Z* ]]; }
        case "$1" in
        -k) kill -KILL -- "-$pid" 2>/dev/null || true ;;
        -w) while running; do sleep 0.1; done ;;
        esac'
    run in_session "$root/scripts/windows-run.sh" "$root/build-windows/orvalis.exe"
    fails_with 3
    [ -s "$tmp/wineserver.pid" ] || { echo "Wine started no server" >&2; return 1; }
    nothing_left
}

@test "windows.sh: each input of a library's stamp builds that library again, and only that one" {
    toolchain_steps
    run_case failure
    [ "$(libraries_built)" = "qt sfml" ] || { echo "built at first: $(libraries_built)" >&2; return 1; }
    local library input
    while read -r library input; do
        rm -f "$tmp/steps"
        case $input in
        "sfml patch") echo "# changed" >>"$root/cmake/sfml-dinput.patch" ;;
        "qt patch") echo "# changed" >>"$root/cmake/qtbase-no-gpu-probe.patch" ;;
        "toolchain file") echo "# changed" >>"$root/cmake/mingw-w64-x86_64.cmake" ;;
        "sfml recipe") sed -i 's/-DSFML_BUILD_DOC=OFF/& -DORVALIS_CHANGED=ON/' "$root/scripts/wintoolchain.sh" ;;
        "qt recipe") sed -i 's/-nomake examples/& -nomake demos/' "$root/scripts/wintoolchain.sh" ;;
        "compiler links") sed -i 's/for tool in ar ranlib/for tool in ar as ranlib/' "$root/scripts/wintoolchain.sh" ;;
        "sfml tarball" | "qt tarball")
            touch "$tmp/unpacked/$library/$library-0/new-file"
            pack_tarball "$library" "$library-2.orig.tar.xz"
            ;;
        "package version") shim dpkg-query 'echo "install ok installed"; echo "a newer version"' ;;
        esac
        run_case failure
        [ "$(libraries_built)" = "${library//,/ }" ] ||
            { echo "after a change of the $input, built: $(libraries_built)" >&2; return 1; }
    done <<'CASES'
sfml sfml patch
sfml toolchain file
sfml sfml recipe
sfml sfml tarball
qt qt recipe
qt qt patch
qt compiler links
qt qt tarball
qt,sfml package version
CASES
}

@test "windows.sh: a pinned tarball the archive no longer serves, or serves with other bytes, stops the build, saying what to do" {
    toolchain_steps
    local sha256
    sha256=$(sha256sum "$tmp/archive/sfml.orig.tar.xz" | cut -d' ' -f1)
    mv "$tmp/archive/sfml.orig.tar.xz" "$tmp/kept.tar.xz"
    run_case failure
    [[ $output == *"no longer serves sfml.orig.tar.xz"*"SHA-256 $sha256"*"$cache/downloads/"* ]]
    [ ! -e "$tmp/steps" ] || { echo "steps ran without the source:" >&2; cat "$tmp/steps" >&2; return 1; }
    # A copy put where the message says is used.
    cp "$tmp/kept.tar.xz" "$cache/downloads/sfml.orig.tar.xz"
    run_case failure
    [ "$(libraries_built)" = "qt sfml" ] || { echo "built from the copy: $(libraries_built)" >&2; return 1; }
    # Other bytes under the pinned name are never built from.
    rm -rf "$cache" "$tmp/steps"
    mv "$tmp/kept.tar.xz" "$tmp/archive/sfml.orig.tar.xz"
    echo "other bytes" | xz -c >"$tmp/archive/qt.orig.tar.xz"
    run_case failure
    [[ $output == *"other bytes under qt.orig.tar.xz"*"not the pinned"* ]]
    [ "$(libraries_built)" = sfml ] || { echo "built: $(libraries_built)" >&2; return 1; }
}

@test "windows-run.sh: a window icon far longer than what is checked of it" {
    template_cached
    program "$bin/wine" "$STANDIN_WINDOW" exit 0
    local real_xprop
    real_xprop=$(command -v xprop)
    # About 15 MB, written in many pieces: a reader that stops early kills it.
    shim xprop "case \" \$* \" in
        *' _NET_WM_ICON '*) printf '_NET_WM_ICON = '; seq 1 2000000 | paste -sd, ;;
        *) exec $(printf %q "$real_xprop") \"\$@\" ;;
        esac"
    run in_session "$root/scripts/windows-run.sh" "$root/build-windows/orvalis.exe"
    fails_with 0
    nothing_left
}

@test "windows_wine_prefix: a run's prefix is the running user's, whoever made the template" {
    [ "$(id -u)" -eq 0 ] || skip "making the template another user's takes root"
    template_cached
    echo "[Software]" >"$cache/wine-template/user.reg"
    chown -R 1000:1000 "$cache/wine-template"
    (
        source "$root/scripts/common.sh"
        source "$root/scripts/wintoolchain.sh"
        windows_wine_prefix "$tmp/prefix"
    )
    local owners
    owners=$(find "$tmp/prefix" ! -type l -printf '%u\n' | sort -u)
    [ "$owners" = root ] || { echo "the prefix's files belong to: $owners" >&2; return 1; }
}
