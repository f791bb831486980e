#!/usr/bin/env python3
"""Writes the large-port fixtures and their expected reports into FOLDER:

  wide.il      module wide: a 5 000-bit input read by a cell on every bit
               whose index is not a multiple of 3
  many.il      module many: 3 000 one-bit inputs, all read by one cell but
               every 7th
  wide.txt, wide.json, many.txt, many.json
               the reports expected of each

Large enough that every container on the way grows many times over.

The JSON is written as json11 writes it (", " and ": ", keys sorted, raw
UTF-8), which Python's json module gives with sort_keys.
"""
import json
import os
import sys


def module_record(name):
    return {'architecture_location': {}, 'blackbox': False, 'full_name': name, 'library': '',
            'location': {}, 'name': name}


def port_record(module, name, width, bit_offsets):
    return {'bit_offsets': bit_offsets, 'bit_types': [], 'connected_cells': [], 'end_offset': width - 1,
            'in': True, 'location': {}, 'module': module_record(module), 'name': name, 'out': False,
            'start_offset': 0, 'upto': False}


def write(folder, name, rtlil, ports, rows):
    with open(os.path.join(folder, name + '.il'), 'w') as f:
        f.write(rtlil)
    with open(os.path.join(folder, name + '.json'), 'w') as f:
        f.write(json.dumps(ports, sort_keys=True, ensure_ascii=False))
    with open(os.path.join(folder, name + '.txt'), 'w') as f:
        f.write('Name|Unconnected bits|in?|out?|Module|Line\n' + ''.join(row + '\n' for row in rows))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)

    width = 5000
    read = [i for i in range(width) if i % 3 != 0]
    unread = [i for i in range(width) if i % 3 == 0]
    bits = ' '.join(f'\\w [{i}]' for i in reversed(read))  # a concatenation lists its MSB first
    rtlil = (f'attribute \\hdlname "wide"\nmodule \\wide\n  wire width {width} input 1 \\w\n'
             f'  wire width {len(read)} \\y\n'
             f'  cell $not $n\n    parameter \\A_SIGNED 0\n    parameter \\A_WIDTH {len(read)}\n'
             f'    parameter \\Y_WIDTH {len(read)}\n    connect \\A {{ {bits} }}\n    connect \\Y \\y\n  end\nend\n')
    wide_row = 'w|' + ' '.join(map(str, unread)) + '|true|false|wide|-1'
    write(folder, 'wide', rtlil, [port_record('wide', 'w', width, unread)], [wide_row])

    count = 3000
    read = [i for i in range(count) if i % 7 != 0]
    wires = ''.join(f'  wire input {i + 1} \\p{i}\n' for i in range(count))
    bits = ' '.join(f'\\p{i}' for i in reversed(read))
    rtlil = (f'attribute \\hdlname "many"\nmodule \\many\n{wires}  wire \\y\n'
             f'  cell $reduce_or $r\n    parameter \\A_SIGNED 0\n    parameter \\A_WIDTH {len(read)}\n'
             f'    parameter \\Y_WIDTH 1\n    connect \\A {{ {bits} }}\n    connect \\Y \\y\n  end\nend\n')
    unread = [i for i in range(count) if i % 7 == 0]
    write(folder, 'many', rtlil, [port_record('many', f'p{i}', 1, []) for i in unread],
          [f'p{i}|all|true|false|many|-1' for i in unread])


if __name__ == '__main__':
    main()
