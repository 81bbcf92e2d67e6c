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

# tiny_root DIR: a system with bash, env and sleep, and the mount points.
tiny_root() {
    local dir=$1 tool file
    mkdir -p "$dir"/{etc,proc,sys,dev,tmp,run,root,var/cache/apt/archives}
    for tool in bash env sleep; do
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

@test "fresh.sh: the command runs in a clone with the checkout's edits, and its exit code comes back" {
    echo edited >"$root/uncommitted"
    run_case 3 -- bash -c '[ -f tests/fresh/fresh.sh ] && [ "$(< uncommitted)" = edited ] &&
        [ -z "${DISPLAY:-}${STANDIN_WINDOW:-}" ] && exit 3'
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
