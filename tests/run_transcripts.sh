#!/usr/bin/env bash
# Runs a table of commands and compares what each says with what it must:
#
#   run_transcripts.sh TABLE EXPECTED_DIR WORK_DIR FIXTURE_DIR...
#
# A row of TABLE is  NAME | SETUP | FOLDER | COMMAND | STATUS  (a "#" line is
# a comment). Each row runs in a fresh folder WORK_DIR/NAME that holds a copy
# of every file of the FIXTURE_DIRs: first SETUP (":" for none), then, from
# FOLDER below it, COMMAND, both with bash. COMMAND's exit status must be
# STATUS, and its transcript must be EXPECTED_DIR/NAME.txt: its standard
# output, then, if it wrote anything to its standard error, a line "[stderr]"
# and that. In the expected text @WORK@ stands for the row's folder and
# @PROJECT@ for the clone. Neither part of a row can hold "|". The commands
# see the caller's exported variables.
set -euo pipefail
table=$1 expected=$2 work=$3
shift 3
fixtures=("$@")
project=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
rm -rf "$work"
mkdir -p "$work"

failures=0 rows=0
while IFS='|' read -r name setup folder command status; do
    case $name in '#'*|'') continue ;; esac
    rows=$((rows + 1))
    name=$(echo $name) folder=$(echo $folder) status=$(echo $status)
    row=$work/$name
    mkdir -p "$row/$folder"
    for fixture in "${fixtures[@]}"; do
        cp -r "$fixture"/. "$row"/
    done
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
    if ! cmp -s "$row.got" "$expected/$name.txt" || [ "$got_status" != "$status" ]; then
        echo "row $name failed: exit status $got_status (expected $status)"
        if [ -f "$expected/$name.txt" ]; then
            diff "$row.got" "$expected/$name.txt" | cut -c1-300 | head -20 || true
        else
            echo "(no $expected/$name.txt; the row's transcript:)"
            cut -c1-300 "$row.got" | head -40
        fi
        failures=$((failures + 1))
    fi
done <"$table"
[ $failures -eq 0 ]
echo "$rows rows as expected"
