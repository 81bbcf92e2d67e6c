#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# fresh.sh RELEASE [--desktop] [--timeout SECONDS] [--env NAME=VALUE]...
#          [--toolchain-store DIR] [-- COMMAND...]
#
# Runs COMMAND in a clone of this checkout inside a minimal Debian system of
# RELEASE (12 or bookworm, 13 or trixie), as a new user would: as an
# ordinary user in group sudo, with the PATH Debian gives users, only HOME,
# USER, LOGNAME, PATH and TERM set (and what --env adds), no display and no
# standard input. By default COMMAND is the README's commands: the program's
# (the first of its first sh block), the Windows program's (its second sh
# block), then the tests' (the rest of the first). Exits with their status; a
# process they leave running fails the run. --desktop first gives the system
# what a lived-in desktop has: dbus-x11, a user session bus, AT-SPI and a
# machine id. --toolchain-store DIR lends the commands the Windows
# toolchains kept in DIR (ORVALIS_TOOLCHAIN_STORE, read-only), and keeps in
# DIR those a command built from nothing, once that command has passed.
#
# The system is made with mmdebstrap and kept as a tarball in
# ${XDG_CACHE_HOME:-$HOME/.cache}/orvalis/fresh/, made again when missing,
# older than a week or made by another recipe; apt's downloads are kept
# beside it. Each run unpacks it afresh; its mounts and processes live in
# namespaces of their own and end with it, and the unpacked system is removed.
set -euo pipefail
source "$(dirname "$0")/../../scripts/common.sh"

FRESH_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/orvalis/fresh
# What a minimal system has, and git and sudo, as a user who cloned the
# project has.
FRESH_RECIPE=(--variant=apt --include=git --include=sudo)
FRESH_MAX_AGE_DAYS=7
# The user, with the PATH a login shell gives users on Debian: no sbin.
FRESH_USER=orvalis
FRESH_HOME=/home/$FRESH_USER
FRESH_PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games
# Where the toolchain store is seen inside.
FRESH_STORE=/var/cache/orvalis-toolchains

