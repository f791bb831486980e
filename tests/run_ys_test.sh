#!/bin/sh
# Runs one .ys test script in the real host with the plug-in loaded, in a
# fresh folder of its own. Inside the script:
#   t/           is this tests folder (fixtures/, expected/, the scripts)
#   out/         is an empty folder for the reports
#   $QLX_YOSYS   runs a nested, quiet host with the plug-in, for cases that
#                must look at the files after a command has failed
# usage: run_ys_test.sh YOSYS PLUGIN TESTS_DIR WORK_DIR SCRIPT
set -eu
yosys=$1 plugin=$2 tests=$3 work=$4 script=$5
rm -rf "$work"
mkdir -p "$work/out"
cd "$work"
ln -s "$tests" t
export QLX_YOSYS="$yosys -q -m $plugin"
exec "$yosys" -Q -m "$plugin" -l yosys.log -s "t/$script"
