#!/usr/bin/env python3
"""The first command on real designs, beside what a designer has today: for
each design, interleaved and several times each, wall time, each a command
of its own started from the machine as a user starts it:

  first      scripts/report_unconnected_ports (both views, the report
             program), as a user runs it
  read+hier  the front end of the same flow alone, through scripts/host:
             Yosys's read_verilog, or slang's read_slang, and hierarchy of
             the same files (the floor)
  plain      Yosys's plain read_verilog (without -defer, each module
             elaborated as it is read) and hierarchy of the same files, as a
             Yosys script of one's own reads them (Verilog designs, Yosys's
             front end)
  verilator  Verilator's --lint-only -Wall -Wno-fatal on the same files,
             through scripts/host (Debian's verilator, installed into the
             host root for the benchmark)

each with each front end that reads the design: Yosys's own for Verilog
designs, slang's (-frontend slang) for all.

and, given --before REV, the first command of git revision REV (built
beside this clone, in build/bench) as `before`, with first/before;

and the fixed costs on the smallest design:
  host       scripts/host /bin/true: entering the host root alone
  flow only  the first command with -print-flow: the build check, the host
             and the flow program, but no Yosys

The designs: a 10-line design (the suite's two.v), an eth-like design
(eth_like.v: a constant function costly at defaults that no instance uses,
as an Ethernet MAC's lfsr has), PicoRV32, and each
design in the designs folder (DESIGNS, by default the one beside the clone):
biRISC-V's two tops and CV32E40P as its README tells them, any other folder
with its Verilog files but those that others include, its top found by
Yosys.

It prints the medians and the ratios: first/read+hier, first/plain,
first/verilator, and
what the first command adds to the front end (first - read+hier). The
machine may be shared: compare the ratios of one run, not absolute times
across runs.

usage: real_designs.py [--reps N] [--designs DESIGNS] [--only TEXT] [--before REV]
"""
import argparse
import glob
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(HERE)
HOST = os.path.join(PROJECT, 'scripts', 'host')
FIRST = os.path.join(PROJECT, 'scripts', 'report_unconnected_ports')


def verilog_files(folder):
    return sorted(glob.glob(os.path.join(folder, '**', '*.v'), recursive=True) +
                  glob.glob(os.path.join(folder, '**', '*.sv'), recursive=True))


def included_names(files):
    names = set()
    for path in files:
        with open(path, errors='replace') as text:
            names.update(re.findall(r'`include\s+"([^"]+)"', text.read()))
    return names


def designs(designs_folder):
    """(label, top or None, include folders, defines, files) of each design."""
    found = [('10-line design (two.v)', 'top', [], [], [os.path.join(PROJECT, 'tests', 'fixtures', 'lint', 'two.v')]),
             ('eth-like design (eth_like.v)', 'top', [], [], [os.path.join(HERE, 'eth_like.v')])]
    if not os.path.isdir(designs_folder):
        return found
    for name in sorted(os.listdir(designs_folder)):
        folder = os.path.join(designs_folder, name)
        if not os.path.isdir(folder):
            continue
        if name == 'picorv32':
            found.append(('PicoRV32 (picorv32)', 'picorv32', [], [], [os.path.join(folder, 'picorv32.v')]))
        elif name == 'biriscv':
            core = [f for f in sorted(glob.glob(os.path.join(folder, 'core', '*.v')))
                    if os.path.basename(f) != 'biriscv_defs.v']
            includes = [os.path.join(folder, 'core')]
            found.append(('biRISC-V (riscv_top)', 'riscv_top', includes, [],
                          [os.path.join(folder, 'top', 'riscv_top.v')] + core +
                          sorted(glob.glob(os.path.join(folder, 'icache', '*.v'))) +
                          sorted(glob.glob(os.path.join(folder, 'dcache', '*.v')))))
            found.append(('biRISC-V (riscv_tcm_top)', 'riscv_tcm_top', includes, [],
                          [os.path.join(folder, 'top', 'riscv_tcm_top.v')] + core +
                          sorted(glob.glob(os.path.join(folder, 'tcm', '*.v')))))
        elif name == 'cv32e40p':
            with open(os.path.join(folder, 'core.f')) as listed:
                files = [os.path.join(folder, line.strip()) for line in listed if line.strip()]
            includes = [os.path.join(folder, sub) for sub in ('rtl/include', 'bhv', 'bhv/include')]
            found.append(('CV32E40P (cv32e40p_core)', 'cv32e40p_core', includes, ['SYNTHESIS'], files))
        else:
            files = verilog_files(folder)
            included = included_names(files)
            files = [f for f in files if os.path.basename(f) not in included]
            if files:
                includes = sorted({os.path.dirname(f) for f in verilog_files(folder)})
                found.append((f'{name} (top found by Yosys)', None, includes, [], files))
    return found


