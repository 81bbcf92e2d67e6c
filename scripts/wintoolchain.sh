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

# Each library from the upstream tarball of one Debian source package,
# pinned by its SHA-256, so that the exe does not change with the host's
# release nor with what the archive serves that day: Qt 5.15.8 from Debian
# 12, SFML 2.6.2 from Debian 13 (2.6 has sf::WindowBase, a window without
# OpenGL, which the reader keeps hidden to hear of controllers plugged in).
# Debian's own patches are left out on purpose. SFML's unbundle the Vulkan
# headers and stb for Debian's system copies, and move documentation and
# pkg-config files: for a static Windows build they would only ask for a
# Vulkan library that MinGW lacks. Qt's are fixes to Linux integration (xcb,
# AT-SPI, xkb), to SQL, network and concurrency modules this build leaves
# out, to Debian's own ports, and to readers of outside data (XML streams,
# KTX images, text layout of huge strings) that the program never feeds: it
# reads no files and no network. Whatever the program needs on top comes
# with the project (cmake/sfml-dinput.patch, cmake/qtbase-no-gpu-probe.patch).
#   WINDOWS_PINS: "LIBRARY PACKAGE RELEASE TARBALL SHA256", one a library.
WINDOWS_PINS=(
    "qt qtbase-opensource-src bookworm qtbase-opensource-src_5.15.8+dfsg.orig.tar.xz d1c61b777850c2953862a8d52c7afb56350a99b23af763beb44c51c6fe8c0e38"
    "sfml libsfml trixie libsfml_2.6.2+dfsg.orig.tar.xz 291e4629d0bcb18dfdf5ba5abf9240afdb31c15496d5078e2c7f540311855b68"
)
# Where a fetched tarball is kept, under its own name; a copy put there by
# hand is used as well, once its SHA-256 is checked.
WINDOWS_DOWNLOADS=$WINDOWS_CACHE/downloads
# The packages whose tools build the toolchain: a new version of any of them
# makes it again.
WINDOWS_BUILD_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
    binutils-mingw-w64-x86-64 g++ cmake libvulkan-dev)

# windows_pin LIBRARY: prints that library's line of WINDOWS_PINS, without
# the library's name.
windows_pin() {
    local pin
    for pin in "${WINDOWS_PINS[@]}"; do
        [ "${pin%% *}" = "$1" ] && { echo "${pin#* }"; return 0; }
    done
    echo "No pinned source for $1" >&2
    return 1
}

# windows_toolchain_stamp LIBRARY: what a complete build of LIBRARY (qt or
# sfml) records: its tarball and SHA-256, the versions of the packages that
# build it, and the recipe (the build functions, for SFML the cross
# toolchain file and its patch too). A different stamp makes it again.
windows_toolchain_stamp() {
    local pin recipe tarball sha256
    pin=$(windows_pin "$1") || return
    case "$1" in
    qt)
        recipe=$(declare -f windows_build_qt windows_compiler_links
            cat "$ORVALIS_ROOT/cmake/qtbase-no-gpu-probe.patch")
        ;;
    sfml)
        recipe=$(declare -f windows_build_sfml
            cat "$ORVALIS_ROOT/cmake/mingw-w64-x86_64.cmake" "$ORVALIS_ROOT/cmake/sfml-dinput.patch")
        ;;
    esac
    recipe+=$(windows_build_versions)
    read -r _ _ tarball sha256 <<<"$pin"
    echo "$tarball $sha256 $(printf '%s' "$recipe" | sha256sum | cut -d' ' -f1)"
}

# windows_build_versions: "PACKAGE VERSION", a line each, of the packages
# that build the toolchain, as installed, or with WINDOWS_CANDIDATES set as
# apt would install them (for knowing a toolchain's stamp before installing).
windows_build_versions() {
    if [ -z "${WINDOWS_CANDIDATES:-}" ]; then
        dpkg-query -W -f='${Package} ${Version}\n' "${WINDOWS_BUILD_PACKAGES[@]}" 2>&1
        return 0
    fi
    local package
    # In dpkg's order, by name.
    for package in "${WINDOWS_BUILD_PACKAGES[@]}"; do
        echo "$package $(apt-cache policy "$package" | awk '$1 == "Candidate:" { print $2 }')"
    done | LC_ALL=C sort
}

