#!/usr/bin/env bash
# Builds Orvalis and runs every test, then all of it again built with
# AddressSanitizer and UndefinedBehaviorSanitizer (LeakSanitizer on), then
# against Qt 6 where Qt 6 can be installed.
set -euo pipefail
source "$(dirname "$0")/common.sh"

ensure_packages run test
# The emulated machine's, where they can be installed (its checks run below).
guest_ready=
if ensure_packages guest; then
    guest_ready=1
else
    echo "Guest checks skipped: QEMU and busybox could not be installed (group guest of scripts/packages.txt)"
fi
# The Windows checks read a real orvalis.exe. Building it from a cached
# toolchain takes seconds; the toolchain itself is too slow to build here
# (./scripts/windows.sh does). ORVALIS_REQUIRE_WINDOWS (CI sets it) makes
# their absence a failure: no toolchain, or no emulated machine to run the
# Windows program on a real kernel's game pad.
source "$ORVALIS_ROOT/scripts/wintoolchain.sh"
windows_build=
if windows_toolchain_ready || windows_toolchain_from_store; then
    ensure_packages windows
    windows_build_program
    windows_build=$WINDOWS_BUILD
elif [ -n "${ORVALIS_REQUIRE_WINDOWS:-}" ]; then
    echo "The Windows checks cannot run: no Windows toolchain is cached (./scripts/windows.sh builds it)" >&2
    exit 1
else
    echo "Windows checks skipped: no cached Windows toolchain (./scripts/windows.sh builds it)"
fi
if [ -z "$guest_ready" ] && [ -n "${ORVALIS_REQUIRE_WINDOWS:-}" ]; then
    echo "The Windows checks cannot run: the emulated machine for guest_wine cannot be installed" >&2
    exit 1
fi
build "$ORVALIS_ROOT/build" "${MAIN_BUILD_OPTIONS[@]}" -DORVALIS_WINDOWS_BUILD="$windows_build"
# The "guest" tests run in the emulated machine below, not here.
ctest --test-dir "$ORVALIS_ROOT/build" --output-on-failure --parallel "$(nproc)" --no-tests=error \
    --label-exclude '^guest$'

# The programs on a game pad that an emulated machine's own kernel makes:
# the Linux program, and the Windows one under Wine where it was built above.
if [ -n "$guest_ready" ]; then
    "$ORVALIS_ROOT/tests/guest/guest.sh" --build "$ORVALIS_ROOT/build"
fi

# Valgrind cannot run an instrumented program.
build "$ORVALIS_ROOT/build-asan" "${SANITIZER_BUILD_OPTIONS[@]}"
sanitized ctest --test-dir "$ORVALIS_ROOT/build-asan" --output-on-failure --parallel "$(nproc)" \
    --no-tests=error --label-exclude '^(valgrind|guest)$'

# The program and its tests against Qt 6. The tests of the scripts, the run
# from a spaced checkout, and shellcheck's and clang-format's look at the
# sources do not change with Qt, and ran above; clazy reads what Qt 6 compiles.
if ensure_packages qt6; then
    build "$ORVALIS_ROOT/build-qt6" "${QT6_BUILD_OPTIONS[@]}"
    ctest --test-dir "$ORVALIS_ROOT/build-qt6" --output-on-failure --parallel "$(nproc)" \
        --no-tests=error --label-exclude '^(guest|scripts)$' \
        --exclude-regex '^(spaced_checkout|lint_shellcheck|lint_format)$'
    if [ -n "$guest_ready" ]; then
        "$ORVALIS_ROOT/tests/guest/guest.sh" --build "$ORVALIS_ROOT/build-qt6"
    fi
else
    echo "Qt 6 run skipped: its packages could not be installed (group qt6 of scripts/packages.txt)"
fi
