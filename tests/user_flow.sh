#!/usr/bin/env bash
# A user's own design, from a folder outside the clone, the two ways the
# README gives: the first command on a Verilog file, and scripts/host with a
# Yosys script of the user's own. Runs on the machine itself (not inside the
# host root), as a user would; scripts/test runs it after the suite.
set -euo pipefail
project=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
work=$(mktemp -d /tmp/qlx_user_flow.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "user flow: $*" >&2; exit 1; }

cat >my.v <<'VERILOG'
module leaf(input [3:0] a, input spare, output [3:0] y);
  assign y = ~a;
endmodule
module top(input [3:0] a, input unused, output [3:0] y, output [1:0] floating);
  reg [3:0] q;
  always @* q = a;
  leaf u(.a(q), .spare(1'b0), .y(y));
endmodule
VERILOG
want='Name|Unconnected bits|in?|out?|Module|Line
unused|all|true|false||4
floating|all|false|true||4'
want_json='[{"bit_offsets": [], "bit_types": [], "connected_cells": [], "end_offset": 0, "in": true, "location": {"begin_column": 33, "begin_line": 4, "end_column": 39, "end_line": 4, "file_path": "my.v"}, "module": {"architecture_location": {}, "blackbox": false, "full_name": "top", "library": "", "location": {"begin_column": 1, "begin_line": 4, "end_column": 10, "end_line": 8, "file_path": "my.v"}, "name": ""}, "name": "unused", "out": false, "start_offset": 0, "upto": false}, {"bit_offsets": [], "bit_types": [], "connected_cells": [], "end_offset": 1, "in": false, "location": {"begin_column": 70, "begin_line": 4, "end_column": 78, "end_line": 4, "file_path": "my.v"}, "module": {"architecture_location": {}, "blackbox": false, "full_name": "top", "library": "", "location": {"begin_column": 1, "begin_line": 4, "end_column": 10, "end_line": 8, "file_path": "my.v"}, "name": ""}, "name": "floating", "out": true, "start_offset": 0, "upto": false}]'

# The first command, on a file of this folder, into a folder named here.
out=$("$project/scripts/report_unconnected_ports" -top top -outputdir reports my.v) ||
    fail "the first command failed: $out"
[ "$out" = "$want

Text report: reports/unconnected_ports.txt
JSON report: reports/unconnected_ports.json" ] || fail "the first command printed: $out"
[ "$(cat reports/unconnected_ports.txt)" = "$want" ] || fail "the text report holds: $(cat reports/unconnected_ports.txt)"
printf '%s' "$want_json" | cmp - reports/unconnected_ports.json || fail "the JSON report holds: $(cat reports/unconnected_ports.json)"

# ...with the top module found, into the default folder.
"$project/scripts/report_unconnected_ports" my.v >/dev/null || fail "the first command failed without -top"
[ "$(cat .tovad/flawscout/unconnected_ports.txt)" = "$want" ] || fail "the default folder holds another report"

# A missing file, a syntax error, an unknown top: Yosys's message, a
# non-zero exit, and nothing else.
echo 'module broken(input a; endmodule' >broken.v
while IFS='|' read -r args message; do
    if got=$("$project/scripts/report_unconnected_ports" $args 2>&1); then
        fail "succeeded on $args"
    fi
    [ "$got" = "$message" ] || fail "on $args printed: $got"
done <<'TABLE'
missing.v|ERROR: File `missing.v' not found or is a directory
broken.v|broken.v:1: ERROR: syntax error, unexpected ';', expecting ')' or ',' or '='
-top nosuch my.v|ERROR: Module `nosuch' not found!
TABLE

# A Yosys script of the user's own, through scripts/host, from this folder.
mkdir host_reports
cat >flow.ys <<'YS'
read_verilog my.v
hierarchy -top top
proc -noopt
flatten
qlx_unconnected_ports -text -outputdir host_reports
YS
"$project/scripts/host" yosys -q -m qlx_unconnected_ports -s flow.ys || fail "scripts/host yosys failed"
[ "$(cat host_reports/unconnected_ports.txt)" = "$want" ] || fail "scripts/host yosys wrote: $(cat host_reports/unconnected_ports.txt)"
echo "user flow: the first command and scripts/host yosys work from $work"