def front_end_script(first, out):
    """The front end of the first command's flow, alone: its script up to
    hierarchy (not the command's netlist of the modules as read, which the
    front end has no need of), and the Yosys command that runs it, with
    slang's front end where the flow reads with it (its command file made
    from the flow's print)."""
    flow = subprocess.run(first + ['-print-flow'], capture_output=True, text=True, check=True).stdout
    front_end, command_file, arguments = [], None, []
    for line in flow.splitlines():
        header = re.match(r"# (.*), read_slang's arguments:$", line)
        if header:
            command_file = header.group(1)
        elif command_file and line.startswith('#   '):
            arguments.append(line[4:])
        elif not front_end or not front_end[-1].startswith('hierarchy'):
            if not line.startswith('qlx_unconnected_ports'):
                front_end.append(line)
    script = os.path.join(out, 'front_end.ys')
    with open(script, 'w') as f:
        f.write('\n'.join(front_end) + '\n')
    yosys = [HOST, 'yosys', '-q']
    if command_file:
        with open(command_file, 'w') as f:
            f.write('\n'.join(arguments) + '\n')
        plugin = os.path.join(PROJECT, 'build', 'release', 'slang', 'slang.so')
        if os.path.exists(plugin):
            yosys += ['-m', plugin]
    return yosys + ['-s', script]


def plain_script(front_end_command, out):
    """The front end's script with read_verilog as a script of one's own
    has it, without -defer."""
    script = front_end_command[-1]
    with open(script) as f:
        lines = f.read().splitlines()
    plain = os.path.join(out, 'plain.ys')
    with open(plain, 'w') as f:
        for line in lines:
            if line.startswith('read_verilog '):
                line = line.replace(' -defer', '', 1)
            f.write(line + '\n')
    return front_end_command[:-1] + [plain]


def before_first(rev):
    """The first command of git revision `rev`: its sources from git, in a
    folder of its own under build/bench, where its script builds them on its
    first run. The SystemVerilog front end that this clone built serves it
    too, where the revision's front end sources are these."""
    def git(*args):
        return subprocess.run(['git', '-C', PROJECT] + list(args), capture_output=True, text=True,
                              check=True).stdout.strip()
    folder = os.path.join(PROJECT, 'build', 'bench', 'real-before-' + git('rev-parse', '--short', rev))
    if not os.path.isdir(folder):
        os.makedirs(folder)
        archive = subprocess.Popen(['git', '-C', PROJECT, 'archive', rev], stdout=subprocess.PIPE)
        subprocess.run(['tar', '-x', '-C', folder], stdin=archive.stdout, check=True)
        archive.wait()
    ours = os.path.join(PROJECT, 'build', 'release', 'slang')
    theirs = os.path.join(folder, 'build', 'release', 'slang')
    if (git('rev-parse', rev + ':frontend') == git('rev-parse', 'HEAD:frontend') and
            os.path.exists(os.path.join(ours, 'slang.so')) and not os.path.exists(os.path.join(theirs, 'slang.so'))):
        os.makedirs(theirs, exist_ok=True)
        for name in ('slang.so', 'sources.sha256'):
            shutil.copy(os.path.join(ours, name), theirs)
    return os.path.join(folder, 'scripts', 'report_unconnected_ports')


