#!/usr/bin/env bash
# The README's commands as a user runs them, from a folder outside the clone,
# on the machine itself (not inside the host root): the table user_flow.txt
# of (setup, command, expected output, expected exit status), whose outputs
# are in expected/user_flow/. scripts/test runs it after the suite.
set -euo pipefail
tests=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)
project=$(dirname "$tests")
work=$(mktemp -d /tmp/qlx_user_flow.XXXXXX)
trap 'rm -rf "$work"' EXIT
export lint_design=$project/scripts/report_unconnected_ports host=$project/scripts/host
# Only the designs: the report program's own fixtures stay out.
mkdir "$work/designs"
cp "$tests"/fixtures/lint/*.v "$tests"/fixtures/user_flow/* "$work/designs"/
"$tests/run_transcripts.sh" "$tests/user_flow.txt" "$tests/expected/user_flow" "$work/rows" "$work/designs" |
    sed 's/^/user flow: /'
# The SARIF logs that the rows wrote, with the validator that the suite's
# build installed.
validator=$project/build/sarif-validator/node_modules/@microsoft/sarif-multitool-linux
"$project/scripts/host" python3 "$tests/validate_sarif.py" "$validator/Sarif.Multitool" "$validator/sarif-2.1.0.json" \
    "$work/rows" | sed 's/^/user flow: /'
