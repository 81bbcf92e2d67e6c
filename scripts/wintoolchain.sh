# Sourced: the cross toolchain for the Windows program (a static Qt and a
# static SFML built with MinGW-w64 from Debian's own source packages), kept in
# a cache outside the work tree, and the cross build of orvalis.exe.
# shellcheck shell=bash

WINDOWS_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/orvalis
WINDOWS_QT=$WINDOWS_CACHE/qt5-mingw
WINDOWS_SFML=$WINDOWS_CACHE/sfml-mingw
WINDOWS_BUILD=$ORVALIS_ROOT/build-windows
# Wine's own settings for the runs: no console chatter, and no offer to
# install Mono or Gecko, which would open a dialog and wait. Each run has a
# private prefix (windows_wine_prefix) made from a template in the cache.
WINDOWS_WINE_TEMPLATE=$WINDOWS_CACHE/wine-template
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Debian's Wine neither puts its own fonts into a prefix nor reads them from
# where fonts-wine installs them; without them Qt's "MS Shell Dlg 2" (Tahoma)
# falls back to a serif.
WINDOWS_WINE_FONTS=/usr/share/wine/fonts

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

# The template's settings, as reg add's KEY NAME VALUE: Wine's own fonts drawn
# as Windows draws them by default (ClearType: Wine's plain smoothing drops
# strokes of Tahoma's small sizes); game pads presented as their HID reports
# describe them ("Enable SDL" off: Wine's SDL backend would remap a pad onto
# an Xbox layout and lose axes and buttons); and devices found without udevd,
# which these machines lack, through /dev itself, so that plugging and
# unplugging are seen.
WINDOWS_WINE_SETTINGS=(
    'HKCU\Control Panel\Desktop' FontSmoothingType 2
    'HKLM\System\CurrentControlSet\Services\winebus' 'Enable SDL' 0
    'HKLM\System\CurrentControlSet\Services\winebus' DisableUdevd 1
)

# windows_wine_template: makes the template prefix once, with Wine's fonts
# and the settings above. Remade when they or Wine's version change, as Wine
# would otherwise update, through their links, the template's files from a
# run's prefix.
windows_wine_template() {
    local template=$WINDOWS_WINE_TEMPLATE stamp
    stamp=$(windows_wine_template_stamp)
    mkdir -p "$WINDOWS_CACHE"
    (
        flock -w 600 9 || { echo "The Wine template is locked by another run" >&2; exit 1; }
        # Wine writes its time stamp with a carriage return.
        if [ "$(cat "$template/.complete" 2>/dev/null)" = "$stamp" ] &&
            [ "$(tr -d '\r' <"$template/.update-timestamp" 2>/dev/null)" = "${stamp%% *}" ]; then
            exit 0
        fi
        echo "Creating the Wine prefix template $template (once)" >&2
        rm -rf "$template"
        mkdir -p "$template"
        # shellcheck disable=SC2030 # the template's, in this subshell only
        export WINEPREFIX=$template
        log=$(mktemp)
        # Bounded: a prefix that never finishes would hold the run for good.
        windows_wine_settings() {
            local i
            timeout 300 wineboot --init || return 1
            for ((i = 0; i < ${#WINDOWS_WINE_SETTINGS[@]}; i += 3)); do
                timeout 60 wine reg add "${WINDOWS_WINE_SETTINGS[i]}" /v "${WINDOWS_WINE_SETTINGS[i + 1]}" \
                    /t REG_DWORD /d "${WINDOWS_WINE_SETTINGS[i + 2]}" /f || return 1
            done
            timeout 60 wineserver -w
        }
        if ! windows_wine_settings >"$log" 2>&1; then
            wineserver -k 2>/dev/null || true
            cat "$log" >&2
            rm -f "$log"
            echo "wineboot did not set up the prefix" >&2
            exit 1
        fi
        rm -f "$log"
        ln -sf "$WINDOWS_WINE_FONTS"/* "$template/drive_c/windows/Fonts/"
        echo "$stamp" >"$template/.complete"
    ) 9>"$WINDOWS_CACHE/wine-template.lock"
}

# windows_wine_template_stamp: what a complete template records: Wine's
# version, as the time stamp Wine gives its prefixes, and the settings.
windows_wine_template_stamp() {
    echo "$(stat -c %Y /usr/share/wine/wine.inf) ${WINDOWS_WINE_SETTINGS[*]}"
}

# windows_wine_prefix DIR: makes DIR a private prefix, from the template, and
# exports WINEPREFIX. Windows' own libraries (system32, most of the size) are
# links to the template's; everything else, the registry among it, is copied,
# so that nothing a run writes reaches the template or another run.
windows_wine_prefix() {
    local dir=$1 template=$WINDOWS_WINE_TEMPLATE
    windows_wine_template || return 1
    mkdir -p "$dir"
    # tar keeps the prefix's own links (drives, fonts, folders) as links.
    tar -C "$template" --exclude=./drive_c/windows/system32 --exclude=./.complete -cf - . |
        tar -C "$dir" -xf - || return 1
    cp -as "$template/drive_c/windows/system32" "$dir/drive_c/windows/" || return 1
    # shellcheck disable=SC2031 # the caller's, unlike the template's above
    export WINEPREFIX=$dir
}

# windows_wine_end DIR: ends every Wine process of the prefix DIR, if any.
windows_wine_end() {
    [ -d "$1" ] || return 0
    # Waits for the server to go, so nothing outlives the run; a Wine process
    # that hangs on is ended with it.
    WINEPREFIX=$1 timeout 30 wineserver -w 2>/dev/null || WINEPREFIX=$1 wineserver -k 2>/dev/null || true
}
