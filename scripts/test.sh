#!/usr/bin/env bash
# Builds Orvalis and runs every test, then all of it again built with
# AddressSanitizer and UndefinedBehaviorSanitizer (LeakSanitizer on).
set -euo pipefail
source "$(dirname "$0")/common.sh"

ensure_packages run test
build "$ORVALIS_ROOT/build"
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
