#!/usr/bin/env python3
"""Runs corvane_pipeline_benchmark over scripts generated from the examples, and from the larger scripts
under scripts/, with larger parameters.

Each example used here sets its size in one line, "N = <number>"; the generator writes a copy of the
example with that line changed (next to a copy of the examples' lib folder, for their includes) into
a temporary folder, so nothing generated lands in the tree. Each script and worker count is run in a
fresh process, so that the process's peak resident memory is the run's own.

For each run the table gives the time to load and evaluate the script, to compile the chosen
assertion and to check it (wall clock and user CPU), the states and transitions visited per second,
the peak resident memory, the bytes per state (the stores' own count, and the growth of peak resident
memory during the check), and for more than one worker the parallel efficiency T1 / (w Tw) of the
check's wall-clock time. CPU times are user plus system time of all threads: on a loaded machine they
move less than the wall-clock ones.

With --callgrind the single-worker runs are repeated under valgrind's callgrind, which gives each
phase's instruction count: figures that do not move with the machine's load (slow: use small sizes).

With --repeat K each configuration runs K times and the run of least check time is kept; with
--each-assertion every assertion is checked in a process of its own, so that each has its own peak
resident memory (the scheduler family's T, F and FD checks, for instance):

    python3 run_pipeline_benchmark.py --binary ... --families scheduler --workers 1,8 --repeat 3 --each-assertion

    nice -n 19 python3 run_pipeline_benchmark.py --binary build/corvane/benchmarks/pipeline/corvane_pipeline_benchmark
"""

import argparse
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

EXAMPLES = pathlib.Path(__file__).resolve().parents[3] / "examples"
SCRIPTS = pathlib.Path(__file__).resolve().parent / "scripts"

# family: (script, sizes, the assertions checked: each explores the whole reachable state space). A bare
# name is an example; a path under scripts/ one of the larger scripts kept here for this benchmark.
FAMILIES = {
    "hanoi": ("towers_of_hanoi.csp", [12, 13, 14, 15], [3]),
    "dining": ("dining_philosophers.csp", [6, 7, 8, 9, 10], [2]),
    "ring": ("token_ring.csp", [6, 7, 8, 9, 10], [1]),
    # one component with 1 + N + N^2 + N^3 states, and the same process as a SPEC to normalise
    "buffer": ("scripts/bounded_buffer_data.csp", [20, 30, 40], [0, 1, 2, 3]),
    # integer state up to N, a SPEC over it, two counters in lockstep, determinism
    "counter": ("scripts/integer_counter.csp", [2000, 10000, 20000], [0, 1, 2, 3]),
    # a counter up to N beside a tau loop that a third process never lets it enter, in FD: a long chain of
    # states for the leaves' bisimulation and as many thin plies with divergence to search
    "thin-divergence": ("scripts/thin_divergence_counter.csp", [10000, 20000, 40000], [0]),
    # N one-place cells in a pipeline (3^N states) against the N-place buffer SPEC
    "cells": ("scripts/cell_network.csp", [10, 12, 13], [0, 1, 2]),
    # N stations, each compressed (normal, sbisim, diamond), in a ring that is compressed again
    "stations": ("scripts/compressed_network.csp", [10, 15, 20], [0, 1, 2]),
    # Milner's scheduler with N cyclers (about N 2^N states), b and c hidden, in T, F and FD
    "scheduler": ("scripts/scheduler_ring.csp", [16, 18], [0, 1, 2]),
    # the same ring beside a tau loop it never reaches, in F and FD: the leaves' states rule divergence out
    "scheduler-guarded": ("scripts/scheduler_ring_guarded.csp", [16, 18], [0, 1]),
    # the ring beside a tau loop that a third process never lets it enter, in F and FD: divergence is
    # searched for state by state
    "scheduler-blocked": ("scripts/scheduler_ring_blocked.csp", [16, 18], [0, 1]),
    # the philosophers' college with a butler, deadlock freedom
    "college": ("scripts/philosophers_college.csp", [8], [0]),
}

SIZE_LINE = re.compile(r"^N = \d+\b", re.MULTILINE)


def generate(example, size, folder):
    """Writes the example with N = size into folder; returns the script's path."""
    source = SCRIPTS.parent / example if example.startswith("scripts/") else EXAMPLES / example
    text = source.read_text()
    text, count = SIZE_LINE.subn("N = %d" % size, text)
    if count != 1:
        raise SystemExit("%s: expected one line 'N = <number>', found %d" % (example, count))
    library = folder / "lib"
    if (EXAMPLES / "lib").is_dir() and not library.exists():
        shutil.copytree(EXAMPLES / "lib", library)
    script = folder / ("%s_%d.csp" % (pathlib.Path(example).stem, size))
    script.write_text(text)
    return script


