#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# guest.sh [--build DIR] [--timeout SECONDS] [-- COMMAND...]
#
# Boots an emulated machine on Debian's own kernel and runs COMMAND in it,
# by default the tests labelled "guest" of the build DIR (build/). The
# machine's root is this machine's, shared read-only, under a tmpfs that
# takes every write; a game pad made through the guest kernel's /dev/uhid
# (tests/guest/gamepad.py) is as real to a program there as a USB one.
# Prints what COMMAND prints and exits with its status; the output and the
# guest's console stay in DIR/guest/.
#
# The kernel, its few modules, the start-up image and a udev daemon are made
# once into ${XDG_CACHE_HOME:-$HOME/.cache}/orvalis/guest/; the kernel and
# udev packages are downloaded and unpacked there, never installed. Nothing
# else on this machine changes.
set -euo pipefail
source "$(dirname "$0")/../../scripts/common.sh"

GUEST_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/orvalis/guest
GUEST_PIECES=$ORVALIS_ROOT/tests/guest
# Enough for Wine: its programs and an X server with a few windows.
GUEST_MEMORY=4096
GUEST_CPUS=4
# A boot under KVM reaches its first script in a second or two.
GUEST_PROBE_SECONDS=20
# Software emulation reaches it in 7 to 8 s, 20 on a busy host.
GUEST_BOOT_SECONDS=45

build_dir=$ORVALIS_ROOT/build
# Above the guest tests' own limits together (three of 300 s, two of 900 s
# and 600 s): a host with two cores runs the emulated four several times
# slower than this one.
timeout=3600
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build_dir=$(cd "$2" && pwd); shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --) shift; break ;;
    *) sed -n '3,11s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
    esac
