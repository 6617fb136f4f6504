#!/usr/bin/env python3
"""Runs corvane_specification_benchmark over refinements whose left-hand process is a system itself, and
tabulates how fast that process (the one refined) is built: its enumeration (states per second), its
normalisation (normal-form states per second, the subset construction and the strong bisimulation inside
it), the peak resident memory of the compilation, and, with --check, the rate at which the check then
explores the pairs of states (the implementation side's rate).

The scripts are in scripts/; each sets its sizes in lines "N = <number>" and "M = <number>", which the
generator changes in a copy written to a temporary folder. A size is "N,M". Each configuration runs in a
fresh process (so that the peak resident memory is its own), --repeat times; the run of least compilation
time is kept.

    python3 run_specification_benchmark.py --binary build/corvane/benchmarks/specification/corvane_specification_benchmark \\
        --workers 1,8 --repeat 3 --check
"""

import argparse
import json
import pathlib
import re
import subprocess
import sys
import tempfile

SCRIPTS = pathlib.Path(__file__).resolve().parent / "scripts"

# family: (script, sizes "N,M", the assertions compiled)
FAMILIES = {
    # three schedulers side by side, the ends of tasks visible: 1.6 M states and 25,600 normal-form
    # states at 4,5; 4.1 M states and 64,000 normal-form states at 5,5
    "schedulers": ("scheduler_system.csp", ["4,5", "5,5"], [1, 2]),
    # the same with the ends of all but one task of each scheduler hidden: 27 normal-form states, each
    # standing for hundreds of thousands of states
    "schedulers-hidden": ("scheduler_system.csp", ["4,5"], [3, 4]),
}


def generate(script, size, folder):
    """Writes the script with the sizes changed into folder; returns the copy's path."""
    text = (SCRIPTS / script).read_text()
    n, m = size.split(",")
    for name, value in (("N", n), ("M", m)):
        text, count = re.subn(r"^%s = \d+\b" % name, "%s = %s" % (name, value), text, flags=re.MULTILINE)
        if count != 1:
            raise SystemExit("%s: expected one line '%s = <number>', found %d" % (script, name, count))
    copy = folder / ("%s_%s_%s.csp" % (pathlib.Path(script).stem, n, m))
    copy.write_text(text)
    return copy


def run(command):
    """Runs the command; returns its JSON lines."""
    completed = subprocess.run(command, stdout=subprocess.PIPE, text=True)
    if completed.returncode != 0:
        raise SystemExit("%s: exit status %d" % (" ".join(map(str, command)), completed.returncode))
    return [json.loads(line) for line in completed.stdout.splitlines() if line.startswith("{")]


def operator(record, verb):
    """The record's operator task whose name begins with the verb, or None."""
    for task in record["operators"]:
        if task["name"].startswith(verb):
            return task
    return None


def numbers(text):
    return [int(n) for n in re.findall(r"\d+", text)]


def summarise(record):
    """The figures of one compilation (and check)."""
    enumerating = operator(record, "Enumerating ")
    normalising = operator(record, "Normalising ")
    bisimulating = operator(record, "Strongly bisimulating")
    row = {"assertion": record["text"], "workers": record["workers"],
           "compile_seconds": record["compile_seconds"], "compile_cpu_seconds": record["compile_cpu_seconds"],
           "peak_resident_mib": record["compile_peak_resident_kib"] / 1024}
    if enumerating:
        states, transitions = numbers(enumerating["status"])[:2]
        row.update(states=states, transitions=transitions, enumeration_seconds=enumerating["seconds"],
                   enumeration_cpu_seconds=enumerating["cpu_seconds"],
                   enumeration_states_per_second=states / max(enumerating["seconds"], 1e-9))
    if normalising:
        # The enumeration runs inside the normalisation's task.
        seconds = normalising["seconds"] - (enumerating["seconds"] if enumerating else 0)
        cpu = normalising["cpu_seconds"] - (enumerating["cpu_seconds"] if enumerating else 0)
        normal_states = numbers(normalising["status"])[0]
        row.update(normal_states=normal_states, normalisation_seconds=seconds, normalisation_cpu_seconds=cpu,
                   normal_states_per_second=normal_states / max(seconds, 1e-9))
    if bisimulating:
        row.update(bisimulation_seconds=bisimulating["seconds"],
                   classes=numbers(bisimulating["status"])[-1])
    if "pairs" in record:
        row.update(check_seconds=record["check_seconds"], pairs=record["pairs"],
                   pairs_per_second=record["pairs"] / max(record["check_seconds"], 1e-9))
    return row


HEADER = ("| family | N,M | assertion | workers | states | enum s (CPU) | enum states/s | normal states | norm s (CPU) "
          "| normal states/s | bisim s | classes | peak RSS MiB | check pairs/s |")


def print_row(family, size, row):
    if not getattr(print_row, "header_written", False):
        print(HEADER)
        print("|" + "---|" * (HEADER.count("|") - 1))
        print_row.header_written = True
    print("| %s | %s | %s | %s | %d | %.2f (%.2f) | %.0f | %d | %.2f (%.2f) | %.0f | %.2f | %d | %.0f | %s |" % (
        family, size, row["assertion"], row["workers"], row.get("states", 0), row.get("enumeration_seconds", 0),
        row.get("enumeration_cpu_seconds", 0), row.get("enumeration_states_per_second", 0),
        row.get("normal_states", 0), row.get("normalisation_seconds", 0), row.get("normalisation_cpu_seconds", 0),
        row.get("normal_states_per_second", 0), row.get("bisimulation_seconds", 0), row.get("classes", 0),
        row["peak_resident_mib"], "%.0f" % row["pairs_per_second"] if "pairs_per_second" in row else ""),
        flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True, help="the corvane_specification_benchmark program")
    parser.add_argument("--families", default=",".join(FAMILIES), help="comma-separated: " + ", ".join(FAMILIES))
    parser.add_argument("--sizes", help="sizes 'N,M' separated by ';' instead of each family's own")
    parser.add_argument("--assertions", help="comma-separated assertion numbers instead of each family's own")
    parser.add_argument("--workers", default="1,8", help="comma-separated worker counts")
    parser.add_argument("--repeat", type=int, default=1, help="runs of each configuration; the fastest is kept")
    parser.add_argument("--check", action="store_true", help="also check each assertion after compiling it")
    parser.add_argument("--json", help="also write every row to this file")
    arguments = parser.parse_args()
    binary = pathlib.Path(arguments.binary).resolve()
    rows = []
    with tempfile.TemporaryDirectory(prefix="corvane-specification-") as temporary:
        folder = pathlib.Path(temporary)
        for family in arguments.families.split(","):
            script, sizes, assertions = FAMILIES[family]
            if arguments.sizes:
                sizes = arguments.sizes.split(";")
            if arguments.assertions:
                assertions = [int(a) for a in arguments.assertions.split(",")]
            for size in sizes:
                copy = generate(script, size, folder)
                for assertion in assertions:
                    for workers in [int(w) for w in arguments.workers.split(",")]:
                        command = [str(binary), str(copy), "--workers", str(workers), "--assertion", str(assertion)]
                        if arguments.check:
                            command.append("--check")
                        runs = [summarise(run(command)[0]) for _ in range(max(arguments.repeat, 1))]
                        best = min(runs, key=lambda r: r["compile_seconds"])
                        best.update(family=family, size=size, runs=len(runs))
                        rows.append(best)
                        print_row(family, size, best)
    if arguments.json:
        pathlib.Path(arguments.json).write_text(json.dumps(rows, indent=1))


if __name__ == "__main__":
    sys.exit(main())
