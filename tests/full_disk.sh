#!/bin/sh
# A full disk: the report files of an earlier run survive whole, the command
# ends with an error that names the first report and the system's reason,
# and no temporary file is left behind. The reports go to a tiny tmpfs, mounted in a mount
# namespace of this test's own; without the rights for that the test is
# skipped (exit code 77).
# usage: full_disk.sh YOSYS PLUGIN TESTS_DIR WORK_DIR
set -eu
yosys=$1 plugin=$2 tests=$3 work=$4
rm -rf "$work"
mkdir -p "$work/disk"
cd "$work"
# A new mount namespace makes its mounts private; inside a chroot, whose root
# is no mount point, that step fails, and the namespace that the chroot was
# entered with (private already) is kept as it is.
if unshare -m true 2>/dev/null; then
    namespace="unshare -m"
elif unshare -m --propagation unchanged true 2>/dev/null; then
    namespace="unshare -m --propagation unchanged"
else
    echo "cannot make a mount namespace: skipped"
    exit 77
fi
exec $namespace sh -eu -c '
    yosys=$1 plugin=$2 tests=$3
    mount -t tmpfs -o size=64k tmpfs disk || { echo "cannot mount a tmpfs: skipped"; exit 77; }
    "$yosys" -q -m "$plugin" -p "read_rtlil $tests/fixtures/typical.il; qlx_unconnected_ports -json -text -outputdir disk"
    # fill what is left
    dd if=/dev/zero of=disk/filler bs=1k 2>/dev/null || true
    if "$yosys" -q -m "$plugin" -l run.log \
        -p "read_rtlil $tests/fixtures/locations.il; qlx_unconnected_ports -json -text -outputdir disk" 2>/dev/null; then
        echo "the command succeeded on a full disk"
        exit 1
    fi
    error="ERROR: Cannot write report file \`disk/unconnected_ports.json'"'"': No space left on device."
    test "$(grep "^ERROR: " run.log)" = "$error"
    cmp disk/unconnected_ports.json "$tests/expected/typical/unconnected_ports.json"
    cmp disk/unconnected_ports.txt "$tests/expected/typical/unconnected_ports.txt"
    test "$(ls -A disk | tr "\n" " ")" = "filler unconnected_ports.json unconnected_ports.txt "
    echo "full disk: earlier reports kept, the error names the first"
' full_disk "$yosys" "$plugin" "$tests"
