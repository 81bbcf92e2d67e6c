#!/usr/bin/env bash
# Builds Orvalis and runs every test, then all of it again built with
# AddressSanitizer and UndefinedBehaviorSanitizer (LeakSanitizer on).
set -euo pipefail
source "$(dirname "$0")/common.sh"

ensure_packages run test
build "$ORVALIS_ROOT/build" "${MAIN_BUILD_OPTIONS[@]}"
ctest --test-dir "$ORVALIS_ROOT/build" --output-on-failure --parallel "$(nproc)" --no-tests=error

# Valgrind cannot run an instrumented program.
build "$ORVALIS_ROOT/build-asan" "${SANITIZER_BUILD_OPTIONS[@]}"
sanitized ctest --test-dir "$ORVALIS_ROOT/build-asan" --output-on-failure --parallel "$(nproc)" \
    --no-tests=error --label-exclude valgrind