# fresh_inside ROOT ARCHIVES DESKTOP STORE ENVIRONMENT COMMAND...: the run,
# as the first process of new pid and mount namespaces: every mount made
# here and every process started here ends when it does. STORE is the
# toolchain store's folder here (none when empty); ENVIRONMENT a file of the
# commands' NAME=VALUE entries, each ended by a NUL.
fresh_inside() {
    local root=$1 archives=$2 desktop=$3 store=$4 environment keep="" bus address status=0 left=() named dir pid line state args
    mapfile -d '' environment <"$5"
    shift 5
    # Inside a chroot (this check run from a fresh system) unshare cannot make
    # "/" private, as it is no mount of its own; the mounts in sight are made
    # private one by one, so that none made here reaches another namespace.
    if [ "$FRESH_PROPAGATION" = unchanged ]; then
        while read -r _ _ _ _ line _; do
            mount --make-private "$(printf '%b' "$line")" 2>/dev/null || true
        done </proc/self/mountinfo
    fi
    mount --rbind /dev "$root/dev"
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    mount -t tmpfs -o mode=0755 tmpfs "$root/run"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    mount --bind "$archives" "$root/var/cache/apt/archives"
    if [ -n "$store" ]; then
        mount --bind "$store" "$root$FRESH_STORE"
        mount -o remount,bind,ro "$root$FRESH_STORE"
    fi

    # The user's numbers, and those of the sudo group.
    local uid gid sudo_gid as_user entry
    # Read whole first: a process substitution could still be ending when
    # the leftovers are looked for.
    entry=$(grep "^$FRESH_USER:" "$root/etc/passwd")
    IFS=: read -r _ _ uid gid _ <<<"$entry"
    entry=$(grep "^sudo:" "$root/etc/group")
    IFS=: read -r _ _ sudo_gid _ <<<"$entry"
    as_user=(chroot --userspec="$uid:$gid" --groups="$gid,$sudo_gid" "$root")

    if [ -n "$desktop" ]; then
        echo "Setting up a desktop: dbus-x11, AT-SPI, a machine id and a user session bus"
        chroot "$root" env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive bash -c "
            apt-get update -qq &&
            apt-get install -y -qq --no-install-recommends dbus-x11 at-spi2-core >/dev/null &&
            dbus-uuidgen >/etc/machine-id" </dev/null
        install -d -m 0700 -o "$uid" -g "$gid" "$root/run/user/$uid"
        bus=$("${as_user[@]}" env -i "${environment[@]}" XDG_RUNTIME_DIR="/run/user/$uid" \
            dbus-daemon --session --fork --address="unix:path=/run/user/$uid/bus" --print-address=1 --print-pid=1 \
            </dev/null | paste -sd " ")
        read -r address keep <<<"$bus"
        environment+=(XDG_RUNTIME_DIR="/run/user/$uid" DBUS_SESSION_BUS_ADDRESS="$address")
    fi

    # One command after the other; what still runs when one has ended was
    # left by it (the desktop's bus aside).
    for command; do
        echo "== $command"
        "${as_user[@]}" env -i "${environment[@]}" bash -c "cd ~/orvalis && $command" </dev/null ||
            status=$?
        left=()
        for dir in "$root"/proc/[0-9]*; do
            pid=${dir##*/}
            [ "$pid" = 1 ] || [ "$pid" = "$keep" ] && continue
            read -r line <"$dir/stat" 2>/dev/null || continue
            state=${line##*) }
            [ "${state%% *}" = Z ] && continue
            left+=("$pid")
        done
        named=()
        for pid in "${left[@]}"; do
            # A process in the middle of an exec shows no arguments for a
            # moment; one that has ended meanwhile was not left running.
            args=
            for _ in 1 2 3 4 5 6 7 8 9 10; do
                args=$(tr "\0" " " 2>/dev/null <"$root/proc/$pid/cmdline") || break
                [ -n "$args" ] && break
                sleep 0.1
            done
            [ -d "$root/proc/$pid" ] || continue
            named+=("  $pid ${args:-$(cat "$root/proc/$pid/comm" 2>/dev/null)}")
        done
        if [ ${#named[@]} -gt 0 ]; then
            echo "still running after \"$command\" ended:" >&2
            printf '%s\n' "${named[@]}" >&2
            [ "$status" -ne 0 ] || status=1
        fi
        [ "$status" -eq 0 ] || break
        [ -z "$store" ] || fresh_keep_toolchains "$root$FRESH_HOME/.cache/orvalis" "$store"
    done
    exit "$status"
}

# fresh_keep_toolchains CACHE STORE: keeps in STORE, under its stamp, each
# Windows toolchain library of the user's CACHE that is not there yet: one
# that a command which just passed built from nothing.
fresh_keep_toolchains() {
    local library entry
    for library in "$1"/*-mingw; do
        [ -f "$library/.complete" ] || continue
        entry=$2/${library##*/}-$(sha256sum <"$library/.complete" | cut -d' ' -f1)
        [ -e "$entry" ] && continue
        rm -rf "$entry.new"
        cp -a "$library" "$entry.new" && mv "$entry.new" "$entry"
        echo "Kept the toolchain's ${library##*/} in $entry"
    done
}

usage() {
    sed -n '3,11s/^# \{0,1\}//p' "$0" >&2
    exit 2
}

if [ "${1:-}" = --inside ]; then
    shift
    fresh_inside "$@"
fi
[ $# -gt 0 ] || usage
case "$1" in
12 | bookworm) suite=bookworm ;;
13 | trixie) suite=trixie ;;
*) usage ;;
esac
shift
desktop=
store=
extra=()
# The README's commands together take 10 to 15 minutes on 15 cores with a
# Windows toolchain at hand, and an hour and more on 2 cores building it.
timeout=7200
while [ $# -gt 0 ]; do
    case "$1" in
    --desktop) desktop=1; shift ;;
    --timeout) timeout=$2; shift 2 ;;
    --env)
        [[ ${2:-} == [A-Za-z_]*=* ]] || usage
        extra+=("$2"); shift 2 ;;
    --toolchain-store)
        [ -d "${2:-}" ] || { echo "--toolchain-store: ${2:-} is no folder" >&2; exit 2; }
        store=$(cd "$2" && pwd); shift 2 ;;
    --) shift; break ;;
    *) usage ;;
    esac
done

