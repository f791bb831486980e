#!/usr/bin/env python3
"""Whether every port that Verilator's lint flags as unused or undriven is
among the first command's findings on the same design.

  python3 bench/verilator_agreement.py [FIRST-COMMAND OPTIONS...] FILE...

run from the design's folder, with the first command's design options
(-top, -I, -D, -f, ...), which Verilator takes in the same forms. Verilator
(Debian's, installed into the host root for this check) runs
--lint-only -Wall on the same files; its UNUSEDSIGNAL and UNDRIVEN warnings
whose line declares a port (an input, output or inout) are matched with the
findings by file, line and port name. It prints each port of Verilator's,
and whether a finding has it, and exits with 1 where one is missing.
"""
import os
import re
import subprocess
import sys
import tempfile

PROJECT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HOST = os.path.join(PROJECT, 'scripts', 'host')
FIRST = os.path.join(PROJECT, 'scripts', 'report_unconnected_ports')

VERILATOR = re.compile(r"%Warning-(UNUSEDSIGNAL|UNDRIVEN): (.+?):(\d+):\d+: .*?'([^']+)'")
FINDING = re.compile(r"^(.+?):(\d+):\d+: warning: (?:input|output|inout) '([^'\[]+)")
PORT_DECLARATION = re.compile(r'\b(input|output|inout)\b')


def verilator_options(args):
    """The first command's options in Verilator's forms: they are the same
    but for -top, and the lint's own, which Verilator has no use for."""
    options, files = [], []
    i = 0
    while i < len(args):
        arg = args[i]
        if arg in ('-top', '--top-module'):
            options += ['--top-module', args[i + 1]]
            i += 2
            continue
        if arg in ('-outputdir', '-baseline', '-write-baseline', '-sarif', '-frontend'):
            i += 2
            continue
        options.append(arg)
        i += 1
    return options + files


def main():
    args = sys.argv[1:]
    subprocess.run([HOST, '/bin/sh', '-c', 'command -v verilator >/dev/null || '
                    '{ apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq verilator >/dev/null; }'],
                   check=True)
    verilator = subprocess.run([HOST, 'verilator', '--lint-only', '-Wall', '-Wno-fatal'] + verilator_options(args),
                               capture_output=True, text=True)
    flagged = []
    for match in VERILATOR.finditer(verilator.stderr + verilator.stdout):
        kind, path, line, name = match.group(1), match.group(2), int(match.group(3)), match.group(4)
        try:
            with open(path, errors='replace') as source:
                text = source.read().splitlines()[line - 1]
        except (OSError, IndexError):
            continue
        if PORT_DECLARATION.search(text):
            flagged.append((kind, os.path.normpath(path), line, name))

    with tempfile.TemporaryDirectory(prefix='qlx_verilator_agreement.') as out:
        first = subprocess.run([FIRST, '-outputdir', out] + args, capture_output=True, text=True)
    if first.returncode not in (0, 1):
        sys.stderr.write(first.stderr)
        sys.exit(2)
    found = set()
    for line in first.stdout.splitlines():
        match = FINDING.match(line)
        if match:
            found.add((os.path.normpath(match.group(1)), int(match.group(2)), match.group(3)))

    missing = 0
    for kind, path, line, name in sorted(set(flagged), key=lambda item: (item[1], item[2], item[3])):
        among = (path, line, name) in found
        missing += not among
        print(f"{'found  ' if among else 'MISSING'} {kind} {path}:{line} {name}")
    print(f'{len(set(flagged)) - missing} of {len(set(flagged))} ports that Verilator flags are among the '
          f'{first.stdout.count(": warning: ")} findings')
    sys.exit(1 if missing else 0)


if __name__ == '__main__':
    main()
