#!/usr/bin/env python3
"""Runs the example program check_script as a user does, in the folder of the fixtures.

Usage: check_example.py --program PATH --fixtures DIR

On t.csp its standard output equals t.out (written by hand from the program's format) and
it exits with 0; on bad.csp, which does not load, it exits with 1, prints nothing on
standard output and the load error (file, line, column and message) on standard error.
Exits 0 when all holds, 1 with one line per finding otherwise.
"""

import argparse
import os
import subprocess
import sys


def run(program, script, fixtures):
    return subprocess.run([os.path.abspath(program), script], cwd=fixtures, capture_output=True, text=True, timeout=120, check=False)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--fixtures", required=True)
    arguments = parser.parse_args()
    findings = []

    good = run(arguments.program, "t.csp", arguments.fixtures)
    with open(f"{arguments.fixtures}/t.out", encoding="utf-8") as golden:
        expected = golden.read()
    if good.returncode != 0:
        findings.append(f"t.csp: exit status {good.returncode}, stderr {good.stderr!r}")
    if good.stdout != expected:
        findings.append(f"t.csp: standard output\n{good.stdout}differs from t.out\n{expected}")

    bad = run(arguments.program, "bad.csp", arguments.fixtures)
    if bad.returncode != 1:
        findings.append(f"bad.csp: exit status {bad.returncode}")
    if bad.stdout:
        findings.append(f"bad.csp: standard output {bad.stdout!r}")
    if not bad.stderr.startswith("bad.csp:3:10") or "b is not in scope" not in bad.stderr:
        findings.append(f"bad.csp: standard error {bad.stderr!r} does not give the load error")

    for finding in findings:
        print(finding)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
