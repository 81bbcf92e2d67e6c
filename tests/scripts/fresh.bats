#!/usr/bin/env bats
# SPDX-License-Identifier: MIT OR Apache-2.0
# tests/fresh/fresh.sh on a stand-in system: mmdebstrap is a shim that packs a
# tiny root (bash, env and sleep with their libraries), so a case takes
# seconds, and the run is real: namespaces, mounts and chroot. It must exit
# with the command's status, fail when the command leaves a process running
# or outlives its limit, and leave no process, mount or unpacked system
# behind; the system is made again when it is missing, old or of another
# recipe, and only then.

# Sourced, as bats's load would, in a way shellcheck follows too.
# shellcheck source=tests/scripts/failures.bash
source "$BATS_TEST_DIRNAME/failures.bash"

setup() {
    [ "$(id -u)" -eq 0 ] || skip "fresh.sh enters a system with chroot, which takes root"
    setup_scripts
    mkdir -p "$root/tests"
    cp -r "$BATS_TEST_DIRNAME/../fresh" "$root/tests/"
    export XDG_CACHE_HOME=$tmp/cache TMPDIR=$tmp/work
    mkdir -p "$TMPDIR"
    tarball=$XDG_CACHE_HOME/orvalis/fresh/bookworm.tar.zst
    tiny_root "$tmp/system"
    shim mmdebstrap "echo \"\$*\" >>\"$tmp/mmdebstrap.calls\"
        [ -e \"$tmp/no-mmdebstrap\" ] && { echo 'E: the archive is unreachable'; exit 1; }
        tar -C \"$tmp/system\" --zstd -cf \"\${@: -1}\" ."
    # fresh.sh clones the checkout: a repository with one commit.
    git -C "$root" init -q
    git -C "$root" add -A
    git -C "$root" -c user.name=Test -c user.email=test@example.org commit -qm checkout
}

# tiny_root DIR: a system with bash, env, sleep and the tools a listing of
# files takes, the mount points, and
# the user databases of a minimal Debian (root, and the sudo group).
tiny_root() {
    local dir=$1 tool file
    mkdir -p "$dir"/{etc,proc,sys,dev,tmp,run,root,home,var/cache/apt/archives}
    echo 'root:x:0:0:root:/root:/bin/bash' >"$dir/etc/passwd"
    printf 'root:x:0:\nsudo:x:27:\n' >"$dir/etc/group"
    echo 'root:*:19000:0:99999:7:::' >"$dir/etc/shadow"
    printf 'root:*::\nsudo:*::\n' >"$dir/etc/gshadow"
    chmod 0640 "$dir/etc/shadow" "$dir/etc/gshadow"
    # Merged /usr, as Debian's: scripts name /bin/bash.
    ln -s usr/bin "$dir/bin"
    for tool in bash env sleep find sort stat sha256sum cut readlink diff mkdir touch; do
        tool=$(command -v "$tool")
        for file in "$tool" $(ldd "$tool" | awk '/=> \// { print $3 } /^\t\// { print $1 }'); do
            mkdir -p "$dir$(dirname "$file")"
            cp -L "$file" "$dir$file"
        done
    done
}

# run_case EXPECTED OPTIONS...: fresh.sh RELEASE OPTIONS; nothing may be left.
run_case() {
    local expected=$1
    shift
    run in_session "$root/tests/fresh/fresh.sh" 12 "$@"
    fails_with "$expected"
    nothing_left
    [ -z "$(ls -A "$TMPDIR")" ] || { echo "left in $TMPDIR: $(ls -A "$TMPDIR")" >&2; return 1; }
    ! grep -F "$tmp" /proc/self/mountinfo || { echo "a mount outlived the run" >&2; return 1; }
}

@test "fresh.sh: the command runs as an ordinary user with a user's PATH, in a clone with the checkout's edits, and its exit code comes back" {
    echo edited >"$root/uncommitted"
    run_case 3 --env ORVALIS_SETTING=on -- bash -c '[ -f tests/fresh/fresh.sh ] && [ "$(< uncommitted)" = edited ] &&
        [ -z "${DISPLAY:-}${STANDIN_WINDOW:-}" ] && [ "$EUID" -ne 0 ] && [ "$PWD" = "$HOME/orvalis" ] &&
        [ "$PATH" = /usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games ] &&
        [ -O . ] && [ "$ORVALIS_SETTING" = on ] && exit 3'
}

# listing: every file below the current folder but .git's, with its mode and
# the SHA-256 of its content (of its target, for a link), in order of name.
listing() {
    local file
    find . -path ./.git -prune -o \( -type f -o -type l \) -print | LC_ALL=C sort | while read -r file; do
        if [ -L "$file" ]; then echo "$file -> $(readlink "$file")"; continue; fi
        echo "$file $(stat -c %a "$file") $(sha256sum <"$file" | cut -d' ' -f1)"
    done
}

@test "fresh.sh: the clone holds what the checkout holds, with every kind of edit, and nothing it ignores" {
    cd "$root"
    mkdir -p docs
    echo one >docs/kept
    echo two >docs/removed-by-hand
    echo three >docs/removed-by-git
    echo four >docs/moved
    echo five >docs/staged
    echo six >docs/made-executable
    echo build/ >.gitignore
    git add -A
    git -c user.name=Test -c user.email=test@example.org commit -qm edits
    echo changed >>docs/kept
    rm docs/removed-by-hand
    git rm -q docs/removed-by-git
    git mv docs/moved docs/moved-here
    echo staged >>docs/staged
    git add docs/staged
    chmod +x docs/made-executable
    echo new >docs/untracked
    ln -s kept docs/link
    echo ignored >build/ignored
    # build/ is ignored, so the clone lacks it.
    run_case 0 --env "WANTED=$(listing | grep -v '^\./build/')" -- \
        bash -c "$(declare -f listing); diff <(printf '%s\n' \"\$WANTED\") <(listing)"
}

# desktop_stand_ins: what --desktop installs and starts, as stand-ins in the
# tiny system: apt-get that does nothing, and a bus that stays, as
# dbus-daemon --fork does, until the run ends.
desktop_stand_ins() {
    mkdir -p "$tmp/system/usr/bin"
    printf '#!/bin/bash\nexit 0\n' >"$tmp/system/usr/bin/apt-get"
    printf '#!/bin/bash\necho 0123456789abcdef\n' >"$tmp/system/usr/bin/dbus-uuidgen"
    printf '#!/bin/bash\nsleep 3000 </dev/null >/dev/null 2>&1 &\necho "unix:path=$XDG_RUNTIME_DIR/bus"\necho $!\n' \
        >"$tmp/system/usr/bin/dbus-daemon"
    chmod +x "$tmp/system/usr/bin/"{apt-get,dbus-uuidgen,dbus-daemon}
}

@test "fresh.sh: a desktop run passes with its own bus alive, and fails on any other process left" {
    desktop_stand_ins
    run_case 0 --desktop -- bash -c '[ "$DBUS_SESSION_BUS_ADDRESS" = "unix:path=$XDG_RUNTIME_DIR/bus" ] &&
        [ -O "$XDG_RUNTIME_DIR" ]'
    run_case failure --desktop -- bash -c 'sleep 300 & exit 0'
    [[ $output == *"still running"*"sleep 300"* ]]
    [[ $output != *"sleep 3000"* ]] || { echo "the desktop's bus was named as left running" >&2; return 1; }
}

@test "fresh.sh: a process the command leaves running fails the run, and goes with it" {
    run_case failure -- bash -c 'sleep 300 & exit 0'
    [[ $output == *"still running"*"sleep 300"* ]]
}

@test "fresh.sh: a command that outlives its limit is ended" {
    run_case failure --timeout 3 -- sleep 300
    [[ $output == *"still ran after 3 s"* ]]
}

# made_times N: mmdebstrap has run N times.
made_times() {
    local calls
    calls=$(wc -l <"$tmp/mmdebstrap.calls")
    [ "$calls" -eq "$1" ] || { echo "mmdebstrap ran $calls times, expected $1" >&2; return 1; }
}

@test "fresh.sh: the system is made when missing, old or of another recipe, and only then" {
    run_case 0 -- true
    made_times 1
    run_case 0 -- true
    made_times 1
    rm "$tarball"
    run_case 0 -- true
    made_times 2
    echo "another recipe" >"$tarball.recipe"
    run_case 0 -- true
    made_times 3
    touch -d '10 days ago' "$tarball"
    run_case 0 -- true
    made_times 4
}

@test "fresh.sh: mmdebstrap fails" {
    touch "$tmp/no-mmdebstrap"
    run_case failure -- true
    [[ $output == *"the archive is unreachable"* ]]
    [ ! -e "$tarball" ] && [ ! -e "$tarball.recipe" ]
}

@test "fresh.sh: without root it says what it needs" {
    shim id 'echo 1000'
    run_case 2 -- true
    [[ $output == *"needs root"* ]]
    [ ! -e "$tmp/mmdebstrap.calls" ]
}

@test "fresh.sh: the toolchain store is lent read-only, and keeps what a command that passed built" {
    local store=$tmp/store
    mkdir -p "$store/sfml-mingw-0"
    # Built by a command that then fails: not kept.
    run_case 4 --toolchain-store "$store" -- bash -c '[ -d "$ORVALIS_TOOLCHAIN_STORE/sfml-mingw-0" ] &&
        ! touch "$ORVALIS_TOOLCHAIN_STORE/written" 2>/dev/null &&
        mkdir -p ~/.cache/orvalis/qt5-mingw && echo "a stamp" >~/.cache/orvalis/qt5-mingw/.complete && exit 4'
    [ "$(ls "$store")" = sfml-mingw-0 ] || { echo "the store holds: $(ls "$store")" >&2; return 1; }
    run_case 0 --toolchain-store "$store" -- bash -c 'mkdir -p ~/.cache/orvalis/qt5-mingw &&
        echo "a stamp" >~/.cache/orvalis/qt5-mingw/.complete'
    [ "$(cat "$store/qt5-mingw-$(echo "a stamp" | sha256sum | cut -d' ' -f1)/.complete")" = "a stamp" ]
}
