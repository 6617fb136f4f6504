#!/usr/bin/env python3
"""Checks what liborvel promises to programs, and nothing beyond it.

Usage:
  check_public_interface.py headers --include DIR --compiler CXX
  check_public_interface.py symbols --library PATH

headers: every .h under DIR/orvel (found anew on each run, so a new header is covered) compiles
as the only line of a translation unit, `#include "orvel/..."`, with `-I DIR` alone and
`-std=c++20 -Wall -Wextra -Werror`; no header names `Corvane::`, and every header includes only
public headers ("orvel/...") and standard ones (no Boost, LLVM, engine or compiler header).

symbols: `nm -D --defined-only -C` of the library lists no symbol of `Corvane::`, `boost::` or
`llvm::`, and lists the type information of each error class.

Exits 0 when all holds, 1 with one line per finding otherwise.
"""

import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

ERROR_CLASSES = ["Error", "CancelledError", "InputFileError", "FileLoadError", "PreconditionError",
                 "UnknownOptionError", "DisallowedOptionValueError"]
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
FORBIDDEN_NAMESPACES = ("Corvane::", "boost::", "llvm::")


def public_headers(include_dir):
    headers = []
    for folder, _, names in os.walk(os.path.join(include_dir, "orvel")):
        for name in names:
            if name.endswith(".h"):
                headers.append(os.path.relpath(os.path.join(folder, name), include_dir))
    return sorted(headers)


def header_findings(include_dir, header):
    findings = []
    with open(os.path.join(include_dir, header), encoding="utf-8") as text:
        for number, line in enumerate(text, 1):
            if "Corvane::" in line:
                findings.append(f"{header}:{number}: names an engine type")
            match = INCLUDE.match(line)
            if match is None:
                continue
            kind, path = match.groups()
            public = kind == '"' and path.startswith("orvel/")
            standard = kind == "<" and not re.match(r"(boost|llvm|gtest|Q)", path) and "/" not in path
            if not (public or standard):
                findings.append(f"{header}:{number}: includes {path}, which is not public or standard")
    return findings


def compile_findings(include_dir, compiler, header):
    with tempfile.TemporaryDirectory() as folder:
        unit = os.path.join(folder, "unit.cpp")
        with open(unit, "w", encoding="utf-8") as out:
            out.write(f'#include "{header}"\n')
        command = [compiler, "-std=c++20", "-Wall", "-Wextra", "-Werror", "-fsyntax-only", "-I", include_dir, unit]
        result = subprocess.run(command, capture_output=True, text=True, check=False)
    if result.returncode == 0:
        return []
    return [f"{header}: does not compile on its own:\n{result.stderr.rstrip()}"]


def check_headers(include_dir, compiler):
    headers = public_headers(include_dir)
    if not headers:
        return [f"no public headers under {include_dir}/orvel"]
    findings = []
    for header in headers:
        findings += header_findings(include_dir, header)
    # Each header's compilation is a process of its own: they run side by side.
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        for result in pool.map(lambda header: compile_findings(include_dir, compiler, header), headers):
            findings += result
    return findings


def check_symbols(library):
    result = subprocess.run(["nm", "-D", "--defined-only", "-C", library], capture_output=True, text=True,
                            check=False)
    if result.returncode != 0:
        return [f"nm failed on {library}: {result.stderr.strip()}"]
    symbols = [line.split(" ", 2)[-1] for line in result.stdout.splitlines() if line.strip()]
    findings = [f"exports {symbol}" for symbol in symbols if any(n in symbol for n in FORBIDDEN_NAMESPACES)]
    for name in ERROR_CLASSES:
        if f"typeinfo for Orvel::{name}" not in symbols:
            findings.append(f"does not export the type information of Orvel::{name}")
    return findings


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("what", choices=["headers", "symbols"])
    parser.add_argument("--include")
    parser.add_argument("--compiler")
    parser.add_argument("--library")
    arguments = parser.parse_args()
    if arguments.what == "headers":
        if not arguments.include or not arguments.compiler:
            parser.error("headers needs --include and --compiler")
        findings = check_headers(arguments.include, arguments.compiler)
    else:
        if not arguments.library:
            parser.error("symbols needs --library")
        findings = check_symbols(arguments.library)
    for finding in findings:
        print(finding)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
