#!/usr/bin/env bash
# The README's commands as a user runs them, from a folder outside the clone,
# on the machine itself (not inside the host root): a table of (setup,
# command, expected output, expected exit status). scripts/test runs it after
# the suite.
#
# Each row runs in a fresh folder that holds the designs of
# fixtures/lint/ and fixtures/user_flow/: first the setup, then the command
# (from the row's folder, below that one), whose standard output and
# standard error must be expected/user_flow/NAME.txt: the output, then, if
# it said anything there, a line "[stderr]" and what it said there. In the
# expected text @WORK@ stands for the row's folder and @PROJECT@ for the
# clone. In the command:
#   $lint_design   scripts/report_unconnected_ports, the first command
#   $host          scripts/host
set -euo pipefail
project=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
tests=$project/tests
work=$(mktemp -d /tmp/qlx_user_flow.XXXXXX)
trap 'rm -rf "$work"' EXIT
export lint_design=$project/scripts/report_unconnected_ports host=$project/scripts/host
# What the command's report files hold doesn't depend on the folder; the
# messages do, so they are compared with the folder's name put back.

failures=0 rows=0
while IFS='|' read -r name setup folder command status; do
    case $name in '#'*|'') continue ;; esac
    rows=$((rows + 1))
    name=$(echo $name) folder=$(echo $folder) status=$(echo $status)
    row=$work/$name
    mkdir -p "$row/$folder"
    cp "$tests"/fixtures/lint/*.v "$tests"/fixtures/user_flow/* "$row"/
    got_status=0
    (
        cd "$row"
        eval "$setup"
        cd "$folder"
        eval "$command" >"$row.out" 2>"$row.err"
    ) || got_status=$?
    {
        cat "$row.out"
        if [ -s "$row.err" ]; then
            echo "[stderr]"
            cat "$row.err"
        fi
    } | sed -e "s#$row#@WORK@#g" -e "s#$project#@PROJECT@#g" >"$row.got"
    want=$tests/expected/user_flow/$name.txt
    if ! cmp -s "$row.got" "$want" || [ "$got_status" != "$status" ]; then
        echo "user flow: row $name failed: exit status $got_status (expected $status)"
        diff "$row.got" "$want" | head -20 || true
        failures=$((failures + 1))
    fi
done <<'TABLE'
# name             | setup | folder  | command                                                | status
#
# The two-module design: each module's own findings, the top's that only
# flattening shows, the instances; without -assert the run succeeds.
two                | :     | .       | $lint_design -top top two.v                            | 0
# ...with the gate, which fails on any finding.
two_assert         | :     | .       | $lint_design -top top -assert two.v                    | 1
# ...the command's own flow alone: the flattened top.
two_flattened_only | :     | .       | $lint_design -flattened-only -top top two.v            | 0
# ...the pipe table too, on request.
two_table          | :     | .       | $lint_design -table -top top two.v                     | 0
# A parameterised module instantiated twice: one finding per set of
# parameters, named as the designer wrote it.
param              | :     | .       | $lint_design -top top param.v                          | 0
# No finding: said so, with what was examined; the gate passes.
clean              | :     | .       | $lint_design -assert -top top clean.v                  | 0
# Yosys's own warnings stay in its log unless asked for.
resized            | :     | .       | $lint_design -top top resized.v                        | 0
resized_warnings   | :     | .       | $lint_design -yosys-warnings -top top resized.v        | 0
# A baseline: written, then edited by hand (a reason, a comment, a waived
# finding removed, a stale entry); the gate fails only on what it does not
# accept.
baseline           | $lint_design -top top -write-baseline written.txt two.v >/dev/null && { echo '# reviewed'; sed -e '/ clk /d' -e 's/^unread-input sub b all$/& tied low on purpose/' written.txt; echo 'unread-input sub gone all'; } >base.txt | . | cat base.txt && $lint_design -top top -assert -baseline base.txt two.v | 1
# Files and the output folder above the folder the run starts in; messages
# name files outside it by their absolute paths.
above              | mkdir -p err && mv two.v err/ok.v | err/sub | $lint_design -top top -outputdir ../out ../ok.v && ls ../out | 0
# The report files, as the command writes them, of the flattened top.
reports            | :     | .       | $lint_design -top top -outputdir reports two.v >/dev/null && cat reports/unconnected_ports.txt reports/unconnected_ports.json | 0
# A missing file, a syntax error, an unknown top: Yosys's message, exit 2.
missing_file       | :     | .       | $lint_design missing.v                                 | 2
syntax_error       | :     | .       | $lint_design broken.v                                  | 2
unknown_top        | :     | .       | $lint_design -top nosuch two.v                         | 2
# Usage: the help, and -top without files.
help               | :     | .       | $lint_design -h                                        | 0
top_without_files  | :     | .       | $lint_design -top top                                  | 2
# No files: the bundled example, named.
example            | :     | .       | $lint_design                                           | 0
# A Yosys script of the user's own through scripts/host, then the report
# program as a CI gate.
own_flow           | :     | .       | $host yosys -q -m qlx_unconnected_ports -s flow.ys && $host qlx_unconnected_ports_lint -assert reports/hierarchy/unconnected_ports.json -flattened reports/unconnected_ports.json | 1
TABLE
[ $failures -eq 0 ]
echo "user flow: $rows rows as expected, from $work"
