#!/usr/bin/env bash
# Builds the Windows program on Linux: a self-contained build-windows/orvalis.exe
# (static Qt, static SFML, MinGW's runtime linked in), then runs it under Wine
# and prints its exit code. The first run builds the toolchain into
# ${XDG_CACHE_HOME:-~/.cache}/orvalis (or takes it from ORVALIS_TOOLCHAIN_STORE,
# CI's); later runs reuse it.
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$ORVALIS_ROOT/scripts/wintoolchain.sh"

ensure_packages windows
if ! windows_toolchain_ready && ! windows_toolchain_from_store; then
    echo "Building the static Qt and SFML for Windows into $WINDOWS_CACHE (once)"
    log=$WINDOWS_CACHE/toolchain.log
    mkdir -p "$WINDOWS_CACHE"
    started=$SECONDS
    if ! windows_build_toolchain >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "The toolchain build failed; the whole log is $log" >&2
        exit 1
    fi
    echo "Toolchain built in $((SECONDS - started)) s"
fi
windows_build_program
echo "Built $WINDOWS_BUILD/orvalis.exe"
exec "$ORVALIS_ROOT/scripts/windows-run.sh" "$WINDOWS_BUILD/orvalis.exe" \
    "$WINDOWS_BUILD/screenshot.png"
