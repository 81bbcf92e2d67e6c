#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# Builds the Debian package with CPack, checks its dependencies against what
# dpkg-shlibdeps finds in the built program, then unpacks it and runs the
# packaged program in a private X server until the window manager closes it.
# usage: package.sh BUILD_DIR PROGRAM SOURCE_DIR
set -euo pipefail
build=$1
program=$2
source_dir=$3

# shellcheck source=../../scripts/xsession.sh
source "$source_dir/scripts/xsession.sh"
work=$(mktemp -d)
pid=
xsession_tidy_on_exit "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack did not build the package"; }
debs=("$work"/out/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "expected one .deb, got: ${debs[*]}"
fi
deb=${debs[0]}

# dpkg-shlibdeps wants a debian/control to exist; an empty one will do.
mkdir -p "$work/shlibdeps/debian"
: >"$work/shlibdeps/debian/control"
expected=$(cd "$work/shlibdeps" && dpkg-shlibdeps -O "$program" 2>/dev/null \
    | sed -n 's/^shlibs:Depends=//p')
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"

root=$work/root
dpkg-deb -x "$deb" "$root"
packaged=$root/usr/bin/orvalis
[ -x "$packaged" ] || fail "the package has no /usr/bin/orvalis"

# The packages that own a file. On a merged-/usr system dpkg knows it under
# the folder its package ships it in, /lib or /usr/lib, and the dynamic
# linker may name either.
owners_of() {
    local path real c line
    real=$(readlink -f "$1")
    for path in "$1" "$real"; do
        for c in "$path" "${path#/usr}" "/usr$path"; do
            [ -e "$c" ] || continue
            while IFS= read -r line; do
                case $line in
                    'diversion by '*) ;;
                    *": $c") line=${line%": $c"}; tr -d ' ' <<<"${line//,/$'\n'}" ;;
                esac
            done < <(dpkg -S "$c" 2>/dev/null)
        done
    done | sed 's/:.*//' | sort -u
}

# Each library the program needs, where the dynamic linker finds it, must
# come from a package that Depends names.
names=$(tr ',|' '\n' <<<"$depends" | awk '{ sub(/:.*/, "", $1); print $1 }')
needed=$(readelf -d "$packaged" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
[ -n "$needed" ] || fail "the packaged program needs no shared library"
resolved=$(ldd "$packaged") || fail "ldd cannot read the packaged program"
for lib in $needed; do
    path=$(awk -v lib="$lib" '$1 == lib && $2 == "=>" { print $3 }' <<<"$resolved")
    [[ $path == /* ]] || fail "the dynamic linker does not find $lib"
    owners=$(owners_of "$path")
    [ -n "$owners" ] || fail "no package owns $path, which has $lib"
    grep -qxF -f <(printf '%s\n' "$owners") <<<"$names" \
        || fail "Depends names no package of $lib; $path is in: $(paste -sd ' ' <<<"$owners")"
done

[ -n "$expected" ] || fail "dpkg-shlibdeps found nothing in $program"
[ "$depends" = "$expected" ] || fail "dpkg-shlibdeps says: $expected"

# Built against the system's libraries it needs no search path (lintian
# would flag one).
if search_path=$(readelf -d "$packaged" | grep -E '\((RPATH|RUNPATH)\)'); then
    fail "the packaged program has a search path: $search_path"
fi
desktop=$root/usr/share/applications/org.example.orvalis.desktop
[ -f "$desktop" ] || fail "the package has no desktop entry under /usr/share"

xsession_start
"$packaged" &
pid=$!
wid=$(window_of "$pid") || fail "the packaged program showed no window"

# Docks match the window to its launcher by this class.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
grep -qF ", \"$wm_class\"" <<<"$(xprop -id "$wid" WM_CLASS)" \
    || fail "window class $(xprop -id "$wid" WM_CLASS) does not match StartupWMClass=$wm_class"

close_window "$wid"
wait_exit "$pid" 20 || fail "the program still runs 20 s after its window was closed"
pid=
[ "$EXIT_STATUS" -eq 0 ] || fail "the packaged program exited with code $EXIT_STATUS"
