#!/usr/bin/env bash
# The first command's build check, on a copy of the clone with a copy of its
# build: a run with nothing changed builds nothing and takes no digest; one
# after a source is touched takes the digest once, finds the content the
# same and builds nothing; one after a source's content changed builds
# (the change makes the build fail at once, which shows that it ran); and
# the SystemVerilog front end, where the host's Yosys has it, is not built.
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
echo "build check: 5 checks as expected"
