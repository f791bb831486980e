#!/bin/sh
# Runs one test in the real host with the given plug-ins loaded, in a fresh
# folder of its own, where
#   t/           is this tests folder (fixtures/, expected/, the scripts)
#   out/         is an empty folder for the reports
#   $QLX_YOSYS   runs a nested, quiet host with the same plug-ins, for cases
#                that must look at the files after a command has failed
# Once the test has passed, every JSON report it wrote must validate against
# the report schema.
#
#   run_case.sh YOSYS TESTS_DIR WORK_DIR PLUGINS script SCRIPT
#       runs the .ys script SCRIPT, which checks what it must itself
#   run_case.sh YOSYS TESTS_DIR WORK_DIR PLUGINS report FIXTURE OPTIONS EXPECTED
#       one row of reports.txt: reads the fixture, runs the command with the
#       row's options and -outputdir out, and compares every report of the
#       expected folder with the report of that name, byte for byte. The
#       report folder must hold nothing else. The warnings of the whole run
#       must be those of the expected folder's warnings.txt, line for line
#       (none without one).
#         FIXTURE  fixtures/NAME.il is read with read_rtlil; fixtures/NAME.ys
#                  is a script of its own (a Verilog flow, say)
#       Before that, the command's analysis must agree with the rules written
#       out anew over the host's ModWalker (qlx_compare_analyses, in the
#       test-only probe, which PLUGINS must hold) on the same selection; a
#       design with processes, which ModWalker does not see, once proc has
#       lowered them.
# PLUGINS is a list of plug-in paths separated by blanks.
set -eu
yosys=$1 tests=$2 work=$3 plugins=$4 kind=$5
shift 5
load=
for plugin in $plugins; do
    load="$load -m $plugin"
done
rm -rf "$work"
mkdir -p "$work/out"
cd "$work"
ln -s "$tests" t
export QLX_YOSYS="$yosys -q$load"

validate_reports() {
    if [ -n "$(find . -name unconnected_ports.json -o -name unconnected_instance_ports.json)" ]; then
        python3 t/validate_json.py --reports .
    fi
}

case $kind in
script)
    "$yosys" -Q $load -l yosys.log -s "t/$1"
    validate_reports
    exit 0 ;;
report) ;;
*) echo "run_case.sh: unknown kind of test: $kind" >&2; exit 2 ;;
esac

fixture=$1 options=$2 expected=$3
case $fixture in
*.il) read="read_rtlil t/fixtures/$fixture" ;;
*.ys) read="script t/fixtures/$fixture" ;;
*) echo "unknown kind of fixture: $fixture" >&2; exit 2 ;;
esac
selection=
for word in $options; do
    case $word in -*) ;; *) selection="$selection $word" ;; esac
done
"$yosys" -q $load -l compare.log -p "$read; qlx_compare_analyses$selection" >/dev/null 2>&1 || {
    cat compare.log; exit 1; }
# A design with processes is compared once proc has lowered them (that the
# command finds the same before proc is same_without_proc's to show).
if grep -q "The design has processes" compare.log; then
    "$yosys" -q $load -l compare.log -p "$read; proc -noopt; qlx_compare_analyses$selection" >/dev/null 2>&1 || {
        cat compare.log; exit 1; }
fi
grep -q "The analyses agree on the design" compare.log || { cat compare.log; exit 1; }

"$yosys" -Q $load -l yosys.log -p "$read; qlx_unconnected_ports -outputdir out $options"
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
        diff "$got" "$want" | cut -c1-300 | head -20 || true
        status=1
    fi
done
test "$(ls -A out)" = "$(cd "t/expected/$expected" && ls -A unconnected_ports.*)" ||
    { echo "out/ holds: $(ls -A out | tr '\n' ' ')" >&2; status=1; }
validate_reports
exit $status
