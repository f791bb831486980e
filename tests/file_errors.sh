#!/bin/sh
# Where the reports go, and what happens when they cannot be written there.
# Each row runs the command on fixtures/typical.il (both reports) in a fresh
# folder of its own: first the row's setup, then the command with the row's
# -outputdir (none for "-"), then the row's check. A row that names an error
# expects the command to end with exactly that error; a row without one
# expects it to succeed. The reports are put in place together or not at
# all: a report that cannot be written leaves the other as it was; and no
# temporary file is ever left behind.
#   who           "-": whoever runs the suite; "user": a user who is not
#                 root (the suite's own user when it is not root, else
#                 nobody), for the rights that root has and a user has not
#   $user         that user's uid, for the setup (which runs as the suite's
#                 user) to give files to
#   $json, $txt   the expected reports
#   $got          in the check: what the command wrote to its standard
#                 output, a file (stdout.txt) that it appends to, or that it
#                 truncates where the setup sets truncate=1
#   design        set by the setup for another design than typical.il;
#                 loud=1 runs Yosys without -q
# usage: file_errors.sh YOSYS PLUGIN TESTS_DIR WORK_DIR
set -eu
yosys=$1 plugin=$2 tests=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
json=$tests/expected/typical/unconnected_ports.json
txt=$tests/expected/typical/unconnected_ports.txt
export json txt
if [ "$(id -u)" = 0 ]; then
    user=65534
    as_user="setpriv --reuid=$user --regid=$user --clear-groups --"
else
    user=$(id -u)
    as_user=
fi
chmod 755 "$work"

failures=0 row=0
while IFS='|' read -r who setup folder message check; do
    case $who in '#'*|'') continue ;; esac
    row=$((row + 1))
    who=$(echo $who) folder=$(echo $folder) message=$(echo "$message" | sed 's/^ *//; s/ *$//')
    [ "$folder" = - ] && options= || options="-outputdir $folder"
    [ "$who" = user ] && run_as=$as_user || run_as=
    mkdir "$work/$row"
    [ "$who" != user ] || chown "$user" "$work/$row"
    if ! (
        cd "$work/$row"
        eval "$setup"
        design=${design:-$tests/fixtures/typical.il}
        quiet=-q
        [ -z "${loud:-}" ] || quiet=
        run() {
            $run_as "$yosys" $quiet -m "$plugin" -l run.log \
                -p "read_rtlil $design; qlx_unconnected_ports -json -text $options" 2>/dev/null
        }
        if if [ -n "${truncate:-}" ]; then run >stdout.txt; else run >>stdout.txt; fi; then
            [ -z "$message" ] || { echo "expected the error: $message"; exit 1; }
        else
            error=$(grep '^ERROR: ' run.log || true)
            [ "$error" = "ERROR: $message" ] || printf '  expected: ERROR: %s\n  got:      %s\n' "$message" "$error"
            [ "$error" = "ERROR: $message" ] || exit 1
        fi
        got=$(cat stdout.txt)
        eval "$check" || { echo "check failed: $check"; exit 1; }
        leftovers=$(find . -name '*.tmp')
        [ -z "$leftovers" ] || { echo "temporary files left: $leftovers"; exit 1; }
    ); then
        echo "row $row failed: $who | $setup | $folder | $message | $check"
        failures=$((failures + 1))
    fi
