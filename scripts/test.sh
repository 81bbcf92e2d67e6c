#!/usr/bin/env bash
# Builds Orvalis and runs every test.
set -euo pipefail
source "$(dirname "$0")/common.sh"

ensure_packages run test
build "$ORVALIS_ROOT/build"
ctest --test-dir "$ORVALIS_ROOT/build" --output-on-failure --parallel "$(nproc)"
