"""Whether two JSON arrays of entries (reports of the command, or the ports
of its instance-ports files, their hops in place) hold the same entries, in
any order. Prints each entry that
only one of them holds, after that one's label: a reported port as its
module, name and bits, anything else whole. Exits 1 where they differ.

    same_entries.py FILE_A FILE_B LABEL_A LABEL_B
"""
import json
import sys


def entries(path):
    document = json.load(open(path))
    if isinstance(document, dict):
        # Instance ports: the chains name their hops by their places in
        # "hops", which the order of the ports decides.
        hops = document['hops']
        for port in document['ports']:
            for chain in port['chains']:
                chain['hops'] = [hops[place] for place in chain['hops']]
        document = document['ports']
    return sorted(json.dumps(entry, sort_keys=True) for entry in document)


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
