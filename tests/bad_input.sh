#!/bin/sh
# Input that the command cannot report on ends it with the host's error,
# never with an abort or a hang: a source location that does not parse (the
# error names the text, the field and what carried it), or a wire of
# negative width. No report is written then, and the reports of an earlier
# run stay whole. Each row below reads a fixture and selects one module of it.
# usage: bad_input.sh YOSYS PLUGIN TESTS_DIR WORK_DIR
set -eu
yosys=$1 plugin=$2 tests=$3 work=$4
rm -rf "$work"
mkdir -p "$work/out"
cd "$work"
run() { "$yosys" -q -m "$plugin" -p "read_rtlil $tests/fixtures/$1; qlx_unconnected_ports -outputdir out $2" 2>&1; }

run bad_input.il "-json -text typical_module" >/dev/null
cp out/unconnected_ports.json out/unconnected_ports.txt .

failures=0
while IFS='|' read -r fixture module options message; do
    case $fixture in '#'*|'') continue ;; esac
    fixture=$(echo $fixture) module=$(echo $module) options=$(echo $options) message=$(echo "$message" | sed 's/^ *//')
    if got=$(run "$fixture" "$options $module"); then
        echo "$module: the command succeeded; expected: $message"
        failures=$((failures + 1))
    elif [ "$got" != "ERROR: $message" ]; then
        printf '%s:\n  expected: ERROR: %s\n  got:      %s\n' "$module" "$message" "$got"
        failures=$((failures + 1))
    fi
done <<'TABLE'
# fixture      | module            | options     | the error
#
# A port's own src fails in both reports.
bad_input.il   | bad_empty         | -json -text | Cannot parse the src attribute of wire `p' in module `bad_empty': "" has no number for its begin line.
bad_input.il   | bad_letters       | -json -text | Cannot parse the src attribute of wire `p' in module `bad_letters': "a.v:x.1-2.3" has no number for its begin line.
bad_input.il   | bad_end_column    | -text       | Cannot parse the src attribute of wire `p' in module `bad_end_column': "a.v:1.2-3." has no number for its end column.
bad_input.il   | bad_overflow      | -json       | Cannot parse the src attribute of wire `p' in module `bad_overflow': "a.v:99999999999999999999.1-2.3" has a number past the 64-bit range for its begin line.
# A path with colons that fails with the path to its last colon too: the
# failure with the path to the first colon stands.
bad_input.il   | bad_drive_letter  | -json -text | Cannot parse the src attribute of wire `p' in module `bad_drive_letter': "D:/work/a.v:x.1-2.3" has no number for its begin line.
bad_input.il   | bad_drive_end     | -text       | Cannot parse the src attribute of wire `p' in module `bad_drive_end': "D:/a.v:1.2-3." has no number for its begin line.
# A module's src or src_entity is read only for the JSON report, which comes
# first: it stops both reports when both are asked for (and reports.txt shows
# that it leaves the text report alone).
bad_input.il   | bad_module_src    | -text -json | Cannot parse the src attribute of module `bad_module_src': "broken" has no number for its begin line.
bad_input.il   | bad_src_entity    | -json       | Cannot parse the src_entity attribute of module `bad_src_entity': "" has no number for its begin line.
# A wire of negative width, as Yosys's Verilog front end makes of
# `input [2147483650:2147483640] a`: an error at once, not a hang.
negative_width.il | bad_negative_width | -json -text | Wire `a' in module `bad_negative_width' has a negative width (-4): the design is invalid.
# ...also where it is no port.
negative_width.il | bad_negative_inner | -text      | Wire `w' in module `bad_negative_inner' has a negative width (-9): the design is invalid.
TABLE

cmp out/unconnected_ports.json unconnected_ports.json
cmp out/unconnected_ports.txt unconnected_ports.txt
test "$(ls -A out | tr '\n' ' ')" = "unconnected_ports.json unconnected_ports.txt "
[ $failures -eq 0 ]
echo "every error as expected; the earlier reports stay whole"
