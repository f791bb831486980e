#!/usr/bin/env python3
"""How the first command grows with a design, beside its front end alone:
generated Verilog designs of growing size in five families, each size run
interleaved, several times, as commands of their own started from the
machine, with the wall time and the peak memory (the largest process of the
run) of

  first      scripts/report_unconnected_ports -top top, as a user runs it
  read+hier  the flow's own front end alone (read_verilog -defer and
             hierarchy -top, through scripts/host): the floor

and, from one size to the next, the growth exponent of each (k in
time ~ size^k).

The families:
  flat       one module of N gates
  depth      a chain of D distinct modules, each passing a 16-bit bus down to
             the next, and the last reads none of it
  instances  N instances of one small module (an input of each unread)
  params     N instances of a parameterised module, four sets of parameters
  fanout     a top port of N bits, each bit to an instance whose port is dead

usage: growth.py [--reps N] [--only FAMILY] [--quick]
"""
import argparse
import math
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(HERE)
HOST = os.path.join(PROJECT, 'scripts', 'host')
FIRST = os.path.join(PROJECT, 'scripts', 'report_unconnected_ports')


def flat(n):
    lines = ['module top(input [63:0] i, output [63:0] o);', f'  wire [{n - 1}:0] n;',
             '  assign n[0] = i[0] & i[1];']
    ops = ['&', '|', '^']
    for k in range(1, n):
        lines.append(f'  assign n[{k}] = n[{k - 1}] {ops[k % 3]} i[{k % 64}];')
    lines += [f'  assign o = n[{n - 1}:{n - 64}];', 'endmodule']
    return '\n'.join(lines) + '\n'


def depth(d):
    lines = []
    for k in range(d):
        name = 'top' if k == 0 else f'm{k}'
        lines += [f'module {name}(input [15:0] d, output [15:0] q);', f'  m{k + 1} u(.d(d), .q(q));', 'endmodule']
    lines += [f'module m{d}(input [15:0] d, output [15:0] q);', "  assign q = 16'h0;", 'endmodule']
    return '\n'.join(lines) + '\n'


def instances(n, parameterised=False):
    if parameterised:
        lines = ['module leaf #(parameter K = 0) (input a, input b, output y);', '  assign y = a ^ K[0];', 'endmodule']
    else:
        lines = ['module leaf(input a, input b, output y);', '  assign y = a;', 'endmodule']
    lines.append(f'module top(input [63:0] i, output [{n - 1}:0] o);')
    for k in range(n):
        setting = f' #(.K({k % 4}))' if parameterised else ''
        lines.append(f'  leaf{setting} u{k}(.a(i[{k % 64}]), .b(i[{(k + 1) % 64}]), .y(o[{k}]));')
    lines.append('endmodule')
    return '\n'.join(lines) + '\n'


def fanout(n):
    lines = ['module dead(input a, output y);', "  assign y = 1'b0;", 'endmodule',
             f'module top(input [{n - 1}:0] x, output [{n - 1}:0] o);']
    for k in range(n):
        lines.append(f'  dead u{k}(.a(x[{k}]), .y(o[{k}]));')
    lines.append('endmodule')
    return '\n'.join(lines) + '\n'


FAMILIES = {
    'flat': (flat, [10000, 100000, 1000000], 'cells'),
    'depth': (depth, [50, 200, 1000], 'levels'),
    'instances': (instances, [1000, 10000, 100000], 'instances'),
    'params': (lambda n: instances(n, True), [1000, 10000, 100000], 'instances'),
    'fanout': (fanout, [1000, 10000, 100000], 'instances'),
}


def run(command):
    """Wall seconds and the peak memory (MiB) of the largest process."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    errors = process.stderr.read()
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) not in (0, 1):
        sys.exit(f'{command[0]} failed: {errors.decode(errors="replace")}')
    return seconds, usage.ru_maxrss / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--reps', type=int, default=3)
    parser.add_argument('--only', action='append', default=[])
    parser.add_argument('--quick', action='store_true', help='the two smaller sizes of each family')
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix='qlx_growth.')
    print('| family | size | first s | read+hier s | first/read+hier | first MiB | read+hier MiB | '
          'growth of first (time, memory) | growth of read+hier (time, memory) |')
    print('|---|---|---|---|---|---|---|---|---|')
    for family, (generate, sizes, unit) in FAMILIES.items():
        if args.only and family not in args.only:
            continue
        if args.quick:
            sizes = sizes[:2]
        previous = None
        for size in sizes:
            folder = os.path.join(work, f'{family}_{size}')
            os.makedirs(folder)
            design = os.path.join(folder, 'design.v')
            with open(design, 'w') as f:
                f.write(generate(size))
            script = os.path.join(folder, 'front_end.ys')
            with open(script, 'w') as f:
                f.write(f'read_verilog -defer {design}\nhierarchy -top top\n')
            variants = {
                'first': [FIRST, '-top', 'top', '-outputdir', os.path.join(folder, 'out'), design],
                'read+hier': [HOST, 'yosys', '-q', '-s', script],
            }
            run(variants['first'])  # builds, if it must
            samples = {name: [] for name in variants}
            for _ in range(args.reps):
                for name, command in variants.items():
                    samples[name].append(run(command))
            medians = {name: (statistics.median(s for s, _ in values), statistics.median(m for _, m in values))
                       for name, values in samples.items()}

            def growth(name):
                if previous is None:
                    return '–'
                (t0, m0), (t1, m1) = previous[1][name], medians[name]
                scale = math.log(size / previous[0])
                return f'{math.log(t1 / t0) / scale:.2f}, {math.log(m1 / m0) / scale:.2f}'

            first, floor = medians['first'], medians['read+hier']
            print(f'| {family} | {size} {unit} | {first[0]:.3f} | {floor[0]:.3f} | {first[0] / floor[0]:.2f}x | '
                  f'{first[1]:.0f} | {floor[1]:.0f} | {growth("first")} | {growth("read+hier")} |', flush=True)
            previous = (size, medians)


if __name__ == '__main__':
    main()
