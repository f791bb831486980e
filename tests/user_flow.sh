#!/usr/bin/env bash
# The README's commands as a user runs them, from a folder outside the clone,
# on the machine itself (not inside the host root): the table user_flow.txt
# of (setup, command, expected output, expected exit status), whose outputs
# are in expected/user_flow/. scripts/test runs it after the suite.
set -euo pipefail
tests=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)
project=$(dirname "$tests")
work=$(mktemp -d /tmp/qlx_user_flow.XXXXXX)
made_user=
cleanup() {
    rm -rf "$work"
    [ -z "$made_user" ] || userdel "$made_user" 2>/dev/null || true
}
trap cleanup EXIT
# The rows that a user who is not root runs, as such a user, made for the
# test where the suite runs as root (and the suite's own user otherwise).
if [ "$(id -u)" = 0 ]; then
    # (a name of its own for each run: runs side by side, in other clones say,
    # make and remove users of their own)
    test_user=qlx-lint-test-$$
    # (its home is the work folder, which a login shell enters without a
    # word)
    if ! id "$test_user" >/dev/null 2>&1; then
        useradd --system --no-create-home --home-dir "$work" --shell /bin/bash "$test_user"
        made_user=$test_user
    else
        usermod --home "$work" "$test_user"
    fi
    chmod 755 "$work"
    # That user runs the clone's first command; where it cannot reach the
    # clone (below /root, say), it runs a copy of its sources.
    user_clone=$project
    if ! su -s /bin/sh "$test_user" -c "test -x '$project/scripts/report_unconnected_ports'"; then
        user_clone=$work/clone
        mkdir "$user_clone"
        (cd "$project" && tar -cf - --exclude=./build --exclude=./.git .) | tar -xf - -C "$user_clone"
        chown -R "$test_user" "$user_clone"
    fi
    # From a login shell, as the user's own runs start: its PATH, not root's.
    as_test_user() { su - -s /bin/bash "$test_user" -c "cd '$PWD' && $*"; }
else
    test_user=$(id -un) user_clone=$project
    as_test_user() { bash -c "$*"; }
fi
export test_user user_clone
export -f as_test_user
export lint_design=$project/scripts/report_unconnected_ports host=$project/scripts/host build=$project/build/release
# Only the designs: the report program's own fixtures stay out.
mkdir "$work/designs"
cp "$tests"/fixtures/lint/*.v "$work/designs"/
cp -r "$tests"/fixtures/user_flow/. "$work/designs"/
cp -r "$tests"/fixtures/sv "$work/designs"/
"$tests/run_transcripts.sh" "$tests/user_flow.txt" "$tests/expected/user_flow" "$work/rows" "$work/designs" |
    sed 's/^/user flow: /'
# The SARIF logs that the rows wrote, with the validator that the suite's
# build installed.
validator=$project/build/sarif-validator/node_modules/@microsoft/sarif-multitool-linux
"$project/scripts/host" python3 "$tests/validate_sarif.py" "$validator/Sarif.Multitool" "$validator/sarif-2.1.0.json" \
    "$work/rows" | sed 's/^/user flow: /'
