"""Whether two JSON arrays of entries (reports of the command, or its
instance ports) hold the same entries, in any order. Prints each entry that
only one of them holds, after that one's label: a reported port as its
module, name and bits, anything else whole. Exits 1 where they differ.

    same_entries.py FILE_A FILE_B LABEL_A LABEL_B
"""
import json
import sys


def entries(path):
    return sorted(json.dumps(entry, sort_keys=True) for entry in json.load(open(path)))


def shown(text):
    entry = json.loads(text)
    if isinstance(entry.get('module'), dict):
        return f"{entry['module']['full_name']} {entry['name']} {entry['bit_offsets'] or 'all'}"
    return text


first, second = entries(sys.argv[1]), entries(sys.argv[2])
width = max(len(sys.argv[3]), len(sys.argv[4])) + 1
for only, label in ((sorted(set(first) - set(second)), sys.argv[3]), (sorted(set(second) - set(first)), sys.argv[4])):
    for text in only:
        print(f"  {label + ':':<{width}} {shown(text)}")
sys.exit(0 if first == second else 1)
