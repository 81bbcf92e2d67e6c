#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# preloaded.sh PRELOAD COMMAND...: runs COMMAND with the libraries of the
# colon-separated list PRELOAD (the virtual controller, after the sanitizer's
# runtime in an instrumented build) in LD_PRELOAD, and exits with its code.
set -euo pipefail
work=$(mktemp -d --tmpdir orvalis-preloaded.XXXXXX)
trap 'rm -rf "$work"' EXIT
# By links: ld.so splits LD_PRELOAD at spaces too, and the build folder may
# have some. Each link keeps its library's name, by which the sanitizer's
# runtime knows itself.
IFS=: read -ra libraries <<<"$1"
shift
links=
for i in "${!libraries[@]}"; do
    mkdir "$work/$i"
    ln -s "${libraries[$i]}" "$work/$i/"
    links+=${links:+:}$work/$i/$(basename "${libraries[$i]}")
done
status=0
LD_PRELOAD=$links "$@" || status=$?
exit "$status"
