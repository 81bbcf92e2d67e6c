#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# Installs the build into a temporary prefix and checks what a desktop picks
# up from there: the entry, the metainfo, and the icons they name.
# usage: staged.sh BUILD_DIR
set -euo pipefail
build=$1
app_id=org.example.orvalis

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage" >/dev/null

status=0
fail() { echo "FAIL: $*" >&2; status=1; }

share=$stage/share
desktop=$share/applications/$app_id.desktop
metainfo=$share/metainfo/$app_id.metainfo.xml

# desktop-file-validate exits 0 on warnings; only hints are acceptable.
if ! report=$(desktop-file-validate "$desktop" 2>&1); then
    fail "desktop-file-validate: $report"
elif grep -E ': (warning|error):' <<<"$report"; then
    fail "desktop-file-validate warns about $desktop"
fi
appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli rejects $metainfo"

# The files must agree with each other, not only be valid on their own.
key() { sed -n "s/^$1=//p" "$desktop"; }
program=$(key Exec | awk '{ print $1 }')
[ -x "$stage/bin/$program" ] || fail "Exec=$program is not an installed program"
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
[ "$launchable" = "$(basename "$desktop")" ] \
    || fail "metainfo launches '$launchable', the entry is $(basename "$desktop")"

# Test equipment (the virtual controller) is never installed, nor packaged:
# the package takes these same install rules.
equipment=$(find "$stage" -name '*virtualpad*')
[ -z "$equipment" ] || fail "test equipment installed: $equipment"

icon=$(key Icon)
for size in 16 32 48 128 256; do
    png=$share/icons/hicolor/${size}x${size}/apps/$icon.png
    if [ ! -f "$png" ]; then
        fail "no ${size}x${size} icon named $icon"
        continue
    fi
    got=$(identify -format '%m %wx%h' "$png" 2>&1) || true
    [ "$got" = "PNG ${size}x${size}" ] || fail "$png is '$got', not a ${size}x${size} PNG"
done

exit "$status"
