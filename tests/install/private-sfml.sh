#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# private-sfml.sh SOURCE_DIR SFML_DIR SFML_LIBRARY SFML_INCLUDE QT_MAJOR:
# builds Orvalis against a copy of SFML in a private folder, as a user's own
# SFML build would be, installs it into a staging prefix and starts the
# installed program in a private X server: it must load both SFML libraries
# from that folder.
# SFML_DIR is the SFML CMake package's folder, SFML_LIBRARY libsfml-window,
# SFML_INCLUDE the folder that holds SFML's headers, QT_MAJOR the Qt major
# version of the build under test.
set -euo pipefail
source_dir=$1
sfml_dir=$(realpath "$2")
lib_dir=$(dirname "$(realpath "$3")")
include_dir=${4%%;*} # a CMake list, one folder per target
qt_major=$5
source "$source_dir/scripts/xsession.sh"

work=$(mktemp -d --tmpdir orvalis-private-sfml.XXXXXX)
pid=
xsession_tidy_on_exit "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The package names its libraries and headers relative to its own folder, so
# a copy of it and of the libraries in the same layout is a private SFML.
private="$work/my libraries"
mkdir -p "$private$sfml_dir" "$private$lib_dir" "$private$include_dir"
cp -a "$sfml_dir/." "$private$sfml_dir"
cp -a "$lib_dir"/libsfml-*.so* "$private$lib_dir"
ln -s "$include_dir/SFML" "$private$include_dir/SFML"

build=$work/build
stage=$work/stage
{
    cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DORVALIS_BUILD_TESTS=OFF -DQT_MAJOR_VERSION="$qt_major" -DSFML_DIR="$private$sfml_dir" &&
        cmake --build "$build" --parallel "$(nproc)" &&
        cmake --install "$build" --prefix "$stage"
} >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the build or install failed"; }
installed=$stage/bin/orvalis

search_path=$(readelf -d "$installed" | sed -n 's/.*(R\(UN\)\{0,1\}PATH) *Library r[a-z]*path: \[\(.*\)\]$/\2/p')
[ "$search_path" = "$private$lib_dir" ] ||
    fail "the installed program's search path is '$search_path', not '$private$lib_dir'"

xsession_start
export XDG_RUNTIME_DIR="$work"
"$installed" >"$work/program.log" 2>&1 &
pid=$!
wid=$(window_of "$pid" 60) || { cat "$work/program.log"; fail "the installed program showed no window"; }
for lib in libsfml-window libsfml-system; do
    grep -qF "$private$lib_dir/$lib.so" "/proc/$pid/maps" ||
        fail "$lib is not the private one: $(grep -m1 -F "$lib" "/proc/$pid/maps")"
done
close_window "$wid"
wait_exit "$pid" 20 || fail "the program still runs 20 s after its window was closed"
pid=
[ "$EXIT_STATUS" -eq 0 ] || fail "the installed program exited with code $EXIT_STATUS"
echo "installed program started with SFML from $private$lib_dir"
