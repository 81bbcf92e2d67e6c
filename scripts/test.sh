#!/usr/bin/env bash
# Builds Orvalis and runs every test, then all of it again built with
# AddressSanitizer and UndefinedBehaviorSanitizer (LeakSanitizer on).
set -euo pipefail
source "$(dirname "$0")/common.sh"

ensure_packages run test
# The Windows checks read a real orvalis.exe. Building it from a cached
# toolchain takes seconds; the toolchain itself is too slow to build here.
source "$ORVALIS_ROOT/scripts/wintoolchain.sh"
windows_build=
if windows_toolchain_ready; then
    ensure_packages windows
    windows_build_program
    windows_build=$WINDOWS_BUILD
else
    echo "Windows checks skipped: no cached Windows toolchain (./scripts/windows.sh builds it)"
fi
build "$ORVALIS_ROOT/build" -DORVALIS_WINDOWS_BUILD="$windows_build"
ctest --test-dir "$ORVALIS_ROOT/build" --output-on-failure --parallel "$(nproc)"

# Valgrind cannot run an instrumented program. Under X, Qt would load Mesa's
# GL driver, which the window never uses: the driver leaks, and is unloaded
# before LeakSanitizer reports, so no suppression could name it.
build "$ORVALIS_ROOT/build-asan" -DORVALIS_SANITIZE=ON
QT_XCB_GL_INTEGRATION=none \
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:print_stacktrace=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
LSAN_OPTIONS="suppressions=$ORVALIS_ROOT/tests/lsan.supp:print_suppressions=0" \
    ctest --test-dir "$ORVALIS_ROOT/build-asan" --output-on-failure --parallel "$(nproc)" \
        --label-exclude valgrind
