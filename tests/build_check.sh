#!/usr/bin/env bash
# The first command's build check, on a copy of the clone with a copy of its
# build: a run with nothing changed builds nothing and takes no digest; one
# after a source is touched takes the digest once, finds the content the
# same and builds nothing; one after a source's content changed builds
# (the change makes the build fail at once, which shows that it ran); a
# content change that keeps its time, and a clone that moved, are built
# anew; and the SystemVerilog front end, where the host's Yosys has it, is
# not built.
# Whether it takes a digest is seen through a sha256sum stand-in on PATH
# that logs its calls. scripts/test runs it after the user flows, which
# leave the clone's build/release current.
set -euo pipefail
project=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
work=$(mktemp -d /tmp/qlx_build_check.XXXXXX)
trap 'rm -rf "$work"' EXIT
clone=$work/clone
mkdir "$clone"
# (cp -a, not tar: tar keeps whole seconds of the times, not nanoseconds)
for entry in "$project"/* "$project"/.[!.]*; do
    case ${entry##*/} in build | .git) ;; *) cp -a "$entry" "$clone/" ;; esac
done
mkdir -p "$clone/build/release"
cp -p "$project"/build/release/{report_unconnected_ports,qlx_unconnected_ports.so,qlx_unconnected_ports_lint} \
    "$project"/build/release/sources.{sha256,sorted_stat} "$clone/build/release/"

mkdir "$work/bin"
printf '#!/bin/sh\necho called >>%s/calls\nexec %s "$@"\n' "$work" "$(command -v sha256sum)" >"$work/bin/sha256sum"
chmod +x "$work/bin/sha256sum"

failures=0
# run NAME STATUS DIGESTS [TEXT]: the first command prints its flow; it
# must exit with STATUS, having taken a digest DIGESTS times (0 or 1), and
# print TEXT where given.
run() {
    local status=0
    : >"$work/calls"
    (cd "$work" && PATH=$work/bin:$PATH "$clone/scripts/report_unconnected_ports" -print-flow design.v >"$work/out" 2>&1) ||
        status=$?
    local digests
    digests=$(sort -u "$work/calls" | wc -l)
    if [ "$status" != "$2" ] || [ "$digests" != "$3" ] || ! grep -qF -- "${4:-}" "$work/out"; then
        echo "build check: $1: exit status $status (expected $2), $digests digests (expected $3)"
        cat "$work/out"
        failures=$((failures + 1))
    fi
}
run "nothing changed" 0 0 "hierarchy"
touch "$clone/flow/flow_script.h"
run "a source touched" 0 1 "hierarchy"
run "then nothing changed" 0 0 "hierarchy"
echo 'message(FATAL_ERROR "the build check built")' >>"$clone/CMakeLists.txt"
run "a source changed" 2 1 "the build check built"

# A copy that builds in full: a source whose content changes while its time
# stays (as cp -p, rsync -a and tar x keep it) is built anew, and the new
# program runs; moved to another folder, the copy builds again and lints
# the bundled example where it now lies.
full=$work/full
mkdir "$full"
for entry in "$project"/* "$project"/.[!.]*; do
    case ${entry##*/} in build | .git) ;; *) cp -a "$entry" "$full/" ;; esac
done
check_help() {
    local name=$1 text=$2 status=0
    (cd "$work" && "$full/scripts/report_unconnected_ports" -h >"$work/out" 2>&1) || status=$?
    if [ $status != 0 ] || ! grep -qF -- "$text" "$work/out"; then
        echo "build check: $name: exit status $status, or the help lacks: $text"
        cat "$work/out"
        failures=$((failures + 1))
    fi
}
check_help "a first build" "Without arguments it works on the bundled example"
source=$full/flow/report_unconnected_ports.cc
cp -p "$source" "$work/source.bak"
sed -i 's/Without arguments it works on the bundled example/Without arguments it lints the bundled example/' "$source"
touch -r "$work/source.bak" "$source"
check_help "a content changed, its time kept" "Without arguments it lints the bundled example"
mv "$full" "$work/moved"
full=$work/moved
status=0
(cd "$work" && "$full/scripts/report_unconnected_ports" >"$work/out" 2>&1) || status=$?
if [ $status != 0 ] || ! grep -qF "linting the bundled example, $full/examples/example.v" "$work/out"; then
    echo "build check: a clone moved: exit status $status, or the bundled example was not found where it lies"
    cat "$work/out"
    failures=$((failures + 1))
fi

# The SystemVerilog front end on a host whose Yosys has read_slang itself
# (here a stand-in on PATH, of release 0.67, which scripts/host runs
# natively): nothing is built, and the build says so for the flow.
mkdir "$work/builtin_bin"
printf '#!/bin/sh\necho "-DYOSYS_MAJOR=0 -DYOSYS_MINOR=67"\n' >"$work/builtin_bin/yosys-config"
printf '#!/bin/sh\ncase "$*" in *"help read_slang"*) echo "    read_slang [options] [filename]" ;; -V) echo "Yosys 0.67" ;; esac\n' \
    >"$work/builtin_bin/yosys"
chmod +x "$work/builtin_bin/yosys-config" "$work/builtin_bin/yosys"
status=0
PATH=$work/builtin_bin:$PATH "$project/scripts/build_frontend" "$work/frontend" >"$work/out" 2>&1 || status=$?
if [ $status != 0 ] || [ "$(cat "$work/frontend/builtin" 2>/dev/null)" != "Yosys 0.67" ] || [ -e "$work/frontend/slang.so" ] ||
   [ -e "$work/frontend/build" ]; then
    echo "build check: a host with read_slang: exit status $status, and it built or marked nothing as it should"
    cat "$work/out"
    failures=$((failures + 1))
fi
[ $failures -eq 0 ]
echo "build check: 8 checks as expected"
