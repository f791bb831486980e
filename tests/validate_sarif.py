#!/usr/bin/env python3
"""Validates every SARIF log (*.sarif) below DIR with Microsoft's SARIF
Multitool, against the SARIF 2.1.0 schema that its package ships, with its
GitHub rules (those of GitHub's code scanning upload) and its SARIF rules:

  validate_sarif.py MULTITOOL SCHEMA DIR

Fails on any error the Multitool reports (its warnings are printed), and
when there is no log to validate. The Multitool passes over a log that its
own reader cannot take in (a value outside an enumeration, say) without a
word, so each log is also checked against the same schema here.
"""
import json
import os
import subprocess
import sys
import tempfile

from jsonschema import validators

multitool, schema, folder = sys.argv[1:4]
logs = sorted(os.path.join(root, name) for root, _, names in os.walk(folder) for name in names
              if name.endswith('.sarif'))
if not logs:
    sys.exit(f'no SARIF log below {folder} to validate')
errors = 0
with open(schema) as f:
    sarif_schema = json.load(f)
schema_validator = validators.validator_for(sarif_schema)(sarif_schema)
for log in logs:
    with open(log) as f:
        for error in schema_validator.iter_errors(json.load(f)):
            print(f"error schema: {log}: {'/'.join(map(str, error.absolute_path))}: {error.message[:200]}")
            errors += 1
# One log a run: a log that the Multitool's reader cannot take in ends its
# run there, and would hide what the others hold.
environment = dict(os.environ, DOTNET_SYSTEM_GLOBALIZATION_INVARIANT='1', DOTNET_CLI_TELEMETRY_OPTOUT='1')
for log in logs:
    with tempfile.TemporaryDirectory() as work:
        output = os.path.join(work, 'validation.sarif')
        # The Multitool, a .NET program, needs no culture data for this. The
        # log comes first: the options that take lists take what follows.
        run = subprocess.run([multitool, 'validate', log, '--json-schema', schema, '--output', output,
                              '--rule-kind', 'Gh;Sarif', '--log', 'ForceOverwrite'],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=environment)
        if not os.path.exists(output):
            sys.exit(f'the SARIF Multitool failed on {log} ({run.returncode}):\n{run.stdout}')
        with open(output) as f:
            validation = json.load(f)
    for validation_run in validation['runs']:
        for notification in (n for i in validation_run.get('invocations', [])
                             for n in i.get('toolExecutionNotifications', []) + i.get('toolConfigurationNotifications', [])):
            if notification.get('level') == 'error':
                print(f"error the Multitool: {log}: {notification['message']['text']}")
                errors += 1
        # A result of the Multitool's: a rule that the log breaks, where, and
        # its arguments (its text is the rule's message template).
        for result in validation_run.get('results', []):
            level = result.get('level') or 'warning'
            print(f"{level} {result['ruleId']}: {log}: {', '.join(result['message'].get('arguments', []))}")
            errors += level == 'error'
if errors:
    sys.exit(f'{errors} errors in {len(logs)} SARIF logs')
print(f'{len(logs)} SARIF logs valid (SARIF 2.1.0 schema, the GitHub and SARIF rules)')
