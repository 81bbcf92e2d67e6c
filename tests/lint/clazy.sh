#!/usr/bin/env bash
# SPDX-License-Identifier: MIT OR Apache-2.0
# Usage: clazy.sh SOURCE BUILD
# clazy, KDE's analyser of Qt code, over the project's own sources as the
# build folder BUILD compiles them (its compile_commands.json): the
# program, the tools, the tests and the benchmarks that BUILD has, with the
# headers they include from the checkout SOURCE; generated code and system
# headers are left out. Any warning fails.
set -euo pipefail
source=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)

# Levels 0 to 2 (Qt's pitfalls: detaching containers, wrong connects, needless
# copies and allocations, ...) and the manual checks that catch a mistake
# rather than ask for another style, less what contradicts the design:
checks=level2
checks+=,no-old-style-connect # connections are made by signature strings (SIGNAL and SLOT)
checks+=,no-connect-by-name   # the form's slots are connected by name, as uic's forms are
checks+=,assert-with-side-effects,container-inside-loop,heap-allocated-small-trivial-type
checks+=,ifndef-define-typo,isempty-vs-count,qhash-with-char-pointer-key,qproperty-type-mismatch
checks+=,qstring-varargs,signal-with-return-value
checks+=,thread-with-slots,tr-non-literal,unexpected-flag-enumerator-value
checks+=,use-arrow-operator-instead-of-data
# The tests, the tools and the benchmarks, less three more:
dev_checks=$checks
dev_checks+=,no-qstring-allocations          # a test's message is made once, on failure, often inside Qt Test's QTRY_ macros
dev_checks+=,no-ctor-missing-parent-argument # test objects, style proxies and test windows never get a parent
dev_checks+=,no-non-pod-global-static        # a global costs a test's start only; BENCHMARK registers each benchmark through one

files=()
while IFS= read -r file; do
    files+=("$file")
done < <(/usr/bin/python3 - "$build/compile_commands.json" "$source" "$build" <<'EOF'
import json, os, sys
database, source, build = sys.argv[1:]
own = tuple(os.path.join(source, d) + os.sep for d in ('app', 'input', 'ui', 'tools', 'tests', 'benchmarks'))
seen = set()
for entry in json.load(open(database)):
    path = os.path.normpath(os.path.join(entry['directory'], entry['file']))
    if path.startswith(own) and not path.startswith(build + os.sep) and path not in seen:
        seen.add(path)
        print(path)
EOF
)
[ ${#files[@]} -gt 0 ] || { echo "$build/compile_commands.json names none of the project's sources" >&2; exit 1; }

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# One file per run, up to four at a time (the test's PROCESSORS). The
# build's -Werror would make each finding an error, and clang stops
# after 20 of those.
jobs=$(nproc)
[ "$jobs" -le 4 ] || jobs=4
# clazy takes the folders as regular expressions.
quoted() { printf '%s' "$1" | sed 's/[][\\.*^$+?(){}|]/\\&/g'; }
source_re=$(quoted "$source") build_re=$(quoted "$build")
export source build source_re build_re checks dev_checks
printf '%s\0' "${files[@]}" |
    xargs -0 -n 1 -P "$jobs" bash -c '
        case $1 in
        "$source"/app/* | "$source"/input/* | "$source"/ui/*) set -- "$1" "$checks" ;;
        *) set -- "$1" "$dev_checks" ;;
        esac
        clazy-standalone -p "$build" --checks="$2" \
            --header-filter="^$source_re/(app|input|ui|tools|tests|benchmarks)/" \
            --ignore-dirs="^$build_re/" --extra-arg=-Wno-error "$1" 2>&1 ||
            { status=$?; echo "clazy-standalone ended with status $status on $1"; exit "$status"; }' _ \
    >"$log" || status=$?
cat "$log"
findings=$(grep -E '(warning|error):' "$log" | sort -u | wc -l || true)
echo "clazy $(clazy-standalone --version | grep -o 'clazy version [0-9.]*' | cut -d' ' -f3): ${#files[@]} files, $findings findings"
[ "${status:-0}" -eq 0 ] && [ "$findings" -eq 0 ]