# windows_library_ready DIR LIBRARY: DIR holds a finished build of LIBRARY
# made from the present sources and recipe.
windows_library_ready() {
    [ "$(cat "$1/.complete" 2>/dev/null)" = "$(windows_toolchain_stamp "$2")" ]
}

# windows_toolchain_ready: true when both libraries are in the cache, each
# marked complete, with its stamp, only after its install finished.
windows_toolchain_ready() {
    windows_library_ready "$WINDOWS_QT" qt && windows_library_ready "$WINDOWS_SFML" sfml
}

# ORVALIS_TOOLCHAIN_STORE names a folder of finished libraries, each under
# its folder's name and its stamp's SHA-256 (qt5-mingw-HASH): CI's, which
# keeps only what a fresh system built from nothing (tests/fresh/fresh.sh
# --toolchain-store). windows_stored DIR LIBRARY prints the entry of LIBRARY
# with today's stamp, for the cache folder DIR, if the store has it.
windows_stored() {
    [ -n "${ORVALIS_TOOLCHAIN_STORE:-}" ] || return 1
    local stamp entry
    stamp=$(windows_toolchain_stamp "$2") || return
    entry=$ORVALIS_TOOLCHAIN_STORE/${1##*/}-$(printf '%s\n' "$stamp" | sha256sum | cut -d' ' -f1)
    [ "$(cat "$entry/.complete" 2>/dev/null)" = "$stamp" ] && echo "$entry"
}

# windows_library_from_store DIR LIBRARY: DIR becomes the stored copy of
# LIBRARY with today's stamp, if there is one.
windows_library_from_store() {
    local entry
    entry=$(windows_stored "$1" "$2") || return 1
    echo "Taking $2 from the toolchain store ($entry)" >&2
    rm -rf "$1" "$1.new"
    mkdir -p "${1%/*}"
    cp -a "$entry" "$1.new" && mv "$1.new" "$1"
}

# windows_toolchain_from_store: both libraries ready, from the store where
# the cache lacks them.
windows_toolchain_from_store() {
    { windows_library_ready "$WINDOWS_QT" qt || windows_library_from_store "$WINDOWS_QT" qt; } &&
        { windows_library_ready "$WINDOWS_SFML" sfml || windows_library_from_store "$WINDOWS_SFML" sfml; }
}

# windows_apt_sources: the private apt folder's one source entry: the
# machine's own Debian archive (its first entry that is not the security
# archive's), as source entries of the pinned releases.
windows_apt_sources() {
    local uri='' keyring='' releases
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        # deb822 stanzas, blank-line separated; the first whose URIs are not
        # the security archive's.
        read -r uri keyring < <(awk -v RS= '!/debian-security/ {
            u = ""; k = ""
            n = split($0, line, "\n")
            for (i = 1; i <= n; i++) {
                if (line[i] ~ /^URIs:/) { sub(/^URIs:[ \t]*/, "", line[i]); split(line[i], w, " "); u = w[1] }
                if (line[i] ~ /^Signed-By:/) { sub(/^Signed-By:[ \t]*/, "", line[i]); k = line[i] }
            }
            if (u != "") { print u, k; exit }
        }' /etc/apt/sources.list.d/debian.sources)
    elif [ -f /etc/apt/sources.list ]; then
        uri=$(awk '$1 == "deb" && $0 !~ /debian-security/ {
            for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) { print $i; exit } }' /etc/apt/sources.list)
    fi
    [ -n "$uri" ] || return 1
    releases=$(printf '%s\n' "${WINDOWS_PINS[@]}" | awk '{ print $3 }' | sort -u | paste -sd' ')
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n' "$uri" "$releases"
    [ -z "$keyring" ] || printf 'Signed-By: %s\n' "$keyring"
}

