#!/usr/bin/env python3
"""Writes large RTLIL designs, for the benchmark and the tests.

  flat: one module of N cells ($and, $or, $xor, $not on one-bit nets) with P
        ports of W bits, half inputs and half outputs, of which a chosen share
        of the bits is left unconnected;
  hier: a top module instantiating M distinct small modules, each like a flat
        one of N cells with P ports of W bits;
  wide_then_small: M small modules and one with a port of W bits, which
        the host visits first;
  large_ports FOLDER: the tests' large-port fixtures and their expected
        reports (see write_large_ports).
"""
import argparse
import json
import os
import random


def write_module(w, name, cells, ports, width, unconnected, rng, inputs=None):
    """One module of `cells` one-bit gates with `ports` ports of `width` bits,
    `inputs` of them inputs (half by default) and the rest outputs; each port
    bit is left unconnected with the chance `unconnected`."""
    if inputs is None:
        inputs = ports // 2
    outputs = ports - inputs
    w(f'attribute \\hdlname "{name}"\nattribute \\src "{name}.v:1.1-9.9"\nmodule \\{name}\n')
    for p in range(inputs):
        w(f'  attribute \\src "{name}.v:{p + 2}.3-{p + 2}.20"\n  wire width {width} input {p + 1} \\in{p}\n')
    for p in range(outputs):
        w(f'  attribute \\src "{name}.v:{inputs + p + 2}.3-{inputs + p + 2}.20"\n'
          f'  wire width {width} output {inputs + p + 1} \\out{p}\n')
    for c in range(cells):
        w(f'  wire \\n{c}\n')

    # The input bits that cells read: every one of them is read by some cell.
    read_bits = [f'\\in{p} [{b}]' for p in range(inputs) for b in range(width) if rng.random() >= unconnected]
    rng.shuffle(read_bits)
    two_input = ['$and', '$or', '$xor']
    for c in range(cells):
        def source():
            if read_bits and (c < len(read_bits) or rng.random() < 0.05):
                return read_bits[c] if c < len(read_bits) else rng.choice(read_bits)
            return f'\\n{rng.randrange(c)}' if c else "1'0"
        if rng.random() < 0.25:
            w(f'  cell $not $c{c}\n    parameter \\A_SIGNED 0\n    parameter \\A_WIDTH 1\n    parameter \\Y_WIDTH 1\n'
              f'    connect \\A {source()}\n    connect \\Y \\n{c}\n  end\n')
        else:
            w(f'  cell {rng.choice(two_input)} $c{c}\n    parameter \\A_SIGNED 0\n    parameter \\B_SIGNED 0\n'
              f'    parameter \\A_WIDTH 1\n    parameter \\B_WIDTH 1\n    parameter \\Y_WIDTH 1\n'
              f'    connect \\A {source()}\n    connect \\B {source()}\n    connect \\Y \\n{c}\n  end\n')
    # The output bits that are driven, each by the net of a random cell.
    for p in range(outputs):
        for b in range(width):
            if rng.random() >= unconnected and cells:
                w(f'  connect \\out{p} [{b}] \\n{rng.randrange(cells)}\n')
    w('end\n')


def write_flat(out, cells, ports, width, unconnected, seed):
    write_module(out.write, 'flat', cells, ports, width, unconnected, random.Random(seed))


def write_hier(out, modules, cells, ports, width, unconnected, seed, inputs=None):
    """`modules` distinct leaf modules under a top module that instantiates
    each once, feeding all of them from its own inputs."""
    rng = random.Random(seed)
    w = out.write
    for m in range(modules):
        write_module(w, f'leaf{m}', cells, ports, width, unconnected, rng, inputs)
    inputs = ports // 2 if inputs is None else inputs
    w('attribute \\hdlname "top"\nattribute \\src "top.v:1.1-9.9"\nattribute \\top 1\nmodule \\top\n')
    for p in range(inputs):
        w(f'  wire width {width} input {p + 1} \\in{p}\n')
    for m in range(modules):
        w(f'  cell \\leaf{m} \\u{m}\n')
        for p in range(inputs):
            w(f'    connect \\in{p} \\in{p}\n')
        w('  end\n')
    w('end\n')


def write_wide_module(w, width):
    """Module wide: a `width`-bit input w that a cell reads but every third
    bit of (0, 3, 6, ...); returns those unread bits."""
    read = [i for i in range(width) if i % 3 != 0]
    bits = ' '.join(f'\\w [{i}]' for i in reversed(read))  # a concatenation lists its MSB first
    w(f'attribute \\hdlname "wide"\nmodule \\wide\n  wire width {width} input 1 \\w\n  wire width {len(read)} \\y\n'
      f'  cell $not $n\n    parameter \\A_SIGNED 0\n    parameter \\A_WIDTH {len(read)}\n'
      f'    parameter \\Y_WIDTH {len(read)}\n    connect \\A {{ {bits} }}\n    connect \\Y \\y\n  end\nend\n')
    return [i for i in range(width) if i % 3 == 0]


