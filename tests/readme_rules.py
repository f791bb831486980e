#!/usr/bin/env python3
"""Whether the README's table of rules lists what the report program's help
lists from its rule table: each rule with Verilator's names and its line.

    readme_rules.py README.md LINT_PROGRAM
"""
import re
import subprocess
import sys


def help_rules(program):
    text = subprocess.run([program, "-h"], check=True, capture_output=True, text=True).stdout
    lines = text.split("Rules, each with Verilator's names for its findings:\n", 1)[1].splitlines()
    rules = []
    for name_line, summary in zip(lines[0::2], lines[1::2]):
        match = re.fullmatch(r"    (\S+) \(([^)]*)\)", name_line)
        if not match or not summary.startswith("        "):
            break
        rules.append((match[1], match[2].split(", "), summary.strip()))
    return rules


def readme_rules(path):
    text = open(path, encoding="utf-8").read()
    section = text.split("\n## The rules\n", 1)[1].split("\n## ", 1)[0]
    rules = []
    for row in section.splitlines():
        cells = [cell.strip() for cell in row.strip("|").split("|")]
        if len(cells) == 3 and cells[0].startswith("`"):
            names = [name.strip("` ") for name in cells[1].split(",")]
            rules.append((cells[0].strip("`"), names, cells[2]))
    return rules


def main():
    readme, program = sys.argv[1:]
    in_help, in_readme = help_rules(program), readme_rules(readme)
    if not in_help:
        sys.exit("the help lists no rules")
    if in_help != in_readme:
        print("the README's rules differ from the help's:")
        for rule in in_help:
            if rule not in in_readme:
                print("  only in the help:", rule)
        for rule in in_readme:
            if rule not in in_help:
                print("  only in the README:", rule)
        if sorted(in_help) == sorted(in_readme):
            print("  (in another order)")
        sys.exit(1)
    print(f"{len(in_help)} rules, the same in the README and the help")


main()
