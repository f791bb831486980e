#!/usr/bin/env python3
"""Validates JSON against the report schema, schema/unconnected_ports.schema.json.

  validate_json.py --reports DIR
      every unconnected_ports.json below DIR, as a whole report, and every
      unconnected_instance_ports.json against its own schema,
      schema/unconnected_instance_ports.schema.json (which refers to the
      report schema by its $id)
  validate_json.py --records DEF FILE...
      each line of each FILE as written by the test-only probe (a name, then
      one or more JSON values, tab-separated): every value against the
      schema's definition DEF (scope, cell, port, ...)
Exits with 1 on the first value that does not validate, and when there is
nothing to validate.
"""
import argparse
import json
import os
import sys

from jsonschema import Draft202012Validator
from referencing import Registry, Resource

SCHEMA = os.path.join(os.path.dirname(os.path.realpath(__file__)), '..', 'schema', 'unconnected_ports.schema.json')
INSTANCE_SCHEMA = os.path.join(os.path.dirname(SCHEMA), 'unconnected_instance_ports.schema.json')


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--reports')
    parser.add_argument('--records', nargs='+', metavar=('DEF', 'FILE'))
    args = parser.parse_args()

    with open(SCHEMA) as f:
        schema = json.load(f)
    Draft202012Validator.check_schema(schema)

    def validate(validator, value, where):
        error = next(iter(validator.iter_errors(value)), None)
        if error is not None:
            path = ''.join(f'[{p!r}]' for p in error.absolute_path)
            sys.exit(f'{where}: {path or "the document"}: {error.message}')

    checked = 0
    if args.reports:
        with open(INSTANCE_SCHEMA) as f:
            instance_schema = json.load(f)
        Draft202012Validator.check_schema(instance_schema)
        # The instance schema refers to the report schema by its $id, as
        # both are published: every reference must resolve so.
        registry = Registry().with_resource(schema['$id'], Resource.from_contents(schema))
        validators = {'unconnected_ports.json': Draft202012Validator(schema),
                      'unconnected_instance_ports.json': Draft202012Validator(instance_schema, registry=registry)}
        for folder, _, files in os.walk(args.reports):
            for name in files:
                if name in validators:
                    path = os.path.join(folder, name)
                    with open(path, 'rb') as f:
                        validate(validators[name], json.loads(f.read()), path)
                    checked += 1
    if args.records:
        definition, files = args.records[0], args.records[1:]
        if definition not in schema['$defs']:
            sys.exit(f'the schema has no definition {definition!r}')
        validator = Draft202012Validator({'$ref': f'#/$defs/{definition}', '$defs': schema['$defs']})
        for path in files:
            with open(path) as f:
                for number, line in enumerate(f, 1):
                    for value in line.rstrip('\n').split('\t')[1:]:
                        validate(validator, json.loads(value), f'{path}:{number}')
                        checked += 1
    if checked == 0:
        sys.exit('nothing to check against the report schema')
    print(f'{checked} checked against the report schema')


if __name__ == '__main__':
    main()