done <<'TABLE'
# who | setup | -outputdir | error | check
#
# The default folder is made when missing, with its parent.
-    | :                  | -           | | cmp .tovad/flawscout/unconnected_ports.json $json && cmp .tovad/flawscout/unconnected_ports.txt $txt
# ...and a default folder that cannot be made is an error.
-    | touch .tovad       | -           | Cannot create the output directory `.tovad/flawscout': Not a directory. | test -f .tovad
# A folder given on the command line must exist.
-    | :                  | out/missing | Output directory `out/missing' does not exist: it must exist before the command runs. | test ! -e out
# A path through a regular file: the first report is named.
-    | touch file         | file        | Cannot write report file `file/unconnected_ports.json': Not a directory. | test -f file
# The JSON report's path is a folder: the command fails, and the text
# report is not written either.
-    | mkdir -p out/unconnected_ports.json | out | Cannot write report file `out/unconnected_ports.json': Is a directory. | test ! -e out/unconnected_ports.txt && test -z "$(ls -A out/unconnected_ports.json)"
# A new report has the mode that the umask gives a new file.
-    | mkdir out && umask 027 | out | | test "$(stat -c %a out/unconnected_ports.txt out/unconnected_ports.json)" = "$(printf '640\n640')"
# A replaced report keeps its mode and owner (the owner where the test may set it).
-    | mkdir out && echo old > out/unconnected_ports.txt && chmod 604 out/unconnected_ports.txt && chown 4321:4321 out/unconnected_ports.txt 2>/dev/null; : | out | | cmp out/unconnected_ports.txt $txt && test "$(stat -c %a out/unconnected_ports.txt)" = 604 && { [ "$(id -u)" != 0 ] || test "$(stat -c %u:%g out/unconnected_ports.txt)" = 4321:4321; }
# A symbolic link stays, and the file it leads to is replaced...
-    | mkdir out elsewhere && echo old > elsewhere/r.txt && ln -s ../elsewhere/r.txt out/unconnected_ports.txt | out | | test -L out/unconnected_ports.txt && cmp elsewhere/r.txt $txt && test "$(ls -A elsewhere)" = r.txt
# ...or made, when it does not exist yet, through a chain of links.
-    | mkdir out elsewhere && ln -s ../elsewhere/link out/unconnected_ports.txt && ln -s r.txt elsewhere/link | out | | test -L out/unconnected_ports.txt && test -L elsewhere/link && cmp elsewhere/r.txt $txt
# A link that leads to a missing folder fails as opening it would.
-    | mkdir out && ln -s ../nowhere/r.txt out/unconnected_ports.txt | out | Cannot write report file `out/unconnected_ports.txt': No such file or directory. | test -L out/unconnected_ports.txt && test ! -e out/unconnected_ports.json
# A report that may not be written is an error, as opening it would be, and
# it stays as it was.
user | mkdir out && echo old > out/unconnected_ports.txt && echo old > out/unconnected_ports.json && chmod 444 out/unconnected_ports.txt && chown -R $user out | out | Cannot write report file `out/unconnected_ports.txt': Permission denied. | test "$(cat out/unconnected_ports.txt)" = old && test "$(cat out/unconnected_ports.json)" = old
# A writable report in a folder that may not be written is written in place...
user | mkdir out && echo old > out/unconnected_ports.txt && echo old > out/unconnected_ports.json && chmod 666 out/* && chown -R $user out && chmod 555 out | out | | cmp out/unconnected_ports.txt $txt && cmp out/unconnected_ports.json $json
# ...and a new one cannot be made there.
user | mkdir out && chown $user out && chmod 555 out | out | Cannot write report file `out/unconnected_ports.json': Permission denied. | test -z "$(ls -A out)"
# A report with another hard link is written in place: the link and the
# owner stay (the owner where the test may set it).
-    | mkdir out && echo old > out/unconnected_ports.txt && ln out/unconnected_ports.txt kept.txt && { chown 4321:4321 kept.txt 2>/dev/null; owner=$(stat -c %u kept.txt); } | out | | cmp kept.txt $txt && test "$(stat -c %h kept.txt)" = 2 && test "$(stat -c %u kept.txt)" = $owner
# So is a writable report of another owner, which replacing would give to the
# user who runs the command.
user | mkdir out && chown $user out && echo old > out/unconnected_ports.txt && chmod 666 out/unconnected_ports.txt && owner=$(stat -c %u out/unconnected_ports.txt) | out | | cmp out/unconnected_ports.txt $txt && test "$(stat -c %u out/unconnected_ports.txt)" = $owner
# A pipe is written in place.
-    | mkdir out && mkfifo out/unconnected_ports.txt && { timeout 20 cat out/unconnected_ports.txt > piped.txt & } | out | | wait && test -p out/unconnected_ports.txt && cmp piped.txt $txt
# A link to the standard output writes there, after what it holds: here a
# file that the run's output is appended to, which keeps its earlier text.
-    | echo earlier text > stdout.txt && mkdir out && ln -s /dev/stdout out/unconnected_ports.txt | out | | test -L out/unconnected_ports.txt && test "$got" = "$(echo earlier text; cat $txt)" && cmp out/unconnected_ports.json $json
# ...and to a file that the run's output truncates, between Yosys's own
# output, which goes on after it and does not write over it.
-    | truncate=1 loud=1 && mkdir out && ln -s /dev/stdout out/unconnected_ports.txt | out | | awk '/^Name[|]Unconnected/ { p = 1 } p' stdout.txt | head -n "$(wc -l <$txt)" | cmp - $txt && grep -q '^End of script' stdout.txt
# A location that does not parse ends the command before anything is
# written: a report written in place (here one with a second hard link)
# keeps what it held, and the other is not written.
-    | design=$tests/fixtures/bad_input.il && mkdir out && echo old > out/unconnected_ports.json && ln out/unconnected_ports.json kept.json | out | Cannot parse the src attribute of wire `p' in module `bad_empty': "" has no number for its begin line. | test "$(cat kept.json)" = old && test ! -e out/unconnected_ports.txt
TABLE
[ $failures -eq 0 ]
echo "$row cases as expected"