# The apt-get of a private directory whose only source entry is made above;
# the system's apt stays untouched. Remade when the entry would differ.
windows_apt() {
    local dir=$WINDOWS_CACHE/apt entry
    entry=$(windows_apt_sources) || {
        echo "No Debian entry in /etc/apt to take the source packages from" >&2
        return 1
    }
    if [ "$(cat "$dir/sources.list.d/debian.sources" 2>/dev/null)" != "$entry" ]; then
        rm -rf "$dir"
        mkdir -p "$dir/sources.list.d" "$dir/lists/partial" "$dir/archives/partial"
        touch "$dir/sources.list"
        echo "$entry" >"$dir/sources.list.d/debian.sources"
    fi
    local sandbox=()
    # apt's download user cannot write into root's home.
    [ "$(id -u)" -eq 0 ] && sandbox=(-o APT::Sandbox::User=root)
    # The machine's own pins have no say: each package names its release.
    apt_get apt-get -o Dir::Etc::SourceList="$dir/sources.list" \
        -o Dir::Etc::SourceParts="$dir/sources.list.d" \
        -o Dir::Etc::Preferences=/dev/null -o Dir::Etc::PreferencesParts="$dir/preferences.d" \
        -o Dir::State::Lists="$dir/lists" \
        -o Dir::Cache="$dir" -o Dir::Cache::Archives="$dir/archives" \
        "${sandbox[@]}" "$@"
}

# windows_download LIBRARY: the library's pinned tarball in WINDOWS_DOWNLOADS,
# fetched with its source package unless a copy with the pinned SHA-256 is
# there; stops, saying what is missing and what to do, when the archive no
# longer serves it or serves other bytes under its name.
windows_download() {
    local pin package release tarball sha256 file scratch log served actual
    pin=$(windows_pin "$1") || return
    read -r package release tarball sha256 <<<"$pin"
    file=$WINDOWS_DOWNLOADS/$tarball
    [ -f "$file" ] && [ "$(sha256sum "$file" | cut -d' ' -f1)" = "$sha256" ] && return 0
    rm -f "$file"
    mkdir -p "$WINDOWS_DOWNLOADS"
    scratch=$(mktemp -d "$WINDOWS_DOWNLOADS/fetch.XXXXXX") || return
    log=$scratch/apt.log
    # Debian's parts of the package come too, and are not used: the tarball
    # alone decides, and a mirror that lacks them still serves it.
    windows_apt update -qq >"$log" 2>&1 &&
        (cd "$scratch" && windows_apt source --download-only -qq "$package/$release") >>"$log" 2>&1
    if [ ! -f "$scratch/$tarball" ]; then
        served=$(windows_apt source --print-uris -qq "$package/$release" 2>/dev/null |
            awk '{ print $2 }' | paste -sd' ')
        sed 's/^/  apt: /' "$log" >&2
        rm -rf "$scratch"
        echo "The Debian archive no longer serves $tarball, the pinned source of $1" \
            "($package in $release; it serves: ${served:-nothing of it})." \
            "Put a copy of that file, with SHA-256 $sha256, into $WINDOWS_DOWNLOADS/" \
            "and run again, or move the pin in scripts/wintoolchain.sh (WINDOWS_PINS)" \
            "to a tarball the archive serves." >&2
        return 1
    fi
    actual=$(sha256sum "$scratch/$tarball" | cut -d' ' -f1)
    if [ "$actual" != "$sha256" ]; then
        rm -rf "$scratch"
        echo "The Debian archive serves other bytes under $tarball, the pinned source of $1:" \
            "SHA-256 $actual, not the pinned $sha256. Nothing is built from it; put the" \
            "pinned file into $WINDOWS_DOWNLOADS/ and run again." >&2
        return 1
    fi
    mv "$scratch/$tarball" "$file"
    rm -rf "$scratch"
}