def run(command):
    # A command that fails is no measure of the work it stands for.
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--reps', type=int, default=5)
    parser.add_argument('--designs', default=os.path.join(os.path.dirname(PROJECT), 'shared', 'designs'))
    parser.add_argument('--only', action='append', default=[])
    parser.add_argument('--before', help='also the first command of this git revision')
    args = parser.parse_args()
    before = before_first(args.before) if args.before else None

    # Verilator, from Debian, into the host root (not into its package list:
    # for the benchmark only).
    subprocess.run([HOST, '/bin/sh', '-c', 'command -v verilator >/dev/null || '
                    '{ apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq verilator >/dev/null; }'],
                   check=True)
    verilator_version = subprocess.run([HOST, 'verilator', '--version'], capture_output=True, text=True).stdout.strip()

    work = tempfile.mkdtemp(prefix='qlx_real_designs.')
    rows = []
    for label, top, includes, defines, files in designs(args.designs):
        if args.only and not any(text in label for text in args.only):
            continue
        top_options = ['-top', top] if top else []
        design_options = top_options + [f'-I{folder}' for folder in includes] + [f'-D{name}' for name in defines]
        verilator = [HOST, 'verilator', '--lint-only', '-Wall', '-Wno-fatal'] + \
                    (['--top-module', top] if top else []) + design_options[len(top_options):] + files
        front_ends = ['verilog', 'slang'] if not any(f.endswith('.sv') for f in files) else ['slang']
        for front_end in front_ends:
            out = os.path.join(work, re.sub(r'\W+', '_', label) + '_' + front_end)
            os.makedirs(os.path.join(out, 'lint'))
            first = [FIRST, '-frontend', front_end] + design_options + ['-outputdir', os.path.join(out, 'lint')] + files
            subprocess.run(first, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)  # builds, if it must
            front = front_end_script(first, os.path.join(out, 'lint'))
            variants = {'first': first, 'read+hier': front}
            if before:
                os.makedirs(os.path.join(out, 'before'))
                variants['before'] = [before] + first[1:first.index('-outputdir') + 1] + \
                    [os.path.join(out, 'before')] + first[first.index('-outputdir') + 2:]
                subprocess.run(variants['before'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if front_end == 'verilog':
                variants['plain'] = plain_script(front, os.path.join(out, 'lint'))
            variants['verilator'] = verilator
            if not rows:
                variants['host'] = [HOST, '/bin/true']
                variants['flow only'] = first + ['-print-flow']
            times = {name: [] for name in variants}
            for _ in range(args.reps):
                for name, command in variants.items():
                    times[name].append(run(command))
            medians = {name: statistics.median(values) for name, values in times.items()}
            rows.append((label, front_end, len(files), medians))
            print(f'{label}, {front_end}: ' + ', '.join(f'{name} {value:.3f} s' for name, value in medians.items()),
                  file=sys.stderr)

    print(f'\nReal designs: wall time, medians of {args.reps} interleaved runs, each command started from the machine '
          f'({verilator_version})\n')
    before_header = f' before ({args.before}) s | first/before |' if before else ''
    print('| design | front end | files | first s | read+hier s | plain s | verilator s | first/read+hier | '
          'first/plain | first/verilator | first - read+hier ms |' + before_header)
    print('|---|---|---|---|---|---|---|---|---|---|---|' + ('---|---|' if before else ''))
    for label, front_end, count, m in rows:
        plain, plain_ratio = (f"{m['plain']:.3f}", f"{m['first'] / m['plain']:.2f}x") if 'plain' in m else ('', '')
        before_cells = f" {m['before']:.3f} | {m['first'] / m['before']:.2f}x |" if before else ''
        print(f"| {label} | {front_end} | {count} | {m['first']:.3f} | {m['read+hier']:.3f} | {plain} | "
              f"{m['verilator']:.3f} | {m['first'] / m['read+hier']:.2f}x | {plain_ratio} | "
              f"{m['first'] / m['verilator']:.2f}x | {(m['first'] - m['read+hier']) * 1000:.0f} |" + before_cells)
    if rows and 'host' in rows[0][3]:
        m = rows[0][3]
        print(f"\nFixed costs, on {rows[0][0]}: entering the host root alone (scripts/host /bin/true) "
              f"{m['host'] * 1000:.0f} ms; the first command with -print-flow (build check, host, flow program, "
              f"no Yosys) {m['flow only'] * 1000:.0f} ms; the whole first command {m['first'] * 1000:.0f} ms; "
              f"read+hier {m['read+hier'] * 1000:.0f} ms.")


if __name__ == '__main__':
    main()
