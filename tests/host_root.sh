#!/usr/bin/env bash
# What scripts/host promises where it runs commands inside the host root: the
# folders a command sees, whatever their names; a clean environment; a cached
# root that runs leave as it was; a cache folder that is not its own left
# alone. Each row is a check that must succeed, run with bash -c in a fresh
# folder of its own below /root (a folder that the root has a folder for, so
# that a run that made its folders inside the root would show). Runs on the
# machine itself; scripts/test runs it after the suite. Where the machine's
# own Yosys is new enough, scripts/host runs commands natively and there is
# no root to check.
#   $host   scripts/host, forced into the root
#   $root   the root's folder
set -euo pipefail
project=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
if [ "$(id -u)" != 0 ]; then
    echo "host root: skipped (the root is used as root only)"
    exit 0
fi
work=$(mktemp -d /root/qlx_host_root.XXXXXX)
trap 'rm -rf "$work"' EXIT
host=$work/host
printf '#!/bin/sh\nQLX_HOST_FORCE_ROOT=1 exec "%s/scripts/host" "$@"\n' "$project" >"$host"
chmod +x "$host"
root=$("$host" --root-path)
export host root project

failures=0 row=0
while IFS='|' read -r check; do
    case $check in '#'*|'') continue ;; esac
    row=$((row + 1))
    mkdir "$work/$row"
    if ! (cd "$work/$row" && bash -euo pipefail -c "$check") >"$work/$row.log" 2>&1; then
        echo "row $row failed: $check"
        sed 's/^/  /' "$work/$row.log"
        failures=$((failures + 1))
    fi
