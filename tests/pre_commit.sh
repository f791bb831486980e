#!/usr/bin/env bash
# The clone as a pre-commit hook repository, as a team uses it: Debian's
# pre-commit on a small git repository of a design, first through
# `pre-commit try-repo` (the hook with its defaults), then through the
# project's own .pre-commit-config.yaml with its args (the gate fails on a
# finding, and passes with a baseline that accepts it). Runs on the machine;
# scripts/test runs it after the suite. pre-commit clones the committed
# revision of this clone (HEAD), as it clones any hook repository.
set -euo pipefail
project=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
if ! command -v pre-commit >/dev/null; then
    if [ "$(id -u)" != 0 ]; then
        echo "pre-commit: Debian's pre-commit is not installed (apt-get install pre-commit, as root)" >&2
        exit 1
    fi
    apt-get install -y -qq pre-commit >/dev/null
fi
work=$(mktemp -d /tmp/qlx_pre_commit.XXXXXX)
trap 'rm -rf "$work"' EXIT
export PRE_COMMIT_HOME=$work/cache GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
git_in() { git -C "$work/design" -c user.name=test -c user.email=test@example.invalid "$@"; }
mkdir -p "$work/design/rtl"
cp "$project/tests/fixtures/lint/two.v" "$work/design/rtl/"
git_in init -q
git_in add rtl/two.v
git_in commit -q -m design

failures=0
# Runs a check: NAME, the exit status it must have, a text its output must
# hold, and the command (in the design's repository).
check() {
    local name=$1 want_status=$2 want_text=$3 status=0
    shift 3
    (cd "$work/design" && "$@") >"$work/$name.out" 2>&1 || status=$?
    if [ "$status" != "$want_status" ] || ! grep -qF -- "$want_text" "$work/$name.out"; then
        echo "pre-commit: $name failed: exit status $status (expected $want_status), output:"
        sed 's/^/  /' "$work/$name.out"
        failures=$((failures + 1))
    fi
}

# The hook with its defaults: no files, so the bundled example, which it
# reports without a gate.
check try_repo 0 "examples/example.v:15:23: warning: input 'data[7]' of module 'example' is never read [unread-input]" \
    pre-commit try-repo "$project" unconnected-ports --all-files --verbose

rev=$(git -C "$project" rev-parse HEAD)
write_config() {
    printf '%s\n' "repos:" "  - repo: $project" "    rev: $rev" "    hooks:" "      - id: unconnected-ports" \
        "        args: [-top, top, -assert$1, rtl/two.v]" >"$work/design/.pre-commit-config.yaml"
}
# The project's hook, with its args: the gate fails on the findings...
write_config ""
check gate_fails 1 "rtl/two.v:1:24: warning: input 'a[3:2]' of module 'sub' is never read (in 'top.u1') [unread-input]" \
    pre-commit run --all-files
# ...and passes once a baseline accepts them.
(cd "$work/design" && "$project/scripts/report_unconnected_ports" -top top -write-baseline base.txt rtl/two.v >/dev/null)
write_config ", -baseline, base.txt"
check gate_passes 0 "Passed" pre-commit run --all-files
# Only the files that a design is made of start it.
write_config ""
: >"$work/design/notes.txt"
check other_files 0 "(no files to check)Skipped" pre-commit run --files notes.txt

[ $failures -eq 0 ]
echo "pre-commit: 4 checks as expected"