# The commands, one shell line each: the given one, or the README's, comments
# dropped: the first line of its first sh block, its second block, then the
# rest of the first.
commands=()
if [ $# -gt 0 ]; then
    commands=("$(printf '%q ' "$@")")
else
    readme_block() {
        awk -v want="$1" '/^```sh$/ { n++; inside = (n == want); next } /^```/ { inside = 0 }
            inside { sub(/[ \t]*#.*/, ""); if ($0 != "") print }' "$ORVALIS_ROOT/README.md"
    }
    mapfile -t first < <(readme_block 1)
    mapfile -t second < <(readme_block 2)
    [ ${#first[@]} -ge 2 ] && [ ${#second[@]} -gt 0 ] ||
        { echo "The README's first two sh blocks name no commands" >&2; exit 1; }
    commands=("${first[0]}" "${second[@]}" "${first[@]:1}")
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "fresh.sh needs root: it unpacks a system, mounts /dev, /proc and /sys into it and" \
        "enters it with chroot. Run it as root or through sudo." >&2
    exit 2
fi
ensure_packages fresh

variant=$suite${desktop:+-desktop}
tarball=$FRESH_CACHE/$suite.tar.zst
recipe="mmdebstrap ${FRESH_RECIPE[*]} $suite"

# fresh_system: the tarball, made when it is missing, old or of another recipe.
fresh_system() {
    mkdir -p "$FRESH_CACHE"
    (
        local new
        flock -w 900 9 || { echo "The fresh system of $suite is locked by another run" >&2; exit 1; }
        if [ -f "$tarball" ] && [ "$(cat "$tarball.recipe" 2>/dev/null)" = "$recipe" ] &&
            [ -n "$(find "$tarball" -mtime -"$FRESH_MAX_AGE_DAYS")" ]; then
            exit 0
        fi
        echo "Making a minimal Debian $suite in $tarball"
        rm -f "$tarball" "$tarball.recipe"
        # mmdebstrap tells the format from the name.
        new=$FRESH_CACHE/$suite.new.tar.zst
        # With no mirror given, a stable release gets its updates and security entries too.
        if ! timeout 900 mmdebstrap --quiet "${FRESH_RECIPE[@]}" "$suite" "$new" \
            >"$FRESH_CACHE/$suite.log" 2>&1; then
            tail -n 20 "$FRESH_CACHE/$suite.log" >&2
            rm -f "$new"
            echo "mmdebstrap could not make $suite; its log is $FRESH_CACHE/$suite.log" >&2
            exit 1
        fi
        mv "$new" "$tarball"
        echo "$recipe" >"$tarball.recipe"
    ) 9>"$FRESH_CACHE/$suite.lock"
}

work=
runner=
# shellcheck disable=SC2317 # run by the trap
fresh_cleanup() {
    local status=$?
    if [ -n "$runner" ]; then
        # timeout hands the signal to unshare, whose end takes the namespaces'
        # first process, and everything inside with that.
        kill -TERM "$runner" 2>/dev/null || true
        wait "$runner" 2>/dev/null || true
    fi
    # The mounts were made in the run's own namespace: here the folder is a folder.
    [ -n "$work" ] && { rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work"; }; }
    exit "$status"
}
trap fresh_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fresh_system
work=$(mktemp -d "${TMPDIR:-/var/tmp}/orvalis-fresh.XXXXXX")
root=$work/root
mkdir "$root"
tar -C "$root" --zstd -xf "$tarball"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
# The machine's name resolves, as Debian's installer writes it; sudo asks.
printf '127.0.1.1\t%s\n' "$(uname -n)" >>"$root/etc/hosts"

# The user, who may do anything through sudo, as the one who set up the
# machine, but needs no password: there is no one to type it.
useradd --root "$root" --create-home --shell /bin/bash --user-group --groups sudo "$FRESH_USER"
mkdir -p "$root/etc/sudoers.d"
echo "$FRESH_USER ALL=(ALL:ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$FRESH_USER"
chmod 0440 "$root/etc/sudoers.d/$FRESH_USER"

# The checkout as a clone would have it, with edits not yet committed, staged
# or not: what differs from the commit is copied or, where gone, removed.
clone=$root$FRESH_HOME/orvalis
git clone -q "$ORVALIS_ROOT" "$clone"
(
    cd "$ORVALIS_ROOT"
    { git diff -z --name-only --no-renames HEAD; git ls-files -z --others --exclude-standard; } |
        while IFS= read -r -d '' file; do
            if [ -e "$file" ] || [ -L "$file" ]; then
                cp -P --preserve=mode --parents -t "$clone" "$file"
            else
                rm -f "$clone/$file"
            fi
        done
)
chown -R --reference="$root$FRESH_HOME" "$root$FRESH_HOME"

# The commands' environment, one NUL-ended entry each.
settings=$work/environment
printf '%s\0' HOME="$FRESH_HOME" USER="$FRESH_USER" LOGNAME="$FRESH_USER" PATH="$FRESH_PATH" \
    TERM="${TERM:-dumb}" ${store:+ORVALIS_TOOLCHAIN_STORE="$FRESH_STORE"} "${extra[@]}" >"$settings"
if [ -n "$store" ]; then mkdir -p "$root$FRESH_STORE"; fi

archives=$FRESH_CACHE/$variant-archives
mkdir -p "$archives/partial" "$root/var/cache/apt/archives"
echo "Fresh Debian $suite${desktop:+ (desktop)}, in $work"

export FRESH_PROPAGATION=private
unshare --mount --propagation private true 2>/dev/null || FRESH_PROPAGATION=unchanged
status=0
timeout --kill-after=10 "$timeout" \
    unshare --mount --pid --fork --kill-child --propagation "$FRESH_PROPAGATION" \
    "$ORVALIS_ROOT/tests/fresh/fresh.sh" --inside "$root" "$archives" "$desktop" "$store" "$settings" \
    "${commands[@]}" </dev/null &
runner=$!
wait "$runner" || status=$?
runner=
if [ "$status" -eq 124 ]; then
    echo "The run in the fresh $suite still ran after $timeout s and was ended" >&2
    exit 1
fi
echo "Fresh Debian $suite${desktop:+ (desktop)}: exit code $status"
exit "$status"
