#!/bin/sh
# Runs one row of reports.txt: reads the fixture into the real host, runs the
# command with the row's options and -outputdir out, and compares every report
# of the expected folder with the report of that name, byte for byte. The
# report folder must hold nothing else, and every JSON report must validate
# against the report schema. The warnings of the whole run must be those of
# the expected folder's warnings.txt, line for line (none without one).
#   FIXTURE  fixtures/NAME.il is read with read_rtlil; fixtures/NAME.ys is a
#            script of its own (a Verilog flow, say), run from the work folder
#            with t/ as this tests folder
# Before that, the command's analysis must agree with one built on the host's
# ModWalker on the same selection (qlx_compare_analyses, in the test-only
# probe), where the design has no processes, which ModWalker does not see.
# usage: run_report_case.sh YOSYS TESTS_DIR WORK_DIR FIXTURE OPTIONS EXPECTED PLUGIN PROBE
set -eu
yosys=$1 tests=$2 work=$3 fixture=$4 options=$5 expected=$6 plugin=$7 probe=$8
rm -rf "$work"
mkdir -p "$work/out"
cd "$work"
ln -s "$tests" t
case $fixture in
*.il) read="read_rtlil t/fixtures/$fixture" ;;
*.ys) read="script t/fixtures/$fixture" ;;
*) echo "unknown kind of fixture: $fixture" >&2; exit 2 ;;
esac
selection=
for word in $options; do
    case $word in -*) ;; *) selection="$selection $word" ;; esac
done
"$yosys" -q -m "$plugin" -m "$probe" -l compare.log -p "$read; qlx_compare_analyses$selection" >/dev/null 2>&1 || {
    cat compare.log; exit 1; }
grep -q "The analyses agree on the design\|The design has processes" compare.log || { cat compare.log; exit 1; }

"$yosys" -Q -m "$plugin" -l yosys.log -p "$read; qlx_unconnected_ports -outputdir out $options"
status=0
grep '^Warning: ' yosys.log >warnings.txt || true
want_warnings=t/expected/$expected/warnings.txt
[ -e "$want_warnings" ] || want_warnings=/dev/null
if ! cmp -s warnings.txt "$want_warnings"; then
    echo "warnings differ:"
    diff warnings.txt "$want_warnings" || true
    status=1
fi
for want in "t/expected/$expected"/unconnected_ports.*; do
    got=out/$(basename "$want")
    if ! cmp "$got" "$want"; then
        diff "$got" "$want" | head -20 || true
        status=1
    fi
done
test "$(ls -A out)" = "$(cd "t/expected/$expected" && ls -A unconnected_ports.*)" ||
    { echo "out/ holds: $(ls -A out | tr '\n' ' ')" >&2; status=1; }
python3 t/validate_json.py --reports out
exit $status
