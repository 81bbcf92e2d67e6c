#!/usr/bin/env bats
# SPDX-License-Identifier: MIT OR Apache-2.0
# scripts/test.sh with cmake and ctest as shims that pass, no Windows
# toolchain cached, and guest.sh a stand-in that ends as the case says: the
# test command must pass only when every part of it does.

# Sourced, as bats's load would, in a way shellcheck follows too.
# shellcheck source=tests/scripts/failures.bash
source "$BATS_TEST_DIRNAME/failures.bash"

setup() {
    setup_scripts
    export XDG_CACHE_HOME=$tmp/cache
    shim ctest "exit 0"
    # The emulated machine's part, which reports how it was called.
    mkdir -p "$root/tests/guest"
    printf '#!/bin/bash\necho "$*" >>"%s"\nexit "$(cat "%s")"\n' "$tmp/guest.calls" "$tmp/guest.status" \
        >"$root/tests/guest/guest.sh"
    chmod +x "$root/tests/guest/guest.sh"
}

@test "test.sh: the guest tests' result decides, with the rest passing" {
    local guest expected calls
    for guest in 0 5; do
        expected=$guest
        [ "$guest" -eq 0 ] || expected=failure
        echo "$guest" >"$tmp/guest.status"
        rm -f "$tmp/guest.calls"
        run in_session "$root/scripts/test.sh"
        fails_with "$expected"
        nothing_left
        # On build/, then on build-qt6/ unless the first failed.
        calls="--build $root/build"
        [ "$guest" -eq 0 ] && calls+=$'\n'"--build $root/build-qt6"
        [ "$(cat "$tmp/guest.calls")" = "$calls" ] ||
            { echo "guest.sh was run as: $(cat "$tmp/guest.calls")" >&2; return 1; }
    done
}

@test "test.sh: a failing Qt 6 suite fails the command, and its guest run is not started" {
    echo 0 >"$tmp/guest.status"
    shim ctest 'case "$*" in *build-qt6*) exit 8 ;; esac; exit 0'
    run in_session "$root/scripts/test.sh"
    fails_with failure
    nothing_left
    [ "$(cat "$tmp/guest.calls")" = "--build $root/build" ] ||
        { echo "guest.sh was run as: $(cat "$tmp/guest.calls")" >&2; return 1; }
}

@test "test.sh: a failed configure stops the command before that build's tests, whichever build it is" {
    echo 0 >"$tmp/guest.status"
    shim ctest "echo \"\$*\" >>\"$tmp/ctest.calls\"; exit 0"
    local dir
    for dir in build build-asan build-qt6; do
        rm -f "$tmp/ctest.calls"
        # The configure of DIR fails; building it would pass.
        shim cmake "[ \"\$1\" = -S ] && [ \"\$4\" = \"$root/$dir\" ] && exit 1; exit 0"
        run in_session "$root/scripts/test.sh"
        fails_with failure
        nothing_left
        ! grep -q -- "--test-dir $root/$dir " "$tmp/ctest.calls" 2>/dev/null ||
            { echo "the tests of $dir ran after its configure failed" >&2; return 1; }
    done
}

@test "test.sh: where the Windows checks are required, a missing toolchain or emulated machine fails it" {
    echo 0 >"$tmp/guest.status"
    ORVALIS_REQUIRE_WINDOWS=1 run in_session "$root/scripts/test.sh"
    fails_with failure
    [[ $output == *"The Windows checks cannot run: no Windows toolchain"* ]]
    [ ! -e "$tmp/guest.calls" ]
}
