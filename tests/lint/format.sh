#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# format.sh SOURCE: the C++ sources of the checkout SOURCE against its
# .clang-format. Any line that clang-format would change fails, and is shown.
set -euo pipefail
shopt -s globstar nullglob
cd "$1"
files=({app,input,ui,tools,tests,benchmarks}/**/*.{cpp,h})
clang-format --dry-run -Werror "${files[@]}"
echo "clang-format $(clang-format --version | grep -o '[0-9][0-9.]*' | head -n 1): ${#files[@]} files as .clang-format has them"
