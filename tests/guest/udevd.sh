#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# udevd.sh COMMAND...: inside the guest of tests/guest/guest.sh, runs COMMAND
# with a udev daemon, as on a desktop: Debian's udev, which guest.sh unpacked
# (ORVALIS_GUEST_UDEV), laid over the guest's root (its writes go to the
# guest's tmpfs), the devices there already announced, and the daemon ended
# after COMMAND. Exits with COMMAND's status; 77 outside the guest.
set -euo pipefail
if [ "${ORVALIS_GUEST:-}" != 1 ]; then
    echo "SKIP: runs in the emulated machine of tests/guest/guest.sh"
    exit 77
fi
tree=${ORVALIS_GUEST_UDEV:?the guest job names no udev tree}
# The host's root has /lib as a link into /usr; the package's folders follow it.
tar -C "$tree" -cf - . | tar -C / --keep-directory-symlink -xf -
# The guest's job runs in a chroot, where systemd's tools refuse to act.
export SYSTEMD_IGNORE_CHROOT=1
udevadm hwdb --update >/dev/null 2>&1 || true
# The daemon and its workers go, whatever COMMAND did.
# shellcheck disable=SC2317 # run by the trap
stop() {
    udevadm control --exit -t 10 2>/dev/null || true
    for _ in $(seq 100); do
        pidof systemd-udevd >/dev/null || return 0
        sleep 0.1
    done
    # shellcheck disable=SC2046 # one pid a word
    kill -KILL $(pidof systemd-udevd) 2>/dev/null || true
}
trap stop EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
/lib/systemd/systemd-udevd --daemon
started=
for _ in $(seq 100); do
    udevadm control --ping -t 5 2>/dev/null && { started=1; break; }
    sleep 0.1
done
[ -n "$started" ] || { echo "systemd-udevd did not start" >&2; exit 1; }
udevadm trigger --action=add
udevadm settle -t 30
echo "udevd $(udevadm --version) running"
status=0
"$@" || status=$?
exit "$status"