# windows_source LIBRARY: unpacks the library's pinned tarball once, into a
# folder of its own, and prints the folder it holds.
windows_source() {
    local pin tarball sha256 src dir
    pin=$(windows_pin "$1") || return
    read -r _ _ tarball sha256 <<<"$pin"
    src=$WINDOWS_CACHE/src/$1
    if [ "$(cat "$src/.unpacked" 2>/dev/null)" != "$tarball $sha256" ]; then
        windows_download "$1" >&2 || return
        rm -rf "$src"
        mkdir -p "$src"
        tar -C "$src" -xf "$WINDOWS_DOWNLOADS/$tarball" || return
        echo "$tarball $sha256" >"$src/.unpacked"
    fi
    dir=$(find "$src" -mindepth 1 -maxdepth 1 -type d)
    [ -n "$dir" ] && [ "$(wc -l <<<"$dir")" -eq 1 ] ||
        { echo "$tarball does not unpack into one folder" >&2; return 1; }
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
    windows_library_ready "$WINDOWS_QT" qt && return 0
    windows_library_from_store "$WINDOWS_QT" qt && return 0
    local src prefix build
    src=$(windows_source qt) || return
    prefix=$(windows_compiler_links) || return
    build=$WINDOWS_CACHE/build/qt5
    rm -rf "$build" "$WINDOWS_QT"
    mkdir -p "$build" || return
    # Only what the program uses: Core, Gui and Widgets with the Windows
    # platform and style plug-ins. Debian's tarball has no Wintab header and no
    # SQLite, so tablet events and SQL are off.
    # Patched in a copy beside the build: the cached sources stay as Debian
    # gave them.
    rm -rf "$build-source" && cp -r "$src" "$build-source" || return
    patch -d "$build-source" -p1 -s <"$ORVALIS_ROOT/cmake/qtbase-no-gpu-probe.patch" || return
    # configure makes qmake first, serially unless MAKEFLAGS says otherwise.
    (cd "$build" && MAKEFLAGS=-j"$(nproc)" "$build-source/configure" -prefix "$WINDOWS_QT" \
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
    windows_toolchain_stamp qt >"$WINDOWS_QT/.complete"
    # The objects and the unpacked sources are most of the cache's size, and
    # never used again; the tarball stays.
    rm -rf "$build" "$build-source" "$WINDOWS_CACHE/src/qt"
}

windows_build_sfml() {
    windows_library_ready "$WINDOWS_SFML" sfml && return 0
    windows_library_from_store "$WINDOWS_SFML" sfml && return 0
    local src build
    src=$(windows_source sfml) || return
    build=$WINDOWS_CACHE/build/sfml
    rm -rf "$build" "$WINDOWS_SFML"
    # Debian's tarball has neither prebuilt dependencies nor the Vulkan
    # headers SFML's window module compiles against (Debian builds with
    # libvulkan-dev's); window and system need only Windows' own libraries,
    # hence SFML_USE_SYSTEM_DEPS, and the headers, which the program never
    # pulls code from, are copied from libvulkan-dev.
    local vulkan=$build/vulkan-headers
    mkdir -p "$vulkan" || return
    cp -r /usr/include/vulkan/. "$vulkan/" || return
    if [ -d /usr/include/vk_video ]; then cp -r /usr/include/vk_video "$vulkan/" || return; fi
    # Patched in a copy: the cached sources stay as Debian gave them.
    cp -r "$src" "$build/source" || return
    patch -d "$build/source" -p1 -s <"$ORVALIS_ROOT/cmake/sfml-dinput.patch" || return
    cmake -S "$build/source" -B "$build" \
        -DCMAKE_TOOLCHAIN_FILE="$ORVALIS_ROOT/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_CXX_FLAGS="-isystem $vulkan" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$WINDOWS_SFML" \
        -DBUILD_SHARED_LIBS=OFF -DSFML_USE_SYSTEM_DEPS=ON \
        -DSFML_BUILD_GRAPHICS=OFF -DSFML_BUILD_AUDIO=OFF -DSFML_BUILD_NETWORK=OFF \
        -DSFML_BUILD_DOC=OFF -DSFML_BUILD_EXAMPLES=OFF || return
    cmake --build "$build" --parallel "$(nproc)" || return
    cmake --install "$build" || return
    windows_toolchain_stamp sfml >"$WINDOWS_SFML/.complete"
    rm -rf "$build" "$WINDOWS_CACHE/src/sfml"
}

# windows_build_toolchain: builds whatever of the toolchain is not cached yet.
windows_build_toolchain() {
    windows_build_sfml && windows_build_qt
}

# windows_build_program: configures and builds build-windows/orvalis.exe,
# and for the guest's checks that must catch a fault of the window that hears
# of plugs: the program without it (build-windows/without-device-window/),
# and the program that lets it go at the first plug or unplug
# (build-windows/drops-device-window/, from a copy of the sources with
# tests/windows/drops-device-window.patch applied, in its source/). A failed
# configure or a patch that no longer applies stops it, whether or not the
# caller tests the result.
windows_build_program() {
    local drops=$WINDOWS_BUILD/drops-device-window
    windows_cross_build "$WINDOWS_BUILD" &&
        windows_cross_build "$WINDOWS_BUILD/without-device-window" -DORVALIS_DEVICE_WINDOW=OFF \
            -- --target orvalis &&
        cmake -DSOURCE="$ORVALIS_ROOT" -DPATCH="$ORVALIS_ROOT/tests/windows/drops-device-window.patch" \
            -DDESTINATION="$drops/source" -P "$ORVALIS_ROOT/tests/windows/patched-sources.cmake" &&
        # build configures the checkout ORVALIS_ROOT names: here the copy.
        ORVALIS_ROOT=$drops/source windows_cross_build "$drops" -- --target orvalis
}

# windows_cross_build DIR [cmake options...] [-- build options...]: build's,
# for Windows, against the cached toolchain.
windows_cross_build() {
    local dir=$1
    shift
    build "$dir" -DCMAKE_TOOLCHAIN_FILE="$ORVALIS_ROOT/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_FIND_ROOT_PATH="$WINDOWS_QT;$WINDOWS_SFML" \
        -DSFML_STATIC_LIBRARIES=TRUE -DORVALIS_WARNINGS_AS_ERRORS=ON "$@"
}

# The template's settings, as reg add's KEY NAME VALUE: Wine's own fonts drawn
# as Windows draws them by default (ClearType: Wine's plain smoothing drops
# strokes of Tahoma's small sizes); game pads presented as their HID reports
# describe them ("Enable SDL" off: Wine's SDL backend would remap a pad onto
# an Xbox layout and lose axes and buttons); and devices found through udev,
# as on a desktop, through their hidraw nodes alone. Without udevd
# ("DisableUdevd"), Wine's inotify watch of /dev takes the attribute change
# that follows a new node for a removal and drops a pad plugged in after its
# start; Wine 8's evdev backend ("DisableInput" off) crashes its bus thread on
# the first unplug.
WINDOWS_WINE_SETTINGS=(
    'HKCU\Control Panel\Desktop' FontSmoothingType 2
    'HKLM\System\CurrentControlSet\Services\winebus' 'Enable SDL' 0
    'HKLM\System\CurrentControlSet\Services\winebus' DisableUdevd 0
    'HKLM\System\CurrentControlSet\Services\winebus' DisableInput 1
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
    # tar keeps the prefix's own links (drives, fonts, folders) as links; the
    # copy is the running user's, as Wine wants its prefix to be (root in
    # the emulated machine, with a user's cache).
    tar -C "$template" --exclude=./drive_c/windows/system32 --exclude=./.complete -cf - . |
        tar -C "$dir" --no-same-owner -xf - || return 1
    cp -rs "$template/drive_c/windows/system32" "$dir/drive_c/windows/" || return 1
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