def write_wide_then_small(out, modules, width):
    """`modules` small modules (an input of two bits, one of them unread, and
    an output fed by the other) and, read last but visited first, the wide
    module of a `width`-bit input: a large module must not slow down the
    analysis of the small ones after it."""
    w = out.write
    for m in range(modules):
        w(f'attribute \\hdlname "s{m}"\nmodule \\s{m}\n  wire width 2 input 1 \\a\n  wire output 2 \\y\n'
          f'  connect \\y \\a [1]\nend\n')
    write_wide_module(w, width)


def write_large_ports(folder):
    """The tests' large-port fixtures, each with the reports expected of it,
    large enough that every container on the way grows many times over:
      wide.il   the wide module of a 5 000-bit input
      many.il   module many: 3 000 one-bit inputs, all read by one cell but
                every 7th
      wide.txt, wide.json, many.txt, many.json
    The JSON is written as json11 writes it (", " and ": ", keys sorted, raw
    UTF-8), which Python's json module gives with sort_keys."""
    def port_record(module, name, width, bit_offsets):
        return {'bit_offsets': bit_offsets, 'bit_types': [], 'connected_cells': [], 'end_offset': width - 1,
                'in': True, 'location': {}, 'name': name, 'out': False, 'start_offset': 0, 'upto': False,
                'module': {'architecture_location': {}, 'blackbox': False, 'full_name': module, 'library': '',
                           'location': {}, 'name': module}}

    def write(name, rtlil, ports, rows):
        with open(os.path.join(folder, name + '.il'), 'w') as f:
            f.write(rtlil)
        with open(os.path.join(folder, name + '.json'), 'w') as f:
            f.write(json.dumps(ports, sort_keys=True, ensure_ascii=False))
        with open(os.path.join(folder, name + '.txt'), 'w') as f:
            f.write('Name|Unconnected bits|in?|out?|Module|Line\n' + ''.join(row + '\n' for row in rows))

    os.makedirs(folder, exist_ok=True)
    width = 5000
    rtlil = []
    unread = write_wide_module(rtlil.append, width)
    write('wide', ''.join(rtlil), [port_record('wide', 'w', width, unread)],
          ['w|' + ' '.join(map(str, unread)) + '|true|false|wide|-1'])

    count = 3000
    read = [i for i in range(count) if i % 7 != 0]
    wires = ''.join(f'  wire input {i + 1} \\p{i}\n' for i in range(count))
    bits = ' '.join(f'\\p{i}' for i in reversed(read))
    rtlil = (f'attribute \\hdlname "many"\nmodule \\many\n{wires}  wire \\y\n'
             f'  cell $reduce_or $r\n    parameter \\A_SIGNED 0\n    parameter \\A_WIDTH {len(read)}\n'
             f'    parameter \\Y_WIDTH 1\n    connect \\A {{ {bits} }}\n    connect \\Y \\y\n  end\nend\n')
    unread = [i for i in range(count) if i % 7 == 0]
    write('many', rtlil, [port_record('many', f'p{i}', 1, []) for i in unread],
          [f'p{i}|all|true|false|many|-1' for i in unread])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('kind', choices=['flat', 'hier', 'wide_then_small', 'large_ports'])
    parser.add_argument('output', help='the design file (a folder for large_ports)')
    parser.add_argument('--cells', type=int, help='cells of the module (flat, default 100000) or of each leaf (hier, default 40)')
    parser.add_argument('--ports', type=int, help='ports of the module (default 300) or of each leaf (default 4)')
    parser.add_argument('--width', type=int, help='bits of each port (default 64 flat, 8 hier)')
    parser.add_argument('--unconnected', type=float, help='share of port bits left unconnected (default 0.25 flat, 0.02 hier)')
    parser.add_argument('--inputs', type=int, help='input ports of each leaf (hier, default half the ports)')
    parser.add_argument('--modules', type=int, default=10000, help='leaf modules (hier), small modules (wide_then_small)')
    parser.add_argument('--seed', type=int, default=1)
    args = parser.parse_args()
    if args.kind == 'large_ports':
        write_large_ports(args.output)
        return
    if args.kind == 'wide_then_small':
        with open(args.output, 'w', buffering=1 << 20) as out:
            write_wide_then_small(out, args.modules, args.width or 1000000)
        return
    defaults = {'flat': (100000, 300, 64, 0.25), 'hier': (40, 4, 8, 0.02)}[args.kind]
    for name, default in zip(['cells', 'ports', 'width', 'unconnected'], defaults):
        if getattr(args, name) is None:
            setattr(args, name, default)
    with open(args.output, 'w', buffering=1 << 20) as out:
        if args.kind == 'flat':
            write_flat(out, args.cells, args.ports, args.width, args.unconnected, args.seed)
        else:
            write_hier(out, args.modules, args.cells, args.ports, args.width, args.unconnected, args.seed, args.inputs)


if __name__ == '__main__':
    main()