done <<'TABLE'
# The folder it was started from, and the folders of files named relative
# to it, above it included.
mkdir -p up/down && echo above >up/f.txt && cd up/down && test "$($host cat ../f.txt)" = above && test "$($host pwd)" = "$PWD"
# Folder names with blanks at either end, a newline and a quote.
d=$' lead\nnew "line" '; mkdir -p "$d" && echo odd >"$d/f.txt" && test "$($host cat "$PWD/$d/f.txt")" = odd && (cd "$d" && test "$($host cat f.txt)" = odd)
# The caller's environment stays out, but for the named settings.
test "$(LD_LIBRARY_PATH=/nowhere MY_SETTING=1 QLX_SETTING=2 CI=3 $host sh -c 'echo "${LD_LIBRARY_PATH-unset} ${MY_SETTING-unset} $QLX_SETTING $CI"')" = "unset unset 2 3"
# A run makes no folder in the cached root: not this one, not /root's.
$host true && test ! -e "$root$PWD" && test ! -e "$root$(dirname "$PWD")"
# The machine's certificates are trusted inside, and cannot be changed there.
n=$(grep -c BEGIN /etc/ssl/certs/ca-certificates.crt) && $host sh -c 'test "$(grep -c BEGIN /etc/ssl/certs/ca-certificates.crt)" = "$0" && test -n "$NODE_EXTRA_CA_CERTS" && ! touch /etc/ssl/certs/ca-certificates.crt 2>/dev/null' "$n"
# A run started below a system folder that the root lacks sees its folder
# there, and leaves nothing in the cached root; /var/tmp is the machine's,
# whole, and an output into a new folder there lands on the machine.
mkdir -p /usr/local/src && d=$(mktemp -d /usr/local/src/qlx_host_root.XXXXXX) && echo below >"$d/f.txt" && (cd "$d" && test "$($host cat f.txt)" = below); status=$?; rm -rf "$d"; test $status = 0 && test ! -e "$root$d" && test -z "$(ls -A "$root/usr/local/src")"
d=$(mktemp -d /var/tmp/qlx_host_root.XXXXXX) && (cd "$d" && $host sh -c 'mkdir new && echo out >new/f.txt'); status=$?; out=$(cat "$d/new/f.txt"); rm -rf "$d"; test $status = 0 && test "$out" = out && test -z "$(ls -A "$root/var/tmp")"
# An output (--output) below a system folder that the root lacks, there or
# not yet, lands on the machine; one that would land in a system folder of
# the root's own, or in /, is refused before anything runs.
d=$(mktemp -d /var/lib/qlx_host_root.XXXXXX) && mkdir "$d/ws" && (cd "$d/ws" && $host --output ../new/out.txt sh -c 'mkdir -p ../new && echo out >../new/out.txt'); status=$?; out=$(cat "$d/new/out.txt"); rm -rf "$d"; test $status = 0 && test "$out" = out && test ! -e "$root$d"
for output in /etc/qlx_host_root.txt /var/cache/qlx_host_root/x /qlx_host_root.txt; do status=0; $host --output "$output" sh -c 'echo x >"$0"' "$output" 2>err.txt || status=$?; test $status = 2 && grep -q "cannot write $output here" err.txt && test ! -e "$root$output" && test ! -e "$output" || exit 1; done
# Any folder of the machine but its system folders is seen whole, at its
# own path: what a design reads, and an output in a folder that no argument
# names, land where they are meant to.
d=$(mktemp -d /tmp/qlx_host_root.XXXXXX) && echo elsewhere >"$d/in.txt" && $host sh -c 'cat "$0/in.txt" >"$0/out.txt"' "$d" && test "$(cat "$d/out.txt")" = elsewhere; status=$?; rm -rf "$d"; test $status = 0
# The proxy settings are kept, in either case.
test "$(http_proxy=http://proxy:3128 NO_PROXY=.local $host sh -c 'echo "$http_proxy $NO_PROXY"')" = "http://proxy:3128 .local"
# A user who is not root runs commands in the root, from a login shell
# (whose PATH on Debian has no /usr/sbin, where chroot is), in a user
# namespace of its own; what the command writes there is the user's.
d=$(mktemp -d /tmp/qlx_host_root.XXXXXX) && mkdir "$d/scripts" && cp "$project/scripts/host" "$d/scripts/" && chown -R nobody "$d" && su - -s /bin/bash nobody -c "case :\$PATH: in *:/usr/sbin:*) exit 3 ;; esac; cd '$d' && QLX_HOST_FORCE_ROOT=1 scripts/host sh -c 'echo x >made.txt'" 2>/dev/null; status=$?; owner=$(stat -c %U "$d/made.txt"); rm -rf "$d"; test $status = 0 && test "$owner" = nobody
# Where the machine's own Yosys is new enough (a yosys-config of 0.67 here,
# which logs its calls), commands run as they are, and yosys-config is
# asked once until it changes.
mkdir bin && printf '#!/bin/sh\necho asked >>"$0.calls"; echo "-DYOSYS_MAJOR=0 -DYOSYS_MINOR=67"\n' >bin/yosys-config && chmod +x bin/yosys-config && for run in 1 2 3; do test "$(XDG_CACHE_HOME=$PWD/cache PATH=$PWD/bin:$PATH "$project/scripts/host" sh -c 'echo "$0"' native)" = native; done && test "$(wc -l <bin/yosys-config.calls)" = 1 && touch -d '+1 minute' bin/yosys-config && XDG_CACHE_HOME=$PWD/cache PATH=$PWD/bin:$PATH "$project/scripts/host" true && test "$(wc -l <bin/yosys-config.calls)" = 2
# A command whose path holds "=" is run, not taken for a setting.
mkdir 'a=b' && printf '#!/bin/sh\necho "ran $1"\n' >'a=b/prog' && chmod +x 'a=b/prog' && test "$($host "$PWD/a=b/prog" x)" = "ran x"
# The host's own failures exit with 2, never with a lint gate's 1: a cache
# folder that holds files of its own is refused, and nothing in it is
# deleted; a user who is not root, where the root is not made yet.
mkdir cache && echo mine >cache/file && status=0 && { QLX_HOST_CACHE=$PWD/cache $host true 2>err.txt || status=$?; } && test $status = 2 && grep -q 'holds files that scripts/host did not make' err.txt && test "$(ls -A cache)" = file
d=$(mktemp -d /tmp/qlx_host_root.XXXXXX) && chmod 755 "$d" && status=0 && { su - -s /bin/bash nobody -c "QLX_HOST_CACHE='$d/cache' QLX_HOST_FORCE_ROOT=1 '$project/scripts/host' true" 2>"$d/err.txt" || status=$?; } && found=0 && { grep -q 'not made yet' "$d/err.txt" || found=1; }; rm -rf "$d"; test $status = 2 && test $found = 0
TABLE
[ $failures -eq 0 ]
echo "host root: $row checks as expected"
