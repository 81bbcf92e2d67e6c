#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# spaced-checkout.sh SOURCE_DIR: copies the project's files into a folder
# whose names have blanks, as "~/My Projects/orvalis" would, and runs there the
# run command without a display, the Windows cross build where its toolchain
# is cached, then what the test command's sanitizer run does, cut down to the
# program, the virtual controller and one offscreen test: the scripts' build,
# then that test and two end-to-end tests in the sanitizers' settings. So
# CMake, the scripts, the preloaded controller and the sanitizers' options
# (the suppression file's path) all meet the blanks.
set -euo pipefail
source_dir=$1

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d --tmpdir orvalis-spaced.XXXXXX)
trap 'rm -rf "$work"' EXIT
copy="$work/My Projects/orvalis checkout"
mkdir -p "$copy"
# The files a clone would have, edits not yet committed included; from an
# unpacked archive, everything but what the builds made.
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do
            if [ -e "$file" ]; then printf '%s\0' "$file"; fi
        done | xargs -0 cp --parents -t "$copy")
else
    (cd "$source_dir" && find . -mindepth 1 -maxdepth 1 ! -name 'build*' ! -name .git -print0 |
        xargs -0 cp -r -t "$copy")
fi

source "$copy/scripts/common.sh"
[ "$ORVALIS_ROOT" = "$copy" ] || fail "the scripts place the project at '$ORVALIS_ROOT'"
env -u DISPLAY "$copy/scripts/run.sh" >"$work/run.log" 2>&1 ||
    { cat "$work/run.log"; fail "the run command failed"; }
# The Windows program too, where the cross toolchain is cached.
source "$copy/scripts/wintoolchain.sh"
if windows_toolchain_ready; then
    windows_build_program >"$work/windows.log" 2>&1 ||
        { cat "$work/windows.log"; fail "the Windows build failed"; }
fi
build "$copy/build-asan" "${SANITIZER_BUILD_OPTIONS[@]}" -- --target orvalis virtualpad tst_mainwindowform \
    >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the build failed"; }
sanitized ctest --test-dir "$copy/build-asan" --output-on-failure --no-tests=error \
    --tests-regex '^(tst_mainwindowform|e2e_window|e2e_controller_axes)$'
