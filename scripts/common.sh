# Sourced by the project's commands: package set-up and the build.
# shellcheck shell=bash

ORVALIS_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# ensure_packages GROUP...: installs the listed packages of those groups
# that are not installed yet.
ensure_packages() {
    local wanted=() missing=() group name
    while read -r group name _; do
        case "$group" in ''|'#'*) continue ;; esac
        for g in "$@"; do
            [ "$group" = "$g" ] && wanted+=("$name")
        done
    done < "$ORVALIS_ROOT/scripts/packages.txt"

    for name in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$name")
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
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

# build DIR [cmake options...]: configures (once) and builds into DIR.
build() {
    local dir=$1
    shift
    cmake -S "$ORVALIS_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" --parallel "$(nproc)"
}
