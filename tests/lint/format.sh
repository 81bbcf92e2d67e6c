#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# format.sh SOURCE: the C++ sources of the checkout SOURCE against its
# .clang-format. Any line that clang-format would change fails, and is shown.
set -euo pipefail
shopt -s globstar nullglob
cd "$1"
files=()
for file in {app,input,ui,tools,tests,benchmarks}/**/*.{cpp,h}; do
    case $file in
    # Not yet in this style; each holds a few spots that clang-format would
    # wrap or join.
    ui/backdrop.cpp | ui/celldelegate.cpp) ;;
    *) files+=("$file") ;;
    esac
done
clang-format --dry-run -Werror "${files[@]}"
echo "clang-format $(clang-format --version | grep -o '[0-9][0-9.]*' | head -n 1): ${#files[@]} files as .clang-format has them"
