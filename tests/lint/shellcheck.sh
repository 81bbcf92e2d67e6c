#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# Usage: shellcheck.sh SOURCE
# Every shell script of the checkout SOURCE, the bats files and their helper
# among them, through shellcheck at warning level. Any finding fails.
set -euo pipefail
shopt -s globstar nullglob
cd "$1"
scripts=(scripts/*.sh benchmarks/*.sh tests/**/*.sh tests/scripts/*.bash tests/scripts/*.bats .ci/run)
shellcheck --external-sources --severity=warning "${scripts[@]}"
# The guest's first process runs under busybox's ash, which shellcheck reads as dash.
shellcheck --severity=warning --shell=dash tests/guest/init
echo "shellcheck: ${#scripts[@]} scripts and tests/guest/init, no findings"
