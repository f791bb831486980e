#!/usr/bin/env bash
# Whether the command finds the same on a Verilog design whether proc has
# lowered its processes or not, in both views of the first command (each
# module with the hierarchy kept, and every module once flattened), with
# proc_prune run before the command or not: each flow's JSON reports must
# hold the same entries as those after proc; only their order may differ.
#
#   same_without_proc.sh YOSYS PLUGIN WORK_DIR DESIGN...
#
# A DESIGN is a Verilog file, or generated:SEED:COUNT:DEPTH for COUNT
# modules that generate_processes.py writes. Each is read with -sv;
# `hierarchy` keeps every module, so each is a top. Prints the entries that
# differ, for each design that differs.
set -euo pipefail
yosys=$1 plugin=$2 work=$3
shift 3
tests=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)
rm -rf "$work"
mkdir -p "$work"
failures=0
for file in "$@"; do
    case $file in generated:*)
        IFS=: read -r _ seed count depth <<<"$file"
        file=$work/generated_${seed}_${count}_${depth}.v
        python3 "$tests/generate_processes.py" "$seed" "$count" "$depth" >"$file" ;;
    esac
    name=$(basename "$file" .v)
    for flow in without pruned with; do
        dir=$work/$name/$flow
        mkdir -p "$dir/hier" "$dir/flat"
        # The first command's flow: the cheap passes of proc that restructure
        # processes, and no lowering; and those with proc_prune, which a
        # flow may run before the command.
        case $flow in
        without) lower="proc_clean; proc_rmdead;" ;;
        pruned) lower="proc_clean; proc_rmdead; proc_prune;" ;;
        with) lower="proc -noopt;" ;;
        esac
        $yosys -q -m "$plugin" -p "read_verilog -sv $file; hierarchy; $lower
            qlx_unconnected_ports -json -outputdir $dir/hier; flatten; qlx_unconnected_ports -json -outputdir $dir/flat" \
            >"$dir/log.txt" 2>&1 || { cat "$dir/log.txt"; exit 1; }
    done
    for view in without/hier without/flat pruned/hier pruned/flat; do
        if ! python3 "$tests/same_entries.py" "$work/$name/$view/unconnected_ports.json" \
            "$work/$name/with/${view#*/}/unconnected_ports.json" "only without proc" "only with proc"
        then
            echo "$file ($view): the reports differ with and without proc"
            failures=$((failures + 1))
        fi
    done
done
[ $failures -eq 0 ]
echo "$# designs: the same reports with and without proc"
