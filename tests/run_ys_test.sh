#!/bin/sh
# Runs one .ys test script in the real host with the given plug-ins loaded, in
# a fresh folder of its own. Inside the script:
#   t/           is this tests folder (fixtures/, expected/, the scripts)
#   out/         is an empty folder for the reports
#   $QLX_YOSYS   runs a nested, quiet host with the same plug-ins, for cases
#                that must look at the files after a command has failed
# Once the script has passed, every JSON report it wrote must validate
# against the report schema.
# usage: run_ys_test.sh YOSYS TESTS_DIR WORK_DIR SCRIPT PLUGIN...
set -eu
yosys=$1 tests=$2 work=$3 script=$4
shift 4
load=
for plugin in "$@"; do
    load="$load -m $plugin"
done
rm -rf "$work"
mkdir -p "$work/out"
cd "$work"
ln -s "$tests" t
export QLX_YOSYS="$yosys -q$load"
"$yosys" -Q $load -l yosys.log -s "t/$script"
python3 t/validate_json.py --reports .
