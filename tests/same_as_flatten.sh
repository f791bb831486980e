#!/usr/bin/env bash
# Whether the command's flattened view, worked out through the hierarchy
# (-as-flattened) on processes that proc has not lowered, reports what it
# reports after proc -noopt and flatten, its ports marked first: the top's
# report, its text and the netlist byte for byte, the instance ports entry
# for entry (only their order may differ); and whether the modules' own
# report and netlist that it writes from the same work (-hierarchy) are byte
# for byte those of the command run on its own after proc, before flatten.
# (Lowered after flatten instead, a design may differ: there proc lowers
# each process by the nets that flatten has joined, and on biRISC-V 24 more
# instance ports come out unconnected.)
#
#   same_as_flatten.sh YOSYS PLUGIN WORK_DIR DESIGN...
#
# A DESIGN is a Verilog file, read with -sv, or an RTLIL one (.il), its top
# found by hierarchy -auto-top, or generated:SEED:LEVELS for a design of that many levels that
# generate_hierarchy.py writes (its top is `top`); flattens:DESIGN is one
# that the command is to flatten rather than work through the hierarchy (a
# module kept with keep_hierarchy), every other one it is to work through.
# Prints what differs, for each design that differs.
set -euo pipefail
yosys=$1 plugin=$2 work=$3
shift 3
tests=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)
rm -rf "$work"
mkdir -p "$work"
failures=0
for file in "$@"; do
    top=-auto-top flattens=false
    case $file in flattens:*) file=${file#flattens:} flattens=true ;; esac
    case $file in generated:*)
        IFS=: read -r _ seed levels <<<"$file"
        file=$work/generated_${seed}_${levels}.v
        python3 "$tests/generate_hierarchy.py" "$seed" "$levels" >"$file"
        top="-top top" ;;
    esac
    name=$(basename "${file%.il}" .v)
    read="read_verilog -sv $file"
    case $file in *.il) read="read_rtlil $file" ;; esac
    front="$read; hierarchy $top; proc_clean; proc_rmdead"
    for way in flattened through; do
        mkdir -p "$work/$name/$way/hierarchy"
    done
    dir=$work/$name
    $yosys -q -m "$plugin" -p "$front; proc -noopt
        qlx_unconnected_ports -json -netlist $dir/flattened/hierarchy/design.json -outputdir $dir/flattened/hierarchy
        setattr -set qlx_port_input 1 i:*; setattr -set qlx_port_output 1 o:*; flatten
        qlx_unconnected_ports -json -text -instances -netlist $dir/flattened/design.json -outputdir $dir/flattened" \
        >"$dir/flattened.log" 2>&1 || { cat "$dir/flattened.log"; exit 1; }
    $yosys -q -l "$dir/through.full.log" -m "$plugin" -p "$front
        qlx_unconnected_ports -as-flattened -json -text -instances -netlist $dir/through/design.json -outputdir $dir/through \
            -hierarchy $dir/through/hierarchy" \
        >"$dir/through.log" 2>&1 || { cat "$dir/through.log"; exit 1; }
    same=true
    # A design flattened after all would compare flatten with itself.
    if grep -q "Flattening the design" "$dir/through.full.log"; then flattened=true; else flattened=false; fi
    if [ $flattened != $flattens ]; then
        echo "$file: flattened $flattened where it was to be $flattens"
        grep "Flattening the design" "$dir/through.full.log" || true
        same=false
    fi
    for report in unconnected_ports.json unconnected_ports.txt design.json hierarchy/unconnected_ports.json \
        hierarchy/design.json; do
        if ! cmp -s "$dir/flattened/$report" "$dir/through/$report"; then
            echo "$file: $report differs"
            diff "$dir/flattened/$report" "$dir/through/$report" || true
            same=false
        fi
    done
    if ! python3 "$tests/same_entries.py" "$dir/flattened/unconnected_instance_ports.json" \
        "$dir/through/unconnected_instance_ports.json" "only once flattened" "only through the hierarchy"
    then
        echo "$file: the instance ports differ"
        same=false
    fi
    $same || failures=$((failures + 1))
done
[ $failures -eq 0 ]
echo "$# designs: the same reports through the hierarchy as once flattened"
