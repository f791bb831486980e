#!/usr/bin/env python3
"""Measures what qlx_unconnected_ports adds to a flow, against reading the
design and against Yosys's own `check`, on generated designs.

For each design it runs, interleaved and several times each, each in a
fresh Yosys process:
  read    read_rtlil
  qlx     read_rtlil; qlx_unconnected_ports -json -text
  json    read_rtlil; qlx_unconnected_ports -json
  text    read_rtlil; qlx_unconnected_ports -text
  bare    read_rtlil; qlx_unconnected_ports (the analysis alone: without a
          report mode the command writes nothing)
  touch   read_rtlil; qlx_bench_touch (reads every wire's flags and every bit
          of every cell connection once, and nothing else: what any analysis
          must at least read)
  check   read_rtlil; check
  lint    the report program (--lint) on the JSON report, with a baseline of
          half its findings: it reads the report, matches the baseline and
          prints the other half
  sarif   the same, writing the SARIF log of that half too
and, given --no-prefetch-plugin (the plug-in built without its prefetching),
  bare without prefetching
and, given --before (the plug-in of an earlier revision), qlx, json, text and
bare with that plug-in, printed as a row of its own.

Times are CPU time (user and system), as `yosys -d` gives each pass's and
the operating system a process's: the wait for the disk shows in none of
them. `qlx wall s` is therefore the command's own wall time, from `yosys -t`,
its fsync included.

Then, apart from the table:
  - the two JSON libraries (--json-readers) on the first large JSON report,
    and the report program on it (as in the table) beside simdjson's parse
    of it in a fresh process, interleaved, with the median of the ratios;
  - the command run 20 times in one Yosys process, with the process's
    memory after each run (it must not grow);
  - given --picorv32 (the PicoRV32 core's Verilog), the whole first command
    (scripts/report_unconnected_ports: build check, both views, the report
    program) beside one plain Yosys run of the flow (read_verilog,
    hierarchy, proc -noopt, flatten, the command), wall time.

It prints the medians of each pass's own time (from `yosys -d`), of the
process wall time and of its peak resident memory (from the operating
system), with the ratios:
  qlx/read      the command's own time / read_rtlil's own time
  bare/read     the same for the analysis alone
  bare/touch    the analysis alone / the bare walk
  prefetch x    the analysis without prefetching / with it
  json us/port  what the JSON report adds, per reported port: (json - bare) / ports
  json mem +%   what the JSON report adds to the peak memory: (json - bare) / bare
  text us/port  what the text report adds, per reported port: (text - bare) / ports
  wall +%       (wall of qlx - wall of read) / wall of read
  mem +%        (peak of qlx - peak of read) / peak of read
  check/qlx     check's own time / the command's own time
  lint/qlx      the report program's CPU time / the command's own time
  sarif/qlx     what writing the SARIF log adds to the report program's time
                (sarif - lint) / the command's own time
The machine may be shared: compare the ratios of one run, not absolute times
across runs.
"""
import argparse
import os
import re
import shutil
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
        ('hier 30 modules, 120 unread inputs each', ['hier', '--modules', '30', '--cells', '16', '--ports', '120',
                                                     '--inputs', '120', '--width', '8', '--unconnected', '1']),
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
        # 36 000 reported ports in 300 modules: the JSON report's own cost.
        ('hier 300 modules, 120 unread inputs each', ['hier', '--modules', '300', '--cells', '16', '--ports', '120',
                                                      '--inputs', '120', '--width', '8', '--unconnected', '1']),
        # A large module visited first must not slow down the small ones after
        # it. (Yosys's check takes many minutes on its 1M-bit port, and is not
        # run.)
        ('20000 small modules after a 1M-bit port', ['wide_then_small', '--modules', '20000', '--width', '1000000'],
         {'check': False}),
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
    peak resident bytes). The passes include 'qlx wall', the command's own
    wall time, where the script marks its end with `log qlx-done`."""
    args = [yosys, '-d', '-t']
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
    start = re.search(r'^\[([0-9.]+)\] \d+\. Executing qlx_unconnected_ports pass', output, re.M)
    end = re.search(r'^\[([0-9.]+)\] qlx-done$', output, re.M)
    if start and end:
        passes['qlx wall'] = float(end.group(1)) - float(start.group(1))
    return passes, wall, usage.ru_maxrss * 1024


def run_process(args):
    """Runs a program; returns its CPU seconds (user and system)."""
    process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    errors = process.stderr.read()
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) not in (0, 1):
        sys.exit(f'{args[0]} failed: {errors}')
    return usage.ru_utime + usage.ru_stime


def half_baseline(lint, report, path):
    """Writes to `path` a baseline of every other finding of `report`."""
    subprocess.run([lint, report, '-write-baseline', path + '.all'], stdout=subprocess.DEVNULL, check=True)
    with open(path + '.all') as all_findings, open(path, 'w') as half:
        findings = [line for line in all_findings if not line.startswith('#')]
        half.writelines(findings[::2])


def command_variants(plugin, design, output_dir, suffix=''):
    read = f'read_rtlil {design}; qlx_unconnected_ports -outputdir {output_dir}'
    return {
        'qlx' + suffix: (plugin, f'{read} -json -text; log qlx-done'),
        'json' + suffix: (plugin, f'{read} -json'),
        'text' + suffix: (plugin, f'{read} -text'),
        'bare' + suffix: (plugin, read),
    }


def measure(args, design, output_dir, with_check):
    scripts = {'read': (None, f'read_rtlil {design}')}
    scripts.update(command_variants(args.plugin, design, output_dir))
    scripts['touch'] = (args.touch_plugin, f'read_rtlil {design}; qlx_bench_touch')
    if with_check:
        scripts['check'] = (None, f'read_rtlil {design}; check')
    if args.no_prefetch_plugin:
        scripts['bare_no_prefetch'] = (args.no_prefetch_plugin, f'read_rtlil {design}; qlx_unconnected_ports')
    if args.before:
        scripts.update(command_variants(args.before, design, output_dir, '_before'))
    samples = {variant: [] for variant in scripts}
    lint = None
    if args.lint:
        # A report to read, and the baseline of half its findings.
        run_yosys(args.yosys, args.plugin, scripts['json'][1])
        report = os.path.join(output_dir, 'unconnected_ports.json')
        baseline = os.path.join(output_dir, 'half_baseline.txt')
        half_baseline(args.lint, report, baseline)
        lint = [args.lint, report, '-baseline', baseline]
        samples['lint'] = []
        samples['sarif'] = []
    for _ in range(args.reps):
        for variant, (plugin, script) in scripts.items():
            samples[variant].append(run_yosys(args.yosys, plugin, script))
        if lint:
            samples['lint'].append(({'lint': run_process(lint)}, 0, 0))
            sarif = lint + ['-sarif', os.path.join(output_dir, 'unconnected_ports.sarif')]
            samples['sarif'].append(({'lint': run_process(sarif)}, 0, 0))
    report = os.path.join(output_dir, 'unconnected_ports.txt')
    with open(report) as text:
        reported_ports = sum(1 for _ in text) - 1
    return samples, reported_ports


def row(samples, reported_ports, suffix=''):
    def median(variant, pick):
        return statistics.median(pick(sample) for sample in samples[variant])

    def pass_time(variant, name='qlx_unconnected_ports'):
        return median(variant, lambda s: s[0].get(name, 0.0))

    def wall(variant):
        return median(variant, lambda s: s[1])

    def peak(variant):
        return median(variant, lambda s: s[2])

    def ratio(a, b):
        return a / b if b else float('nan')

    def per_port(seconds):
        return 1e6 * seconds / reported_ports if reported_ports else float('nan')

    read_pass = pass_time('read', 'read_rtlil')
    qlx, json, text, bare = (pass_time(v + suffix) for v in ('qlx', 'json', 'text', 'bare'))
    touch = pass_time('touch', 'qlx_bench_touch')
    check = pass_time('check', 'check') if 'check' in samples else float('nan')
    no_prefetch = pass_time('bare_no_prefetch') if 'bare_no_prefetch' in samples and not suffix else float('nan')
    lint = pass_time('lint', 'lint') if 'lint' in samples and not suffix else float('nan')
    sarif = pass_time('sarif', 'lint') if 'sarif' in samples and not suffix else float('nan')
    return {
        'ports': reported_ports,
        'qlx/read': ratio(qlx, read_pass),
        'bare/read': ratio(bare, read_pass),
        'bare/touch': ratio(bare, touch),
        'prefetch x': ratio(no_prefetch, bare),
        'json us/port': per_port(json - bare),
        'json mem +%': 100 * ratio(peak('json' + suffix) - peak('bare' + suffix), peak('bare' + suffix)),
        'text us/port': per_port(text - bare),
        'wall +%': 100 * ratio(wall('qlx' + suffix) - wall('read'), wall('read')),
        'mem +%': 100 * ratio(peak('qlx' + suffix) - peak('read'), peak('read')),
        'check/qlx': ratio(check, qlx),
        'lint/qlx': ratio(lint, qlx),
        'sarif/qlx': ratio(sarif - lint, qlx),
        'read s': read_pass,
        'qlx s': qlx,
        'qlx wall s': pass_time('qlx' + suffix, 'qlx wall'),
        'peak MB': peak('read') / 1e6,
    }


COLUMNS = ['design', 'ports', 'qlx/read', 'bare/read', 'bare/touch', 'prefetch x', 'json us/port', 'json mem +%',
           'text us/port', 'wall +%', 'mem +%', 'check/qlx', 'lint/qlx', 'sarif/qlx', 'read s', 'qlx s', 'qlx wall s', 'peak MB']


def cell(column, value):
    if isinstance(value, float) and value != value:
        return '-'
    if column == 'ports':
        return str(value)
    if column.endswith('%'):
        return f'{value:+.1f}'
    if column in ('qlx/read', 'bare/read', 'lint/qlx', 'sarif/qlx'):
        return f'{100 * value:.1f} %'
    if column in ('bare/touch', 'prefetch x'):
        return f'{value:.2f}x'
    if column == 'check/qlx':
        return f'{value:.0f}x'
    if column in ('peak MB', 'json us/port', 'text us/port'):
        return f'{value:.1f}' if value < 10 else f'{value:.0f}'
    return f'{value:.3f}'


def json_readers(args, report):
    """The two JSON libraries on `report`."""
    result = subprocess.run([args.json_readers, report, str(args.reps)], stdout=subprocess.PIPE, text=True, check=True)
    print(f'\nJSON libraries on {os.path.basename(os.path.dirname(report))}: {result.stdout.strip()} '
          '(best of the runs, in one process)')


def report_program_against_simdjson(args, report, baseline):
    """The report program as the table runs it (the report and a baseline of
    half its findings), beside simdjson's parse of the same report in a
    fresh process (json_readers REPORT 1, its first run), both the CPU time
    of a whole process, interleaved, pair by pair; and so the report program
    of --before, built beside its plug-in, where there is one."""
    runs = max(3 * args.reps, 15)
    programs = [('this revision', args.lint)]
    if args.before:
        before_lint = os.path.join(os.path.dirname(args.before), 'qlx_unconnected_ports_lint')
        if os.path.exists(before_lint):
            programs.append((args.before_label, before_lint))
    times = {label: [] for label, _ in programs}
    ratios = {label: [] for label, _ in programs}
    parse_ms = []
    for _ in range(runs):
        parse = 1000 * run_process([args.json_readers, report, '1'])
        parse_ms.append(parse)
        for label, program in programs:
            ms = 1000 * run_process([program, report, '-baseline', baseline])
            times[label].append(ms)
            ratios[label].append(ms / parse)
    print(f'\nThe report program on {os.path.basename(os.path.dirname(report))}, beside simdjson\'s parse of the '
          f'report in a process of its own ({statistics.median(parse_ms):.1f} ms of CPU, the whole process), '
          f'medians of {runs} interleaved runs:')
    for label, _ in programs:
        print(f'  {label}: {statistics.median(times[label]):.1f} ms (CPU), {statistics.median(ratios[label]):.2f} times '
              'the parse (the median of the ratios, run by run)')


def repeated_runs(args, design, runs=20):
    """The command run `runs` times in one Yosys process, with the
    process's resident memory after reading and after each run (and so for
    the plug-in of --before)."""
    measure_memory = 'exec -- grep VmRSS /proc/$PPID/status'
    output_dir = os.path.join(args.work, 'reports')
    script = [f'read_rtlil {design}', measure_memory]
    script += [f'qlx_unconnected_ports -json -text -outputdir {output_dir}; {measure_memory}'] * runs
    print(f'\nThe command {runs} times in one process, on {os.path.basename(design)}, resident MB:')
    for label, plugin in (('this revision', args.plugin), (args.before_label, args.before)):
        if not plugin:
            continue
        result = subprocess.run([args.yosys, '-m', plugin, '-p', '; '.join(script)], stdout=subprocess.PIPE,
                                text=True, check=True)
        megabytes = [int(kb) / 1024 for kb in re.findall(r'^VmRSS:\s+(\d+) kB$', result.stdout, re.M)]
        shown = {0: 'after the read', 1: 'run 1', 2: 'run 2', 5: 'run 5', 10: 'run 10', runs: f'run {runs}'}
        print(f'  {label}: ' + ', '.join(f'{shown[i]} {megabytes[i]:.1f}' for i in sorted(shown) if i < len(megabytes))
              + f'; from run 1 to run {runs}, {(megabytes[-1] - megabytes[1]) / (runs - 1) * 1024:+.0f} kB a run')


def first_command(args, verilog, top='picorv32'):
    """The whole first command beside one plain Yosys run of the same flow,
    interleaved, wall time."""
    output_dir = os.path.join(args.work, 'first_command')
    os.makedirs(output_dir, exist_ok=True)
    first = [os.path.join(HERE, '..', 'scripts', 'report_unconnected_ports'), '-top', top, '-outputdir', output_dir,
             verilog]
    plain = [args.yosys, '-q', '-m', args.plugin, '-p',
             f'read_verilog {verilog}; hierarchy -top {top}; proc -noopt; flatten; '
             f'qlx_unconnected_ports -json -text -outputdir {output_dir}']
    times = {'first': [], 'plain': []}
    subprocess.run(first, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)  # builds, if it must
    for _ in range(max(args.reps, 5)):
        for name, command in (('first', first), ('plain', plain)):
            start = time.perf_counter()
            subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            times[name].append(time.perf_counter() - start)
    first_s, plain_s = statistics.median(times['first']), statistics.median(times['plain'])
    print(f'\nThe first command on {os.path.basename(verilog)} (top {top}): {first_s:.2f} s, one plain Yosys run of '
          f'its flow {plain_s:.2f} s: {first_s / plain_s:.2f} times (medians of {len(times["first"])}, wall time)')


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--plugin', required=True, help='the built qlx_unconnected_ports.so')
    parser.add_argument('--touch-plugin', required=True, help='the built qlx_bench_touch.so')
    parser.add_argument('--no-prefetch-plugin', help='the plug-in built without its prefetching')
    parser.add_argument('--before', help='the plug-in of an earlier revision, to set beside this one')
    parser.add_argument('--before-label', default='before', help='how to name the earlier revision in the table')
    parser.add_argument('--yosys', default='yosys')
    parser.add_argument('--preset', choices=sorted(PRESETS), default='full')
    parser.add_argument('--only', action='append', help='run only the designs whose label holds this text (repeatable)')
    parser.add_argument('--reps', type=int, default=3, help='runs of each variant per design (default 3)')
    parser.add_argument('--work', required=True, help='folder for generated designs and reports')
    parser.add_argument('--lint', help='the built report program, qlx_unconnected_ports_lint')
    parser.add_argument('--json-readers', help='the built bench/json_readers')
    parser.add_argument('--picorv32', help="the PicoRV32 core's picorv32.v, for the first command")
    args = parser.parse_args()
    for name in ('plugin', 'touch_plugin', 'no_prefetch_plugin', 'before', 'lint', 'json_readers', 'picorv32'):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))

    os.makedirs(args.work, exist_ok=True)
    output_dir = os.path.join(args.work, 'reports')
    os.makedirs(output_dir, exist_ok=True)

    print(f'{args.reps} runs of each variant, medians; times are CPU time, each pass\'s own (yosys -d), but for '
          'qlx wall s.')
    print('| ' + ' | '.join(COLUMNS) + ' |')
    print('|' + '---|' * len(COLUMNS))
    json_read = repeated_design = None
    for label, generator_args, *settings in PRESETS[args.preset]:
        if args.only and not any(text in label for text in args.only):
            continue
        design = design_file(args.work, generator_args)
        samples, ports = measure(args, design, output_dir, (settings or [{}])[0].get('check', True))
        rows = [(label, row(samples, ports))]
        if args.before:
            rows.append((f'{label} ({args.before_label})', row(samples, ports, '_before')))
        for name, values in rows:
            print('| ' + ' | '.join([name] + [cell(c, values[c]) for c in COLUMNS[1:]]) + ' |', flush=True)
        if args.json_readers and ports > 30000 and not json_read:
            json_report = os.path.join(args.work, 'json_readers', 'unconnected_ports.json')
            os.makedirs(os.path.dirname(json_report), exist_ok=True)
            os.replace(os.path.join(output_dir, 'unconnected_ports.json'), json_report)
            if args.lint:
                shutil.copy(os.path.join(output_dir, 'half_baseline.txt'), json_report + '.half_baseline.txt')
            json_read = json_report
        if 'unread inputs' in label:
            repeated_design = design
    if json_read:
        json_readers(args, json_read)
        if args.lint:
            report_program_against_simdjson(args, json_read, json_read + '.half_baseline.txt')
    if repeated_design:
        repeated_runs(args, repeated_design)
    if args.picorv32:
        first_command(args, args.picorv32)


if __name__ == '__main__':
    main()
