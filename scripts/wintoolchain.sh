# Sourced: the cross toolchain for the Windows program (a static Qt and a
# static SFML built with MinGW-w64 from Debian's own source packages), kept in
# a cache outside the work tree, and the cross build of orvalis.exe.
# shellcheck shell=bash

WINDOWS_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/orvalis
WINDOWS_QT=$WINDOWS_CACHE/qt5-mingw
WINDOWS_SFML=$WINDOWS_CACHE/sfml-mingw
WINDOWS_BUILD=$ORVALIS_ROOT/build-windows
# Wine's own settings for the runs: a private prefix, no console chatter, and
# no offer to install Mono or Gecko, which would open a dialog and wait.
export WINEPREFIX=$WINDOWS_CACHE/wine
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# The versions Debian 12 ships; a different one would make a different toolchain.
WINDOWS_QT_SOURCE=qtbase-opensource-src
WINDOWS_SFML_SOURCE=libsfml

# windows_toolchain_ready: true when both libraries are in the cache. Each is
# marked complete only after its install finished.
windows_toolchain_ready() {
    [ -f "$WINDOWS_QT/.complete" ] && [ -f "$WINDOWS_SFML/.complete" ]
}

# The apt-get of a private directory whose only sources are the machine's own
# Debian entries turned into source entries; the system's apt stays untouched.
windows_apt() {
    local dir=$WINDOWS_CACHE/apt
    if [ ! -d "$dir/sources.list.d" ]; then
        mkdir -p "$dir/sources.list.d" "$dir/lists/partial" "$dir/archives/partial"
        touch "$dir/sources.list"
        # Debian 12 keeps its entry in debian.sources; older installs in sources.list.
        if [ -f /etc/apt/sources.list.d/debian.sources ]; then
            sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
                >"$dir/sources.list.d/debian.sources"
        elif grep -q '^deb ' /etc/apt/sources.list 2>/dev/null; then
            sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$dir/sources.list"
        else
            rm -rf "$dir/sources.list.d"
            echo "No Debian entry in /etc/apt to take the source packages from" >&2
            return 1
        fi
    fi
    local sandbox=()
    # apt's download user cannot write into root's home.
    [ "$(id -u)" -eq 0 ] && sandbox=(-o APT::Sandbox::User=root)
    apt-get -o Dir::Etc::SourceList="$dir/sources.list" \
        -o Dir::Etc::SourceParts="$dir/sources.list.d" \
        -o Dir::State::Lists="$dir/lists" \
        -o Dir::Cache="$dir" -o Dir::Cache::Archives="$dir/archives" \
        "${sandbox[@]}" "$@"
}

# windows_source PACKAGE: unpacks Debian's source package once and prints its folder.
windows_source() {
    local src=$WINDOWS_CACHE/src dir
    dir=$(find "$src" -mindepth 1 -maxdepth 1 -type d -name "${1%-opensource-src}*" 2>/dev/null | head -n1)
    if [ -z "$dir" ]; then
        mkdir -p "$src"
        windows_apt update -qq >&2
        (cd "$src" && windows_apt source -qq "$1" >&2)
        dir=$(find "$src" -mindepth 1 -maxdepth 1 -type d -name "${1%-opensource-src}*" | head -n1)
    fi
    [ -n "$dir" ] || { echo "apt-get source $1 gave no folder" >&2; return 1; }
    echo "$dir"
}

# MinGW's posix thread model, under the plain names Qt's mkspec asks for, so
# the machine's compiler alternatives stay as they are.
windows_compiler_links() {
    local bin=$WINDOWS_CACHE/mingw-posix/bin tool
    mkdir -p "$bin"
    for tool in gcc g++; do
        ln -sf "/usr/bin/x86_64-w64-mingw32-$tool-posix" "$bin/x86_64-w64-mingw32-$tool"
    done
    for tool in ar ranlib nm strip objcopy windres; do
        ln -sf "/usr/bin/x86_64-w64-mingw32-$tool" "$bin/x86_64-w64-mingw32-$tool"
    done
    echo "$bin/x86_64-w64-mingw32-"
}

# The toolchain's builds return at the first step that fails: windows.sh
# tests their result, and bash ignores set -e in a function whose result is
# tested. Only a finished install is marked complete.
windows_build_qt() {
    [ -f "$WINDOWS_QT/.complete" ] && return 0
    local src prefix build
    src=$(windows_source "$WINDOWS_QT_SOURCE") || return
    prefix=$(windows_compiler_links) || return
    build=$WINDOWS_CACHE/build/qt5
    rm -rf "$build" "$WINDOWS_QT"
    mkdir -p "$build" || return
    # Only what the program uses: Core, Gui and Widgets with the Windows
    # platform and style plug-ins. Debian's tarball has no Wintab header and no
    # SQLite, so tablet events and SQL are off.
    # configure makes qmake first, serially unless MAKEFLAGS says otherwise.
    (cd "$build" && MAKEFLAGS=-j"$(nproc)" "$src/configure" -prefix "$WINDOWS_QT" \
        -xplatform win32-g++ -device-option CROSS_COMPILE="$prefix" \
        -release -static -opensource -confirm-license \
        -nomake examples -nomake tests -silent \
        -no-opengl -no-dbus -no-icu -no-fontconfig -no-freetype \
        -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-harfbuzz \
        -no-feature-sql -no-feature-network -no-feature-testlib \
        -no-feature-concurrent -no-feature-printer -no-feature-tabletevent \
        -no-feature-vulkan -no-sql-sqlite -no-direct2d) || return
    make -C "$build" -j"$(nproc)" || return
    make -C "$build" install || return
    touch "$WINDOWS_QT/.complete"
}

windows_build_sfml() {
    [ -f "$WINDOWS_SFML/.complete" ] && return 0
    local src build
    src=$(windows_source "$WINDOWS_SFML_SOURCE") || return
    build=$WINDOWS_CACHE/build/sfml
    rm -rf "$build" "$WINDOWS_SFML"
    # Debian's tarball has no prebuilt dependencies; window and system need
    # only Windows' own libraries, hence SFML_USE_SYSTEM_DEPS.
    cmake -S "$src" -B "$build" \
        -DCMAKE_TOOLCHAIN_FILE="$ORVALIS_ROOT/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$WINDOWS_SFML" \
        -DBUILD_SHARED_LIBS=OFF -DSFML_USE_SYSTEM_DEPS=ON \
        -DSFML_BUILD_GRAPHICS=OFF -DSFML_BUILD_AUDIO=OFF -DSFML_BUILD_NETWORK=OFF \
        -DSFML_BUILD_DOC=OFF -DSFML_BUILD_EXAMPLES=OFF || return
    cmake --build "$build" --parallel "$(nproc)" || return
    cmake --install "$build" || return
    touch "$WINDOWS_SFML/.complete"
}

# windows_build_toolchain: builds whatever of the toolchain is not cached yet.
windows_build_toolchain() {
    windows_build_sfml && windows_build_qt
}

# windows_build_program: configures and builds build-windows/orvalis.exe; a
# failed configure stops it, whether or not the caller tests the result.
windows_build_program() {
    cmake -S "$ORVALIS_ROOT" -B "$WINDOWS_BUILD" \
        -DCMAKE_TOOLCHAIN_FILE="$ORVALIS_ROOT/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_FIND_ROOT_PATH="$WINDOWS_QT;$WINDOWS_SFML" \
        -DSFML_STATIC_LIBRARIES=TRUE >/dev/null &&
        cmake --build "$WINDOWS_BUILD" --parallel "$(nproc)"
}
