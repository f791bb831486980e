#!/usr/bin/env python3
"""Writes random Verilog modules made of always blocks, of the shapes that
designs have: combinational and clocked blocks, blocking and non-blocking
assignments, if/else chains, case, casez and casex with and without default,
full and partial cases, nested switches, assignments before and after the
switches, part selects, async resets, latches, memories written in clocked
blocks, initial values, and ports that some block reads or drives and others
that nothing touches. The suite runs each through the flow with and without
proc, which must give the same findings.

usage: generate_processes.py SEED COUNT [DEPTH] > design.v

DEPTH (default 2) is how deep switches nest."""
import random
import sys

seed, count = int(sys.argv[1]), int(sys.argv[2])
max_depth = int(sys.argv[3]) if len(sys.argv) > 3 else 2
rng = random.Random(seed)


def module(index):
    name = f"p{index}"
    width = rng.choice([1, 2, 3, 4])
    inputs = [f"i{k}" for k in range(rng.randint(3, 7))]
    sels = [f"s{k}" for k in range(rng.randint(1, 3))]
    sel_width = {s: rng.choice([1, 2, 2, 3]) for s in sels}
    regs = [f"r{k}" for k in range(rng.randint(1, 3))]
    lines = []
    ports = ["input clk", "input rst"]
    ports += [f"input [{width - 1}:0] {i}" for i in inputs]
    ports += [f"input [{sel_width[s] - 1}:0] {s}" for s in sels]
    ports += [f"output reg [{width - 1}:0] {r}" for r in regs]
    ports += [f"output [{width - 1}:0] o{k}" for k in range(rng.randint(0, 2))]
    outputs_free = [p.split()[-1] for p in ports if p.startswith("output [")]

    def value():
        choice = rng.random()
        if choice < 0.55:
            return rng.choice(inputs)
        if choice < 0.7:
            i = rng.choice(inputs)
            return f"{i}[{rng.randrange(width)}]" if width > 1 else i
        if choice < 0.85:
            return f"{width}'d{rng.randrange(2 ** width)}"
        return f"{rng.choice(inputs)} ^ {rng.choice(inputs)}"

    def target(reg):
        if width > 1 and rng.random() < 0.3:
            hi = rng.randrange(width)
            lo = rng.randrange(hi + 1)
            return f"{reg}[{hi}:{lo}]" if hi != lo else f"{reg}[{hi}]"
        return reg

    def statement(depth, op, targets):
        kind = rng.random()
        if depth >= max_depth or kind < 0.4:
            return [f"{target(rng.choice(targets))} {op} {value()};"]
        if kind < 0.65:
            cond = rng.choice(sels + inputs)
            cond = f"{cond}[{rng.randrange(sel_width.get(cond, width))}]" if rng.random() < 0.5 and sel_width.get(cond, width) > 1 else cond
            out = [f"if ({cond}) begin"] + ["  " + l for l in block(depth + 1, op, targets)] + ["end"]
            if rng.random() < 0.6:
                out += ["else begin"] + ["  " + l for l in block(depth + 1, op, targets)] + ["end"]
            return out
        sel = rng.choice(sels)
        w = sel_width[sel]
        keyword = rng.choice(["case", "case", "casez", "casex"])
        values = list(range(2 ** w))
        rng.shuffle(values)
        n = rng.randint(1, len(values))
        full = n == len(values)
        out = [f"{keyword} ({sel})"]
        for v in values[:n]:
            pattern = format(v, f"0{w}b")
            if keyword != "case" and rng.random() < 0.3:
                k = rng.randrange(w)
                pattern = pattern[:k] + rng.choice("?zx") + pattern[k + 1:]
            if rng.random() < 0.15:
                pattern2 = format(rng.randrange(2 ** w), f"0{w}b")
                label = f"{w}'b{pattern}, {w}'b{pattern2}"
            else:
                label = f"{w}'b{pattern}"
            out += [f"  {label}: begin"] + ["    " + l for l in block(depth + 1, op, targets)] + ["  end"]
        if (not full and rng.random() < 0.5) or rng.random() < 0.15:
            out += ["  default: begin"] + ["    " + l for l in block(depth + 1, op, targets)] + ["  end"]
        out.append("endcase")
        return out

    def block(depth, op, targets):
        out = []
        for _ in range(rng.randint(1, 3)):
            out += statement(depth, op, targets)
        return out

    for reg in regs:
        shape = rng.random()
        if shape < 0.45:
            body = block(0, "=", [reg])
            lines += ["always @* begin"] + ["  " + l for l in body] + ["end"]
        elif shape < 0.8:
            body = block(0, "<=", [reg])
            lines += ["always @(posedge clk) begin"] + ["  " + l for l in body] + ["end"]
        elif shape < 0.9:
            body = block(0, "<=", [reg])
            lines += ["always @(posedge clk or posedge rst)", f"  if (rst) {reg} <= {width}'d0;", "  else begin"]
            lines += ["    " + l for l in body] + ["  end"]
        else:
            lines += [f"initial {reg} = {width}'d{rng.randrange(2 ** width)};"]
            body = block(0, "<=", [reg])
            lines += ["always @(posedge clk) begin"] + ["  " + l for l in body] + ["end"]
    if rng.random() < 0.3:
        depth = 2 ** sel_width[sels[0]]
        lines += [f"reg [{width - 1}:0] mem [0:{depth - 1}];",
                  f"always @(posedge clk) if ({rng.choice(inputs)}[0]) mem[{sels[0]}] <= {value()};"]
        if outputs_free:
            lines += [f"assign {outputs_free.pop()} = mem[{rng.choice(sels)}];"]
    for o in outputs_free:
        if rng.random() < 0.5:
            lines.append(f"assign {o} = {value()};")
    return [f"module {name}({', '.join(ports)});"] + ["  " + l for l in lines] + ["endmodule", ""]


print(f"// Generated by generate_processes.py {seed} {count}")
for index in range(count):
    print("\n".join(module(index)))