done
command=("$@")
[ ${#command[@]} -gt 0 ] ||
    command=(ctest --test-dir "$build_dir" --label-regex '^guest$' --output-on-failure --no-tests=error)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# guest_kernel: Debian's current kernel image and the modules that
# tests/guest/modules.txt names, with what they need, in loading order.
guest_kernel() {
    local dir=$GUEST_CACHE/kernel wanted stamp
    wanted=$(sed 's/#.*//' "$GUEST_PIECES/modules.txt" | xargs)
    # The recipe's number goes up whenever a cache made the old way must go.
    stamp="recipe 2; modules: $wanted"
    [ -f "$dir/.complete" ] && [ "$(cat "$dir/.complete")" = "$stamp" ] &&
        [ -f "$dir/vmlinuz" ] && [ -f "$dir/modules/order" ] && return 0

    echo "Preparing the guest's kernel in $dir"
    rm -rf "$dir" "$dir.new"
    mkdir -p "$GUEST_CACHE"
    local package version module tree other name
    scratch=$(mktemp -d "$GUEST_CACHE/unpack.XXXXXX")
    package=$(apt-cache depends linux-image-amd64 2>/dev/null |
        awk '!found && $1 == "Depends:" && $2 ~ /^linux-image-/ { print $2; found = 1 }')
    if [ -z "$package" ]; then
        apt_get as_root apt-get update -qq
        package=$(apt-cache depends linux-image-amd64 |
            awk '!found && $1 == "Depends:" && $2 ~ /^linux-image-/ { print $2; found = 1 }')
    fi
    [ -n "$package" ] || { echo "linux-image-amd64 names no kernel package" >&2; return 1; }
    local sandbox=()
    # apt's download user cannot write into root's home.
    [ "$(id -u)" -eq 0 ] && sandbox=(-o APT::Sandbox::User=root)
    (cd "$scratch" && apt-get download -qq "${sandbox[@]}" "$package")
    dpkg-deb -x "$scratch"/*.deb "$scratch/root"
    # Debian 12 keeps the modules in lib/modules, 13 in usr/lib/modules; kmod
    # looks in the one it was built for, so the other leads there too.
    for tree in lib/modules usr/lib/modules; do
        [ -d "$scratch/root/$tree" ] && break
    done
    [ -d "$scratch/root/$tree" ] || { echo "$package has no modules folder" >&2; return 1; }
    for other in lib/modules usr/lib/modules; do
        [ -e "$scratch/root/$other" ] && continue
        mkdir -p "$(dirname "$scratch/root/$other")"
        ln -s "$scratch/root/$tree" "$scratch/root/$other"
    done
    version=$(ls "$scratch/root/$tree")
    depmod -b "$scratch/root" "$version"

    mkdir -p "$dir.new/modules"
    cp "$scratch/root/boot/vmlinuz-$version" "$dir.new/vmlinuz"
    # Modules built into the kernel come as "builtin NAME" lines, skipped.
    # shellcheck disable=SC2086 # one module name a word
    modprobe -S "$version" -d "$scratch/root" --show-depends -a $wanted |
        awk '$1 == "insmod" && !seen[$2]++ { print $2 }' >"$scratch/files"
    # Kept plain: the guest's busybox insmod may not read a compressed one.
    while read -r module; do
        name=$(basename "$module")
        name=${name%.ko*}.ko
        case "$module" in
        *.ko.xz) xz -dc "$module" >"$dir.new/modules/$name" ;;
        *.ko.zst) zstd -dcq "$module" >"$dir.new/modules/$name" ;;
        *) cp "$module" "$dir.new/modules/$name" ;;
        esac
        echo "$name" >>"$dir.new/modules/order"
    done <"$scratch/files"
    echo "$version" >"$dir.new/version"
    echo "$stamp" >"$dir.new/.complete"
    mv "$dir.new" "$dir"
    rm -rf "$scratch"
    scratch=
}

# guest_udev: Debian's udev daemon and the private library it links,
# downloaded and unpacked, never installed here; the guest's checks that want
# a desktop's udev lay it over the guest's own root (tests/guest/udevd.sh).
GUEST_UDEV_PACKAGES=(udev libsystemd-shared)
guest_udev() {
    local dir=$GUEST_CACHE/udev stamp deb
    stamp="recipe 1; packages: ${GUEST_UDEV_PACKAGES[*]}"
    [ -f "$dir/.complete" ] && [ "$(cat "$dir/.complete")" = "$stamp" ] &&
        [ -d "$dir/root" ] && return 0

    echo "Preparing the guest's udev daemon in $dir"
    rm -rf "$dir" "$dir.new"
    mkdir -p "$GUEST_CACHE"
    scratch=$(mktemp -d "$GUEST_CACHE/unpack.XXXXXX")
    local sandbox=()
    # apt's download user cannot write into root's home.
    [ "$(id -u)" -eq 0 ] && sandbox=(-o APT::Sandbox::User=root)
    (cd "$scratch" && apt-get download -qq "${sandbox[@]}" "${GUEST_UDEV_PACKAGES[@]}")
    mkdir -p "$dir.new/root"
    for deb in "$scratch"/*.deb; do
        dpkg-deb -x "$deb" "$dir.new/root"
    done
    echo "$stamp" >"$dir.new/.complete"
    mv "$dir.new" "$dir"
    rm -rf "$scratch"
    scratch=
}

# guest_image: the start-up image, busybox with tests/guest/init and the
# modules, remade whenever one of its pieces changed.
guest_image() {
    local image=$GUEST_CACHE/initramfs.img key stage
    # The modules themselves, not only their names: a kernel package fetched
    # again may bring other modules under the same version.
    key=$(cat "$GUEST_PIECES/init" /bin/busybox "$GUEST_CACHE/kernel/version" \
        "$GUEST_CACHE/kernel/modules"/* | sha256sum | cut -d' ' -f1)
    [ -f "$image" ] && [ "$(cat "$image.key" 2>/dev/null)" = "$key" ] && return 0

    scratch=$(mktemp -d "$GUEST_CACHE/image.XXXXXX")
    stage=$scratch
    mkdir -p "$stage/bin" "$stage/proc" "$stage/sys" "$stage/dev"
    cp /bin/busybox "$stage/bin/busybox"
    cp "$GUEST_PIECES/init" "$stage/init"
    chmod 0755 "$stage/init"
    cp -r "$GUEST_CACHE/kernel/modules" "$stage/modules"
    (cd "$stage" && find . | LC_ALL=C sort | cpio -o -H newc -R 0:0 --quiet | gzip -1) >"$image.new"
    rm -rf "$stage"
    scratch=
    mv "$image.new" "$image"
    echo "$key" >"$image.key"
}

# QEMU's option lists double a comma inside a value.
qemu_escape() {
    printf '%s' "${1//,/,,}"
}

qemu_pid=
tail_pid=
work=
# A half-made piece of the cache, removed if the script ends early.
scratch=
# shellcheck disable=SC2317 # run by the trap
guest_cleanup() {
    local status=$?
    if [ -n "$qemu_pid" ]; then
        kill -KILL "$qemu_pid" 2>/dev/null || true
        wait "$qemu_pid" 2>/dev/null || true
    fi
    [ -n "$tail_pid" ] && kill "$tail_pid" 2>/dev/null
    [ -n "$work" ] && rm -rf "$work"
    [ -n "$scratch" ] && rm -rf "$scratch"
    exit "$status"
}
trap guest_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# guest_start CONSOLE APPEND SHARE ACCEL...: boots the machine in the
# background (qemu_pid), its console into the file CONSOLE, the kernel
# command line extended by APPEND, the folder SHARE (none when empty) as the
# results share.
guest_start() {
    local console=$1 append=$2 share=$3
    shift 3
    local shares=(-virtfs "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap")
    [ -n "$share" ] && shares+=(-virtfs \
        "local,path=$(qemu_escape "$share"),mount_tag=results,security_model=none,multidevs=remap")
    qemu-system-x86_64 -nodefaults -no-user-config -no-reboot -display none \
        "$@" -m "$GUEST_MEMORY" -smp "$GUEST_CPUS" \
        -kernel "$GUEST_CACHE/kernel/vmlinuz" -initrd "$GUEST_CACHE/initramfs.img" \
        -append "console=ttyS0 panic=-1 quiet loglevel=4 $append" \
        -chardev "file,id=console,path=$(qemu_escape "$console")" -serial chardev:console \
        "${shares[@]}" </dev/null &
    qemu_pid=$!
}

# guest_wait SECONDS: waits for the machine to power off; false if it still
# runs after SECONDS, and then it is ended.
guest_wait() {
    local deadline=$((SECONDS + $1))
    while kill -0 "$qemu_pid" 2>/dev/null; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            kill -KILL "$qemu_pid" 2>/dev/null || true
            wait "$qemu_pid" 2>/dev/null || true
            qemu_pid=
            return 1
        fi
        sleep 0.2
    done
    wait "$qemu_pid" 2>/dev/null || true
    qemu_pid=
}

# guest_accel: sets ACCEL to QEMU's options for the fastest way that boots
# here. Some KVM hosts hang Debian's kernel in its decompressor without a
# word; the outcome of a probe boot is kept for this host, QEMU and kernel.
guest_accel() {
    # Without -smap, every Wine process crashes the guest's kernel.
    ACCEL=(-accel "tcg,thread=multi" -cpu "max,-smap")
    [ -r /dev/kvm ] && [ -w /dev/kvm ] || return 0
    local record=$GUEST_CACHE/kvm-probe key verdict qemu
    qemu=$(qemu-system-x86_64 --version)
    key="$(uname -r) ${qemu%%$'\n'*} $(cat "$GUEST_CACHE/kernel/version")"
    key+=" $(grep -m1 '^model name' /proc/cpuinfo)"
    if [ -f "$record" ] && [ "$(head -n1 "$record")" = "$key" ]; then
        verdict=$(sed -n 2p "$record")
    else
        # A host whose KVM cannot run the kernel fills QEMU's error output.
        guest_start "$work/probe.log" orvalis.probe "" -accel kvm -cpu host 2>"$work/probe.err"
        verdict=no
        guest_wait "$GUEST_PROBE_SECONDS" && grep -q 'orvalis-guest: probe booted' "$work/probe.log" &&
            verdict=yes
        printf '%s\n%s\n' "$key" "$verdict" >"$record"
    fi
    [ "$verdict" = yes ] && ACCEL=(-accel kvm -cpu host)
    return 0
}

# guest_reaches_job CONSOLE: waits, within the boot's own limit, for the
# machine to start its job; otherwise ends it and returns 1.
guest_reaches_job() {
    local deadline=$((SECONDS + GUEST_BOOT_SECONDS))
    until grep -q 'orvalis-guest: running the job' "$1" 2>/dev/null; do
        if ! kill -0 "$qemu_pid" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
            # A machine that ended may have reached its job after the look above.
            grep -q 'orvalis-guest: running the job' "$1" 2>/dev/null && return 0
            guest_wait 0 || true
            return 1
        fi
        sleep 0.2
    done
}

# show_console FILE REASON: says why the guest failed, with its console.
show_console() {
    echo "$2; its console:" >&2
    sed 's/^/  guest: /' "$1" >&2 2>/dev/null || true
}

main() {
    ensure_packages guest
    guest_kernel
    guest_udev
    guest_image
    work=$(mktemp -d --tmpdir orvalis-guest.XXXXXX)
    local results=$build_dir/guest status
    guest_accel
    echo "Guest: ${ACCEL[*]}, ${GUEST_CPUS} CPUs, ${GUEST_MEMORY} MiB"

    rm -rf "$results"
    mkdir -p "$results"
    # Run by bash in the guest: the caller's home and cache, and the command.
    {
        printf 'export HOME=%q XDG_CACHE_HOME=%q ORVALIS_GUEST_UDEV=%q\n' "$HOME" \
            "${XDG_CACHE_HOME:-$HOME/.cache}" "$GUEST_CACHE/udev/root"
        printf 'cd %q || exit 1\n' "$ORVALIS_ROOT"
        printf 'exec /bin/bash %q' "$GUEST_PIECES/inside.sh"
        printf ' %q' "${command[@]}"
        printf '\n'
    } >"$results/job"

    # Now and then a software-emulated boot stalls in the kernel's start
    # (a soft lock-up on the first CPU); a second boot gets through.
    local attempt
    for attempt in 1 2; do
        guest_start "$results/console.log" "" "$results" "${ACCEL[@]}"
        guest_reaches_job "$results/console.log" && break
        if [ "$attempt" -eq 2 ]; then
            show_console "$results/console.log" "The guest did not reach its job"
            exit 1
        fi
        show_console "$results/console.log" "The guest did not reach its job; booting it once more"
        rm -f "$results/console.log"
    done
    tail -n +1 -F --pid="$qemu_pid" "$results/output.log" 2>/dev/null &
    tail_pid=$!
    if ! guest_wait "$timeout"; then
        echo "The guest still ran after $timeout s and was ended; its console is in $results/console.log" >&2
        exit 1
    fi
    wait "$tail_pid" 2>/dev/null || true
    tail_pid=
    if ! status=$(cat "$results/status" 2>/dev/null); then
        show_console "$results/console.log" "The guest ended without a status"
        exit 1
    fi
    exit "$status"
}

main
