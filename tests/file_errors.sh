#!/bin/sh
# Where the reports go, and what happens when they cannot be written there.
# Each row runs the command on fixtures/typical.il (both reports) in a fresh
# folder of its own: first the row's setup, then the command with the row's
# -outputdir (none for "-"), then the row's check. A row that names an error
# expects the command to end with exactly that error; a row without one
# expects it to succeed. Both reports are always attempted before a failure
# ends the command, and no temporary file is ever left behind.
#   $json, $txt   the expected reports
#   $got          in the check: what the command wrote to its standard output
# usage: file_errors.sh YOSYS PLUGIN TESTS_DIR WORK_DIR
set -eu
yosys=$1 plugin=$2 tests=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
json=$tests/expected/typical/unconnected_ports.json
txt=$tests/expected/typical/unconnected_ports.txt
export json txt

failures=0 row=0
while IFS='|' read -r setup folder message check; do
    case $setup in '#'*|'') continue ;; esac
    row=$((row + 1))
    folder=$(echo $folder) message=$(echo "$message" | sed 's/^ *//; s/ *$//')
    [ "$folder" = - ] && options= || options="-outputdir $folder"
    mkdir "$work/$row"
    if ! (
        cd "$work/$row"
        eval "$setup"
        if got=$("$yosys" -q -m "$plugin" -l run.log \
                 -p "read_rtlil $tests/fixtures/typical.il; qlx_unconnected_ports -json -text $options" 2>/dev/null); then
            [ -z "$message" ] || { echo "expected the error: $message"; exit 1; }
        else
            got=$(grep '^ERROR: ' run.log || true)
            [ "$got" = "ERROR: $message" ] || printf '  expected: ERROR: %s\n  got:      %s\n' "$message" "$got"
            [ "$got" = "ERROR: $message" ] || exit 1
        fi
        eval "$check" || { echo "check failed: $check"; exit 1; }
        leftovers=$(find . -name '*.tmp')
        [ -z "$leftovers" ] || { echo "temporary files left: $leftovers"; exit 1; }
    ); then
        echo "row $row failed: $setup | $folder | $message | $check"
        failures=$((failures + 1))
    fi
done <<'TABLE'
# setup | -outputdir | error | check
#
# The default folder is made when missing, with its parent.
:                  | -           | | cmp .tovad/flawscout/unconnected_ports.json $json && cmp .tovad/flawscout/unconnected_ports.txt $txt
# ...and a default folder that cannot be made is an error.
touch .tovad       | -           | Cannot create the output directory `.tovad/flawscout': Not a directory. | test -f .tovad
# A folder given on the command line must exist.
:                  | out/missing | Output directory `out/missing' does not exist: it must exist before the command runs. | test ! -e out
# A path through a regular file: both reports fail, and both are named.
touch file         | file        | Cannot write report file `file/unconnected_ports.json': Not a directory. Cannot write report file `file/unconnected_ports.txt': Not a directory. | test -f file
# The JSON report's path is a folder: the text report is still written, and
# the command still fails.
mkdir -p out/unconnected_ports.json | out | Cannot write report file `out/unconnected_ports.json': Is a directory. | cmp out/unconnected_ports.txt $txt && test -z "$(ls -A out/unconnected_ports.json)"
# A new report has the mode that the umask gives a new file.
mkdir out && umask 027 | out | | test "$(stat -c %a out/unconnected_ports.txt out/unconnected_ports.json)" = "$(printf '640\n640')"
# A replaced report keeps its mode and owner (the owner where the test may set it).
mkdir out && echo old > out/unconnected_ports.txt && chmod 604 out/unconnected_ports.txt && chown 4321:4321 out/unconnected_ports.txt 2>/dev/null; : | out | | cmp out/unconnected_ports.txt $txt && test "$(stat -c %a out/unconnected_ports.txt)" = 604 && { [ "$(id -u)" != 0 ] || test "$(stat -c %u:%g out/unconnected_ports.txt)" = 4321:4321; }
# A symbolic link stays, and the file it leads to is replaced...
mkdir out elsewhere && echo old > elsewhere/r.txt && ln -s ../elsewhere/r.txt out/unconnected_ports.txt | out | | test -L out/unconnected_ports.txt && cmp elsewhere/r.txt $txt && test "$(ls -A elsewhere)" = r.txt
# ...or made, when it does not exist yet, through a chain of links.
mkdir out elsewhere && ln -s ../elsewhere/link out/unconnected_ports.txt && ln -s r.txt elsewhere/link | out | | test -L out/unconnected_ports.txt && test -L elsewhere/link && cmp elsewhere/r.txt $txt
# A link that leads to a missing folder fails as opening it would.
mkdir out && ln -s ../nowhere/r.txt out/unconnected_ports.txt | out | Cannot write report file `out/unconnected_ports.txt': No such file or directory. | test -L out/unconnected_ports.txt && cmp out/unconnected_ports.json $json
# A pipe is written in place.
mkdir out && mkfifo out/unconnected_ports.txt && { timeout 20 cat out/unconnected_ports.txt > piped.txt & } | out | | wait && test -p out/unconnected_ports.txt && cmp piped.txt $txt
# So is a link to a terminal or to the standard output.
mkdir out && ln -s /dev/stdout out/unconnected_ports.txt | out | | test -L out/unconnected_ports.txt && test "$got" = "$(cat $txt)" && cmp out/unconnected_ports.json $json
TABLE
[ $failures -eq 0 ]
echo "$row cases as expected"
