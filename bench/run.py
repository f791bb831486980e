#!/usr/bin/env python3
"""Measures what qlx_unconnected_ports adds to a flow, against reading the
design and against Yosys's own `check`, on generated designs.

For each design it runs, interleaved and several times each:
  read    yosys: read_rtlil
  qlx     yosys: read_rtlil; qlx_unconnected_ports -json -text
  text    yosys: read_rtlil; qlx_unconnected_ports -text
  bare    yosys: read_rtlil; qlx_unconnected_ports (the analysis alone:
          without a report mode the command writes nothing)
  touch   yosys: read_rtlil; qlx_bench_touch (reads every wire's flags and
          every bit of every cell connection once, and nothing else: what
          any analysis must at least read)
  check   yosys: read_rtlil; check
and prints the medians of each pass's own time (from `yosys -d`), of the
process wall time and of its peak resident memory (from the operating
system), with the ratios:
  qlx/read      the command's own time / read_rtlil's own time
  bare/read     the same without the reports
  touch/read    qlx_bench_touch's own time / read_rtlil's own time
  json µs/port  what the JSON report adds, per reported port: (qlx - text) / ports
  text µs/port  what the text report adds, per reported port: (text - bare) / ports
  wall +%       (wall of qlx - wall of read) / wall of read
  mem +%        (peak of qlx - peak of read) / peak of read
  check/qlx     check's own time / the command's own time
The machine may be shared: compare the ratios of one run, not absolute times
across runs.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# (label, generator arguments)
PRESETS = {
    'quick': [
        ('flat 10k cells', ['flat', '--cells', '10000']),
        ('hier 1000 modules', ['hier', '--modules', '1000', '--cells', '40', '--ports', '4', '--width', '8',
                               '--unconnected', '0.02']),
    ],
    'full': [
        ('flat 10k cells', ['flat', '--cells', '10000']),
        ('flat 100k cells', ['flat', '--cells', '100000']),
        ('flat 1M cells', ['flat', '--cells', '1000000']),
        ('hier 10000 modules of 40 cells', ['hier', '--modules', '10000', '--cells', '40', '--ports', '4', '--width', '8',
                                '--unconnected', '0.02']),
        # The million cells of the flat case, in 10 000 modules.
        ('hier 10000 modules of 100 cells', ['hier', '--modules', '10000', '--cells', '100', '--ports', '4',
                                             '--width', '8', '--unconnected', '0.02']),
        # Every module reports ports: the cost per reported port.
        ('hier 10000 modules, dense report', ['hier', '--modules', '10000', '--cells', '16', '--ports', '4',
                                              '--width', '8', '--unconnected', '0.25']),
    ],
}


def design_file(work, generator_args):
    name = '_'.join(a.lstrip('-') for a in generator_args) + '.il'
    path = os.path.join(work, name)
    if not os.path.exists(path):
        subprocess.run([sys.executable, os.path.join(HERE, 'generate_design.py'), generator_args[0], path + '.tmp'] +
                       generator_args[1:], check=True)
        os.rename(path + '.tmp', path)
    return path


def run_yosys(yosys, plugin, script):
    """Runs one Yosys process; returns (pass seconds by name, wall seconds,
    peak resident bytes)."""
    args = [yosys, '-d']
    if plugin:
        args += ['-m', plugin]
    args += ['-p', script]
    start = time.perf_counter()
    process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    output = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f'yosys failed ({process.returncode}) on: {script}\n{output[-2000:]}')
    passes = {}
    for seconds, name in re.findall(r'^\s+\d+%\s+\d+ calls\s+([0-9.]+) sec (\S+)$', output, re.M):
        passes[name] = float(seconds)
    return passes, wall, usage.ru_maxrss * 1024


def measure(yosys, plugin, touch_plugin, design, output_dir, reps):
    scripts = {
        'read': (None, f'read_rtlil {design}'),
        'qlx': (plugin, f'read_rtlil {design}; qlx_unconnected_ports -json -text -outputdir {output_dir}'),
        'text': (plugin, f'read_rtlil {design}; qlx_unconnected_ports -text -outputdir {output_dir}'),
        'bare': (plugin, f'read_rtlil {design}; qlx_unconnected_ports -outputdir {output_dir}'),
        'touch': (touch_plugin, f'read_rtlil {design}; qlx_bench_touch'),
        'check': (None, f'read_rtlil {design}; check'),
    }
    samples = {variant: [] for variant in scripts}
    for _ in range(reps):
        for variant, (with_plugin, script) in scripts.items():
            samples[variant].append(run_yosys(yosys, with_plugin, script))

    def median(variant, pick):
        return statistics.median(pick(sample) for sample in samples[variant])

    def pass_time(variant, name):
        return median(variant, lambda s: s[0].get(name, 0.0))

    read_pass = pass_time('read', 'read_rtlil')
    qlx_pass = pass_time('qlx', 'qlx_unconnected_ports')
    text_pass = pass_time('text', 'qlx_unconnected_ports')
    bare_pass = pass_time('bare', 'qlx_unconnected_ports')
    touch_pass = pass_time('touch', 'qlx_bench_touch')
    check_pass = pass_time('check', 'check')
    read_wall, qlx_wall = median('read', lambda s: s[1]), median('qlx', lambda s: s[1])
    read_peak, qlx_peak = median('read', lambda s: s[2]), median('qlx', lambda s: s[2])
    report = os.path.join(output_dir, 'unconnected_ports.txt')
    with open(report) as text:
        reported_ports = sum(1 for _ in text) - 1

    def per_read(seconds):
        return seconds / read_pass if read_pass else float('nan')

    def per_port(seconds):
        return 1e6 * seconds / reported_ports if reported_ports else float('nan')
    return {
        'read s': read_pass,
        'qlx s': qlx_pass,
        'check s': check_pass,
        'ports': reported_ports,
        'qlx/read': per_read(qlx_pass),
        'bare/read': per_read(bare_pass),
        'touch/read': per_read(touch_pass),
        'json µs/port': per_port(qlx_pass - text_pass),
        'text µs/port': per_port(text_pass - bare_pass),
        'wall +%': 100 * (qlx_wall - read_wall) / read_wall,
        'mem +%': 100 * (qlx_peak - read_peak) / read_peak,
        'check/qlx': check_pass / qlx_pass if qlx_pass else float('nan'),
        'peak MB': read_peak / 1e6,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--plugin', required=True, help='the built qlx_unconnected_ports.so')
    parser.add_argument('--touch-plugin', required=True, help='the built qlx_bench_touch.so')
    parser.add_argument('--yosys', default='yosys')
    parser.add_argument('--preset', choices=sorted(PRESETS), default='full')
    parser.add_argument('--reps', type=int, default=3, help='runs of each variant per design (default 3)')
    parser.add_argument('--work', required=True, help='folder for generated designs and reports')
    args = parser.parse_args()

    os.makedirs(args.work, exist_ok=True)
    output_dir = os.path.join(args.work, 'reports')
    os.makedirs(output_dir, exist_ok=True)
    plugin = os.path.abspath(args.plugin)

    columns = ['design', 'ports', 'qlx/read', 'bare/read', 'touch/read', 'json µs/port', 'text µs/port', 'wall +%', 'mem +%', 'check/qlx', 'read s', 'qlx s', 'check s',
               'peak MB']
    print(f'{args.reps} runs of each variant, medians; times are each pass\'s own (yosys -d).')
    print('| ' + ' | '.join(columns) + ' |')
    print('|' + '---|' * len(columns))
    for label, generator_args in PRESETS[args.preset]:
        design = design_file(args.work, generator_args)
        row = measure(args.yosys, plugin, os.path.abspath(args.touch_plugin), design, output_dir, args.reps)
        cells = [label]
        for column in columns[1:]:
            value = row[column]
            if column == 'ports':
                cells.append(str(value))
            elif column.endswith('%'):
                cells.append(f'{value:+.1f}')
            elif column in ('qlx/read', 'bare/read', 'touch/read'):
                cells.append(f'{100 * value:.1f} %')
            elif column == 'check/qlx':
                cells.append(f'{value:.0f}x')
            elif column in ('peak MB', 'json µs/port', 'text µs/port'):
                cells.append(f'{value:.0f}')
            else:
                cells.append(f'{value:.3f}')
        print('| ' + ' | '.join(cells) + ' |', flush=True)


if __name__ == '__main__':
    main()
