#!/usr/bin/env python3
"""Writes a random Verilog design of several levels, of the shapes that a
hierarchy has: instances of one module several times, with parameters
(which make parameter sets) and without; ports passed straight through,
joined to each other, read or driven by cells or processes, or left alone;
connections of constants, part selects, concatenations, one net to two
ports, ports left unconnected or out of the list; inouts; a blackbox
instance; an output driven by a constant deep below. The suite works each
out both ways, flattened and through the hierarchy, which must give the same
reports.

usage: generate_hierarchy.py SEED [LEVELS] > design.v   (the top is `top`)
"""
import random
import sys

seed = int(sys.argv[1])
levels = int(sys.argv[2]) if len(sys.argv) > 2 else 3
rng = random.Random(seed)

out = ["(* blackbox *) module bb(input i, output o, inout t); endmodule"]
# modules[level] = [(name, inputs, outputs, inouts, parameterized)], widths by name
modules = []


def signal(names, widths, width, constant=True):
    """A value of `width` bits made of the names (a select, a concatenation,
    or where `constant`, a constant: flatten refuses one on an inout that
    its module drives)."""
    choice = rng.random()
    if constant and choice < 0.12:
        return f"{width}'b" + "".join(rng.choice("01xz") for _ in range(width))
    name = rng.choice(names)
    w = widths[name]
    if choice < 0.55 and w >= width:
        low = rng.randint(0, w - width)
        return name if w == width else f"{name}[{low + width - 1}:{low}]"
    parts, left = [], width
    while left > 0:
        name = rng.choice(names)
        take = min(left, widths[name], rng.randint(1, 2))
        parts.append(f"{name}[{take - 1}:0]" if widths[name] > 1 else name)
        left -= take
    return "{" + ", ".join(parts) + "}"


for level in range(levels):
    count = 1 if level == levels - 1 else rng.randint(2, 3)
    made = []
    for index in range(count):
        name = "top" if level == levels - 1 else f"m{level}_{index}"
        parameterized = level < levels - 1 and rng.random() < 0.4
        widths = {}
        inputs = [f"i{k}" for k in range(rng.randint(1, 4))]
        outputs = [f"o{k}" for k in range(rng.randint(1, 3))]
        inouts = [f"t{k}" for k in range(rng.randint(0, 1))]
        for port in inputs + outputs + inouts:
            widths[port] = rng.choice([1, 2, 3, 4])
        decl = []
        head = f"module {name}" + (" #(parameter P = 1)" if parameterized else "") + "("
        decl += [f"input [{widths[p] - 1}:0] {p}" for p in inputs]
        decl += [f"output [{widths[p] - 1}:0] {p}" for p in outputs]
        decl += [f"inout [{widths[p] - 1}:0] {p}" for p in inouts]
        body = []
        wires = [f"w{k}" for k in range(rng.randint(1, 3))]
        for w in wires:
            widths[w] = rng.choice([1, 2, 4])
            body.append(f"  wire [{widths[w] - 1}:0] {w};")
        readable = inputs + wires + inouts
        driven = set()
        # instances of the level below
        if level > 0:
            for k in range(rng.randint(1, 3)):
                sub = rng.choice(modules[level - 1])
                sname, sin, sout, sio, spar, swidths = sub
                conns = []
                for p in sin:
                    if rng.random() < 0.85:
                        conns.append(f".{p}({signal(readable, widths, swidths[p])})")
                    elif rng.random() < 0.5:
                        conns.append(f".{p}()")
                for p in sout:
                    r = rng.random()
                    if r < 0.5:
                        target = rng.choice(wires + outputs)
                        if target not in driven and widths[target] >= swidths[p]:
                            driven.add(target)
                            w = swidths[p]
                            conns.append(f".{p}({target}" + (f"[{w - 1}:0])" if widths[target] != w else ")"))
                            continue
                    if r < 0.8:
                        conns.append(f".{p}()")
                for p in sio:
                    if rng.random() < 0.7:
                        # (of the module's own ports, never a constant: flatten
                        # refuses an inout that its module drives on a net that
                        # a constant drives)
                        conns.append(f".{p}({signal(inputs + inouts, widths, swidths[p], False)})")
                par = f" #(.P({rng.randint(1, 3)}))" if spar and rng.random() < 0.6 else ""
                body.append(f"  {sname}{par} u{k}({', '.join(conns)});")
        if rng.random() < 0.3:
            body.append(f"  bb b0(.i({rng.choice(readable)}[0]), .o({rng.choice(wires)}[0]), .t());")
        for o in outputs:
            if o in driven:
                continue
            r = rng.random()
            if r < 0.35:
                body.append(f"  assign {o} = {signal(readable, widths, widths[o])};")
            elif r < 0.5:
                body.append(f"  assign {o} = {widths[o]}'d0;")
            elif r < 0.7:
                a, b = rng.choice(readable), rng.choice(readable)
                body.append(f"  reg [{widths[o] - 1}:0] {o}_q;")
                body.append(f"  always @(posedge {inputs[0]}[0]) {o}_q <= {a} ^ {b};")
                body.append(f"  assign {o} = {o}_q;")
        for w in wires:
            if w not in driven and rng.random() < 0.6:
                body.append(f"  assign {w} = {signal(inputs + inouts, widths, widths[w])};")
        for t in inouts:
            if rng.random() < 0.4:
                body.append(f"  assign {t} = {rng.choice(inputs)}[0] ? {widths[t]}'bz : {widths[t]}'b0;")
        out.append(head + ", ".join(decl) + ");\n" + "\n".join(body) + "\nendmodule")
        made.append((name, inputs, outputs, inouts, parameterized, widths))
    modules.append(made)

print("\n".join(out))