def run(command):
    """Runs the command; returns its JSON lines, its user CPU seconds and its peak resident KiB."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
    output = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise SystemExit("%s: exit status %d" % (" ".join(map(str, command)), process.returncode))
    records = [json.loads(line) for line in output.splitlines() if line.startswith("{")]
    return records, usage.ru_utime, usage.ru_maxrss


def callgrind_counts(binary, script, assertions, folder):
    """Instruction counts of each phase of a single-worker run under callgrind."""
    out = folder / "callgrind.out"
    command = ["valgrind", "--tool=callgrind", "--callgrind-out-file=%s" % out, str(binary), str(script),
               "--workers", "1"]
    for index in assertions:
        command += ["--assertion", str(index)]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    counts = {}
    for dump in sorted(folder.glob("callgrind.out.*"), key=lambda p: int(p.suffix[1:])):
        text = dump.read_text()
        trigger = re.search(r"^desc: Trigger: Client Request: (.*)$", text, re.MULTILINE)
        total = re.search(r"^(?:summary|totals): (\d+)", text, re.MULTILINE)
        if trigger and total:
            counts[trigger.group(1)] = int(total.group(1))
        dump.unlink()
    return counts


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True, help="the corvane_pipeline_benchmark program")
    parser.add_argument("--families", default=",".join(FAMILIES), help="comma-separated: " + ", ".join(FAMILIES))
    parser.add_argument("--sizes", help="comma-separated sizes instead of each family's own")
    parser.add_argument("--workers", default="1,2,4,8", help="comma-separated worker counts")
    parser.add_argument("--callgrind", action="store_true", help="also count instructions of single-worker runs")
    parser.add_argument("--json", help="also write every record to this file")
    parser.add_argument("--repeat", type=int, default=1,
                        help="run each configuration this many times and keep the run of least check time")
    parser.add_argument("--each-assertion", action="store_true",
                        help="check each assertion in a process of its own (a peak resident memory of its own)")
    arguments = parser.parse_args()
    binary = pathlib.Path(arguments.binary).resolve()
    worker_counts = [int(w) for w in arguments.workers.split(",")]

    rows = []
    with tempfile.TemporaryDirectory(prefix="corvane-pipeline-") as temporary:
        folder = pathlib.Path(temporary)
        for family in arguments.families.split(","):
            example, sizes, assertions = FAMILIES[family]
            if arguments.sizes:
                sizes = [int(s) for s in arguments.sizes.split(",")]
            for size in sizes:
                script = generate(example, size, folder)
                single = {}
                groups = [[index] for index in assertions] if arguments.each_assertion else [assertions]
                for workers, group in [(w, g) for g in groups for w in worker_counts]:
                    command = [str(binary), str(script), "--workers", str(workers)]
                    for index in group:
                        command += ["--assertion", str(index)]
                    runs = [run(command) for _ in range(max(arguments.repeat, 1))]
                    least = lambda position: min(runs, key=lambda r: r[0][1 + position]["check_seconds"])
                    for position in range(len(runs[0][0]) - 1):
                        records, user_seconds, peak_kib = least(position)
                        load, check = records[0], records[1 + position]
                        row = {"family": family, "size": size, "workers": workers, "assertion": check["text"],
                               "load_seconds": load["load_seconds"], "load_user_seconds": load["load_user_seconds"],
                               "load_system_seconds": load["load_system_seconds"],
                               "load_peak_resident_kib": load["peak_resident_kib"],
                               "process_user_seconds": user_seconds, "process_peak_resident_kib": peak_kib}
                        row.update({k: v for k, v in check.items() if k not in ("text", "workers")})
                        states = max(row.get("states", 0), 1)
                        row["states_per_second"] = row.get("states", 0) / max(row["check_seconds"], 1e-9)
                        row["transitions_per_second"] = row.get("transitions", 0) / max(row["check_seconds"], 1e-9)
                        row["stored_bytes_per_state"] = row.get("stored_bytes", 0) / states
                        row["resident_bytes_per_state"] = \
                            max(check["peak_resident_kib"] - load["peak_resident_kib"], 0) * 1024 / states
                        if workers == 1:
                            single[check["assertion"]] = row
                        if check["assertion"] in single and workers > 1:
                            row["parallel_efficiency"] = \
                                single[check["assertion"]]["check_seconds"] / (workers * row["check_seconds"])
                        rows.append(row)
                        print_row(row)
                if arguments.callgrind and 1 in worker_counts:
                    counts = callgrind_counts(binary, script, assertions, folder)
                    print("  callgrind %s N=%d: %s" % (family, size, ", ".join(
                        "%s %.3fG Ir" % (phase, count / 1e9) for phase, count in counts.items())), flush=True)
                    for row in rows:
                        if row["family"] == family and row["size"] == size and row["workers"] == 1:
                            row["callgrind_instructions"] = counts
    if arguments.json:
        pathlib.Path(arguments.json).write_text(json.dumps(rows, indent=1))


HEADER = ("| script | N | assertion | workers | load s (CPU) | compile s (CPU) | check s (CPU) | states | transitions "
          "| states/s | transitions/s | peak RSS MiB | stored B/state | RSS B/state | efficiency |")


def cpu_seconds(row, phase):
    """User plus system CPU seconds of the phase, over every thread."""
    return row[phase + "_user_seconds"] + row[phase + "_system_seconds"]


def print_row(row):
    if not getattr(print_row, "header_written", False):
        print(HEADER)
        print("|" + "---|" * (HEADER.count("|") - 1))
        print_row.header_written = True
    efficiency = row.get("parallel_efficiency")
    print("| %s | %d | %d | %d | %.2f (%.2f) | %.2f (%.2f) | %.2f (%.2f) | %d | %d | %.0f | %.0f | %.0f | %.0f | %.0f | %s |" % (
        row["family"], row["size"], row["assertion"], row["workers"], row["load_seconds"], cpu_seconds(row, "load"),
        row["compile_seconds"], cpu_seconds(row, "compile"), row["check_seconds"], cpu_seconds(row, "check"),
        row.get("states", 0), row.get("transitions", 0), row["states_per_second"], row["transitions_per_second"],
        row["process_peak_resident_kib"] / 1024, row["stored_bytes_per_state"], row["resident_bytes_per_state"],
        "%.2f" % efficiency if efficiency is not None else ""), flush=True)


if __name__ == "__main__":
    sys.exit(main())
