#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# zip.sh BUILD ROOT VERSION: makes the release archive of the Windows build BUILD with
# CPack, in a folder of its own, and checks what it holds: the executable,
# with its resources and imports intact after stripping, and the licences.
set -euo pipefail
build=$1
root=$2
version=$3 # four parts; the archive's name has three
name=orvalis-${version%.*}-win64
work=$(mktemp -d --tmpdir orvalis-zip.XXXXXX)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; exit 1; }
archive=$work/$name.zip
[ -f "$archive" ] || { echo "FAIL: no $name.zip; CPack made: $(ls "$work")" >&2; exit 1; }

listing=$(unzip -Z1 "$archive" | sort | paste -sd ' ')
expected="$name/LICENSE-APACHE $name/LICENSE-MIT $name/orvalis.exe"
[ "$listing" = "$expected" ] || { echo "FAIL: the archive holds $listing" >&2; exit 1; }

unzip -q "$archive" -d "$work/unpacked"
dir=$work/unpacked/$name
for licence in LICENSE-MIT LICENSE-APACHE; do
    cmp "$root/$licence" "$dir/$licence"
done
/usr/bin/python3 "$root/tests/windows/check_resources.py" --ico "$root/app/ResFiles/joystick.ico" \
    --exe "$dir/orvalis.exe" "$version" --imports "$dir/orvalis.exe"
