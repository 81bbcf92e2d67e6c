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
    shim ctest 'exit 0'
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
