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

# appstreamcli before 1.0 does not know <developer>, which 1.0 wants in place
# of the deprecated <developer_name>. There the one finding that names it is
# excused and any other fails, as --strict would. Its YAML report has one
# entry per finding, where the text one wraps long hints over lines.
appstream_version=$(appstreamcli --version | sed -n 's/^AppStream version: *//p')
appstream_old=false
if [ -n "$appstream_version" ] \
    && [ "$(printf '%s\n' "$appstream_version" 1.0 | sort -V | sed -n 1p)" != 1.0 ]; then
    appstream_old=true
fi
validate_metainfo() {
    if ! $appstream_old; then
        appstreamcli validate --no-net --strict "$1"
        return
    fi
    local report findings
    # Its exit status under --strict ignores infos in this format.
    report=$(appstreamcli validate --no-net --strict --format=yaml "$1" 2>&1) || true
    findings=$(awk '/^- tag: / { if (n++) print tag, hint; tag = $3; hint = "" }
        n && /^  hint: / { hint = substr($0, 9) }
        END { if (n) print tag, hint }' <<<"$report")
    # A report cut short has no verdict.
    if [ "$findings" = "unknown-tag developer" ] && grep -q '^Passed: ' <<<"$report"; then
        return 0
    fi
    printf '%s\n' "$report"
    return 1
}
validate_metainfo "$metainfo" || fail "appstreamcli rejects $metainfo"

# The excuse above must not hide a real fault; each case breaks one thing.
faults=(
    'no summary'                     '/<summary>/d'
    'a release date that is no date' 's/date="[^"]*"/date="2024-13-45"/'
    'a tag of its own'               's:<provides>:<colour>red</colour>&:'
)
# AppStream 1.0 wants every <developer> to carry an id; an older one knows no
# <developer> at all, and its one excused finding would hide the fault.
if $appstream_old; then
    echo "skipped: a <developer> without its id, which AppStream $appstream_version cannot tell"
else
    faults+=('a developer without its id' 's/<developer id="[^"]*">/<developer>/')
fi
broken=$stage/broken/$(basename "$metainfo")
mkdir -p "$(dirname "$broken")"
for ((i = 0; i < ${#faults[@]}; i += 2)); do
    sed "${faults[i + 1]}" "$metainfo" >"$broken"
    if cmp -s "$metainfo" "$broken"; then
        fail "the case '${faults[i]}' left $metainfo as it was"
    elif validate_metainfo "$broken" >/dev/null 2>&1; then
        fail "appstreamcli accepts metainfo with ${faults[i]}"
    fi
done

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
