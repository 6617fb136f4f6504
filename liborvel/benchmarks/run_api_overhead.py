#!/usr/bin/env python3
"""What checking through liborvel costs against the corvane program: the example program
check_script and `corvane --format json -q` check every assertion of the same scripts.

The scripts are those the pipeline benchmark generates from the examples (towers of Hanoi,
dining philosophers and token ring at the sizes below, written into a temporary folder by
that benchmark's own generator). Each script is checked five times by each program, the
programs taking turns, so that a change of the machine's load falls on all of them alike:
corvane, check_script, and check_script with a file progress reporter active (--progress).
The table gives each program's median wall-clock time and its ratio to corvane's; the
machine's load averages are printed before and after.

    nice -n 19 python3 liborvel/benchmarks/run_api_overhead.py --corvane build/corvane/corvane \\
        --example build/liborvel/examples/check_script
"""

import argparse
import importlib.util
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

PIPELINE = pathlib.Path(__file__).resolve().parents[2] / "corvane" / "benchmarks" / "pipeline"
SIZES = {"hanoi": [12, 13, 14], "dining": [8, 9, 10], "ring": [8, 9, 10]}
RUNS = 5


def pipeline_generator():
    """The pipeline benchmark's module, for its script families and generator."""
    spec = importlib.util.spec_from_file_location("run_pipeline_benchmark", PIPELINE / "run_pipeline_benchmark.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def timed(command):
    start = time.monotonic()
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=False)
    elapsed = time.monotonic() - start
    if result.returncode != 0:
        raise SystemExit("%s: exit status %d\n%s" % (" ".join(map(str, command)), result.returncode, result.stderr))
    return elapsed


def load():
    return "load averages %.2f %.2f %.2f" % os.getloadavg()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--corvane", required=True)
    parser.add_argument("--example", required=True)
    parser.add_argument("--families", default="hanoi,dining,ring")
    parser.add_argument("--sizes", help="only these sizes, e.g. 12,8 (default: every size of each family)")
    arguments = parser.parse_args()
    pipeline = pipeline_generator()
    print(load())
    print("%-28s %10s %10s %7s %12s %7s" % ("script", "corvane s", "api s", "ratio", "api+file s", "ratio"))
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        progress = folder / "progress.txt"
        for family in arguments.families.split(","):
            example = pipeline.FAMILIES[family][0]
            wanted = SIZES[family]
            if arguments.sizes:
                wanted = [size for size in wanted if str(size) in arguments.sizes.split(",")]
            for size in wanted:
                script = pipeline.generate(example, size, folder)
                commands = [[arguments.corvane, "--format", "json", "-q", script],
                            [arguments.example, script],
                            [arguments.example, "--progress", progress, script]]
                times = [[] for _ in commands]
                for _ in range(RUNS):
                    for command, spent in zip(commands, times):
                        spent.append(timed(command))
                corvane, api, reported = (statistics.median(spent) for spent in times)
                print("%-28s %10.2f %10.2f %7.3f %12.2f %7.3f" %
                      (script.name, corvane, api, api / corvane, reported, reported / corvane), flush=True)
    print(load())
    return 0


if __name__ == "__main__":
    sys.exit(main())
