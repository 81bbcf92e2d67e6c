# Sourced by the project's commands: package set-up and the build.
# shellcheck shell=bash

ORVALIS_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The system's own tools that the scripts use (depmod, modprobe, chroot)
# live in the sbin folders, which Debian leaves off a user's PATH.
for _dir in /usr/local/sbin /usr/sbin /sbin; do
    [[ :$PATH: == *:$_dir:* ]] || PATH=$PATH:$_dir
done
unset _dir

# ensure_packages GROUP...: installs the listed packages of those groups
# that are not installed yet.
ensure_packages() {
    local wanted=() missing=() group name g
    while read -r group name _; do
        case "$group" in ''|'#'*) continue ;; esac
        for g in "$@"; do
            [ "$group" = "$g" ] && wanted+=("$name")
        done
    done < "$ORVALIS_ROOT/scripts/packages.txt"

    for name in "${wanted[@]}"; do
        [[ $(dpkg-query -W -f='${Status}' "$name" 2>/dev/null) == *'install ok installed'* ]] ||
            missing+=("$name")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || {
            echo "Missing packages: ${missing[*]}. Install them as root, or install sudo." >&2
            return 1
        }
        sudo=(sudo)
    fi
    # Through env: sudo's env_reset would drop a variable set in front of it.
    apt_get "${sudo[@]}" apt-get update -qq &&
        apt_get "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
            --no-install-recommends "${missing[@]}"
}

# How long an apt-get waits for apt's or dpkg's lock while another process
# holds it: a desktop's updates, or a second command started at the same time.
ORVALIS_APT_LOCK_SECONDS=${ORVALIS_APT_LOCK_SECONDS:-900}

# apt_get COMMAND...: runs COMMAND, an apt-get, again for as long as it fails
# only because another process holds one of apt's locks, up to
# ORVALIS_APT_LOCK_SECONDS; then fails, naming that process. apt-get update
# does not wait for a lock by itself, and install waits only for dpkg's.
apt_get() {
    local deadline=$((SECONDS + ORVALIS_APT_LOCK_SECONDS)) errors status waited=
    errors=$(mktemp)
    while :; do
        status=0
        "$@" 2>"$errors" || status=$?
        if [ "$status" -eq 0 ] || ! grep -q 'Could not get lock' "$errors"; then
            cat "$errors" >&2
            rm -f "$errors"
            return "$status"
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            cat "$errors" >&2
            echo "apt's lock was still held after ${ORVALIS_APT_LOCK_SECONDS} s:" \
                "$(grep -m1 -o 'held by process.*' "$errors" || echo "by another process")" >&2
            rm -f "$errors"
            return "$status"
        fi
        [ -n "$waited" ] || echo "Waiting for apt's lock: $(grep -m1 'Could not get lock' "$errors")" >&2
        waited=1
        sleep 2
    done
}

# The options of build/, which the run and the test command share: a cache
# left with other values by an earlier configure must not decide what runs.
# shellcheck disable=SC2034 # read by the commands that source this
MAIN_BUILD_OPTIONS=(-DORVALIS_BUILD_TESTS=ON -DORVALIS_SANITIZE=OFF -DQT_MAJOR_VERSION=5
    -DORVALIS_WARNINGS_AS_ERRORS=ON)
# The options of build-qt6/, the test command's run against Qt 6.
# shellcheck disable=SC2034 # read by the commands that source this
QT6_BUILD_OPTIONS=(-DORVALIS_BUILD_TESTS=ON -DORVALIS_SANITIZE=OFF -DQT_MAJOR_VERSION=6
    -DORVALIS_WARNINGS_AS_ERRORS=ON)
# The options of build-asan/, the test command's sanitizer run.
# shellcheck disable=SC2034 # read by the commands that source this
SANITIZER_BUILD_OPTIONS=(-DORVALIS_BUILD_TESTS=ON -DORVALIS_SANITIZE=ON -DQT_MAJOR_VERSION=5
    -DORVALIS_WARNINGS_AS_ERRORS=ON)

# build DIR [cmake options...] [-- build options...]: configures DIR with the
# options, on every run, and builds it (everything, or what the build options
# name, e.g. -- --target orvalis); a failed configure stops it, whether or not
# the caller tests the result.
build() {
    local dir=$1 configure=() arg
    shift
    while [ $# -gt 0 ]; do
        arg=$1
        shift
        [ "$arg" = -- ] && break
        configure+=("$arg")
    done
    cmake -S "$ORVALIS_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" >/dev/null &&
        cmake --build "$dir" --parallel "$(nproc)" "$@"
}

# sanitized COMMAND...: runs COMMAND with the options of the sanitizer run.
# Under X, Qt would load Mesa's GL driver, which the window never uses: the
# driver leaks, and is unloaded before LeakSanitizer reports, so no
# suppression could name it. The sanitizers split their options at blanks
# unless a value is quoted, and the checkout's path may have some.
sanitized() {
    QT_XCB_GL_INTEGRATION=none \
    ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:print_stacktrace=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=\"$ORVALIS_ROOT/tests/lsan.supp\":print_suppressions=0" \
        "$@"
}
