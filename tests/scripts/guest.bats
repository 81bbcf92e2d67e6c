#!/usr/bin/env bats
# SPDX-License-Identifier: MIT OR Apache-2.0
# tests/guest/guest.sh with QEMU and the kernel package's tools as shims, in a
# temporary XDG_CACHE_HOME: the machine does what the case says, and the
# cache is made from a stand-in package, laid out as Debian 12's or 13's is.
# A failure must make the script exit non-zero and leave no QEMU running; the
# cache must be made again when a piece of it is missing, and a failed
# preparation must leave none.

# Sourced, as bats's load would, in a way shellcheck follows too.
# shellcheck source=tests/scripts/failures.bash
source "$BATS_TEST_DIRNAME/failures.bash"

setup() {
    # The start-up image is made for real, from the machine's busybox.
    [ -x /bin/busybox ] && command -v cpio >/dev/null ||
        skip "busybox-static and cpio (group guest of scripts/packages.txt) are not installed"
    setup_scripts
    mkdir -p "$root/tests"
    cp -r "$BATS_TEST_DIRNAME/../guest" "$root/tests/"
    export XDG_CACHE_HOME=$tmp/cache
    cache=$XDG_CACHE_HOME/orvalis/guest
    # The kernel package: a boot folder and two modules, whatever is asked
    # for, in the folder and compression that $tmp/layout names.
    shim apt-cache 'echo "  Depends: linux-image-9.9-test"'
    # The udev packages come as one stand-in package with the daemon alone.
    shim apt-get "[ \"\$1\" = update ] && exit 0
        [ -e \"$tmp/no-download\" ] && exit 100
        case \"\$*\" in
        *linux-image*) echo download >>\"$tmp/downloads\"; touch linux-image-9.9-test.deb ;;
        *) echo udev >>\"$tmp/udev-downloads\"; touch udev.deb ;;
        esac"
    shim dpkg-deb "case \"\$2\" in *udev.deb)
            mkdir -p \"\$3/lib/systemd\"; touch \"\$3/lib/systemd/systemd-udevd\"; exit 0 ;;
        esac
        read -r tree compress <\"$tmp/layout\"
        kernel=\$3/\$tree/9.9-test/kernel
        mkdir -p \"\$3/boot\" \"\$kernel\"
        touch \"\$3/boot/vmlinuz-9.9-test\"
        for m in a b; do
            case \$compress in
            xz) echo \"module \$m\" | xz -c >\"\$kernel/\$m.ko.xz\" ;;
            zst) echo \"module \$m\" | zstd -qc >\"\$kernel/\$m.ko.zst\" ;;
            *) echo \"module \$m\" >\"\$kernel/\$m.ko\" ;;
            esac
        done"
    # Like Debian's kmod, both look only under lib/modules. modprobe names a
    # module built in, and a module two others need twice.
    shim depmod '[ -d "$2/lib/modules/$3" ]'
    shim modprobe 'while [ "$1" != -d ]; do shift; done
        echo "builtin virtio_pci"
        found=$(find "$2/lib/modules/9.9-test/" -name "*.ko*" | sort)
        [ -n "$found" ] || exit 1
        printf "insmod %s\n" $found $found'
    echo "lib/modules plain" >"$tmp/layout"
    # The machine: $tmp/machine says what it does once booted; a KVM probe never boots.
    shim qemu-system-x86_64 "[ \"\$1\" = --version ] && { echo 'QEMU emulator version 0'; exit 0; }
        case \"\$*\" in *orvalis.probe*) exit 0 ;; esac
        # A machine still running when the next one boots is noted.
        if [ -s \"$tmp/qemu.pid\" ] && state=\$(ps -o stat= -p \"\$(cat \"$tmp/qemu.pid\")\") &&
            [[ \$state != Z* ]]; then echo \$\$ >>\"$tmp/overlaps\"; fi
        echo \$\$ >\"$tmp/qemu.pid\"
        for a in \"\$@\"; do
            case \"\$a\" in
            file,id=console,path=*) console=\${a#file,id=console,path=} ;;
            *mount_tag=results*) share=\${a#local,path=}; share=\${share%%,mount_tag=*} ;;
            esac
        done
        read -r does <\"$tmp/machine\"
        if [ \"\$does\" = 'dies once' ]; then
            [ -e \"$tmp/died\" ] || { touch \"$tmp/died\"; exit 1; }
            does='status 0'
        fi
        if [ \"\$does\" = 'stalls once' ]; then
            [ -e \"$tmp/stalled\" ] || { touch \"$tmp/stalled\"; exec sleep 600; }
            does='status 0'
        fi
        [ \"\$does\" = dies ] && exit 1
        echo 'orvalis-guest: running the job' >>\"\$console\"
        case \"\$does\" in
        hangs) exec sleep 600 ;;
        status*) echo 'the job ran' >\"\$share/output.log\"; echo \"\${does#status }\" >\"\$share/status\" ;;
        esac"
    echo "status 0" >"$tmp/machine"
}

# run_case EXPECTED [OPTIONS...]: guest.sh with the machine the case set up.
run_case() {
    local expected=$1
    shift
    run in_session "$root/tests/guest/guest.sh" "$@" -- true
    fails_with "$expected"
    nothing_left
}

@test "guest.sh: the job's output and exit code come back" {
    echo "status 3" >"$tmp/machine"
    run_case 3
    [[ $output == *"the job ran"* ]]
}

@test "guest.sh: a machine that ends before its job, or without a status" {
    local does
    for does in dies silent; do
        echo "$does" >"$tmp/machine"
        run_case failure
        [[ $output == *"guest"* ]]
    done
}

@test "guest.sh: a machine that stalls or dies once is ended and booted again" {
    # The boot's limit, cut in this copy so that a stall shows within seconds.
    sed -i 's/^GUEST_BOOT_SECONDS=.*/GUEST_BOOT_SECONDS=3/' "$root/tests/guest/guest.sh"
    grep -qx 'GUEST_BOOT_SECONDS=3' "$root/tests/guest/guest.sh"
    local does
    for does in "dies once" "stalls once"; do
        echo "$does" >"$tmp/machine"
        run_case 0
        [[ $output == *"booting it once more"* ]]
        [ ! -e "$tmp/overlaps" ] || { echo "a machine booted while the one before still ran" >&2; return 1; }
    done
}

@test "guest.sh: a job beyond its time limit is ended with its machine" {
    echo hangs >"$tmp/machine"
    run_case failure --timeout 2
    [[ $output == *"still ran after 2 s"* ]]
}

@test "guest.sh: stopped by SIGTERM, it ends its machine" {
    echo hangs >"$tmp/machine"
    # Without bats' descriptor 3, which a process left behind would hold, and the case with it.
    in_session "$root/tests/guest/guest.sh" -- true 3>&- &
    local runner=$! status=0
    for _ in $(seq 200); do
        [ -s "$tmp/qemu.pid" ] && break
        sleep 0.1
    done
    [ -s "$tmp/qemu.pid" ]
    kill -TERM "$(cat "$tmp/session")"
    for _ in $(seq 100); do
        kill -0 "$runner" 2>/dev/null || break
        sleep 0.1
    done
    ! kill -0 "$runner" 2>/dev/null || { echo "guest.sh still runs 10 s after SIGTERM" >&2; return 1; }
    wait "$runner" || status=$?
    [ "$status" -eq 143 ]
    nothing_left
}

@test "guest.sh: the cache is made again when a piece is missing, and a failed download leaves none" {
    touch "$tmp/no-download"
    run_case failure
    [ ! -e "$cache/kernel" ] && ! compgen -G "$cache/unpack.*"

    rm "$tmp/no-download"
    run_case 0
    [ "$(wc -l <"$tmp/downloads")" -eq 1 ]
    [ "$(cat "$cache/kernel/modules/order")" = "$(printf 'a.ko\nb.ko')" ]

    rm "$cache/kernel/vmlinuz"
    run_case 0
    [ "$(wc -l <"$tmp/downloads")" -eq 2 ]

    rm "$cache/initramfs.img"
    run_case 0
    [ -s "$cache/initramfs.img" ] && [ "$(wc -l <"$tmp/downloads")" -eq 2 ]

    # The udev daemon, made once, again only when missing, and named to the job.
    [ -e "$cache/udev/root/lib/systemd/systemd-udevd" ] && [ "$(wc -l <"$tmp/udev-downloads")" -eq 1 ]
    grep -q "ORVALIS_GUEST_UDEV=$cache/udev/root" "$root/build/guest/job"
    rm -r "$cache/udev/root"
    run_case 0
    [ -e "$cache/udev/root/lib/systemd/systemd-udevd" ] && [ "$(wc -l <"$tmp/udev-downloads")" -eq 2 ]

    echo uinput >>"$root/tests/guest/modules.txt"
    run_case 0
    [ "$(wc -l <"$tmp/downloads")" -eq 3 ]
    ! compgen -G "$cache/unpack.*" && ! compgen -G "$cache/image.*"
}

@test "guest.sh: the modules reach the image plain from either layout of the kernel package" {
    command -v xz >/dev/null && command -v zstd >/dev/null ||
        skip "xz-utils and zstd (group guest of scripts/packages.txt) are not installed"
    local layout m
    for layout in "lib/modules plain" "usr/lib/modules xz" "usr/lib/modules zst"; do
        echo "$layout" >"$tmp/layout"
        rm -rf "$cache"
        run_case 0
        [ "$(cat "$cache/kernel/modules/order")" = "$(printf 'a.ko\nb.ko')" ]
        for m in a b; do
            [ "$(gzip -dc "$cache/initramfs.img" | cpio -i --quiet --to-stdout "modules/$m.ko")" = "module $m" ]
        done
    done
}

@test "guest.sh: modules of new contents under the same names make the start-up image again" {
    run_case 0
    [ "$(gzip -dc "$cache/initramfs.img" | cpio -i --quiet --to-stdout modules/a.ko)" = "module a" ]
    # As a kernel package fetched again may bring, same version, same names.
    echo "module a, rebuilt" >"$cache/kernel/modules/a.ko"
    run_case 0
    [ "$(gzip -dc "$cache/initramfs.img" | cpio -i --quiet --to-stdout modules/a.ko)" = "module a, rebuilt" ] ||
        { echo "the image still holds the old module" >&2; return 1; }
}
