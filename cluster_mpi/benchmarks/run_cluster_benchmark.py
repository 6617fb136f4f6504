#!/usr/bin/env python3
"""Times corvane on the cluster against corvane alone, over scripts generated from the examples with
the pipeline benchmark's generator (corvane/benchmarks/pipeline/run_pipeline_benchmark.py): towers of
Hanoi N = 12 to 14, dining philosophers N = 8 to 10, token ring N = 8 to 10.

Each script is checked whole (every assertion) in these configurations:
  - 1 rank, without a launcher (corvane's default workers: every hardware thread);
  - 2 and 4 ranks under mpiexec.mpich, each rank taking every hardware thread of the machine;
  - 2 and 4 ranks capped at (hardware threads / ranks) workers each, so that the total matches one
    process's default (a switch of the plug-in's test build, which these runs load from the build's
    cluster_mpi/testing_tree).
Each figure is the median of three runs: the wall-clock time of the whole run, and the states per
second (the visited states of every assertion over that time), and the CPU seconds of every process
of the run (user and system time; on a loaded machine they move less than the wall-clock ones). The
table gives each against one process, and checks that the passing assertions visited the same states
as one process.

The ranks share one machine's cores, and a waiting rank polls, so no speed-up is to be expected:
the figures show what the protocol costs.

    nice -n 19 python3 cluster_mpi/benchmarks/run_cluster_benchmark.py --corvane build/corvane/corvane
"""

import argparse
import importlib.util
import json
import os
import pathlib
import resource
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
PIPELINE = ROOT / "corvane" / "benchmarks" / "pipeline" / "run_pipeline_benchmark.py"

SIZES = {"hanoi": [12, 13, 14], "dining": [8, 9, 10], "ring": [8, 9, 10]}


def pipeline_generator():
    specification = importlib.util.spec_from_file_location("run_pipeline_benchmark", PIPELINE)
    module = importlib.util.module_from_spec(specification)
    specification.loader.exec_module(module)
    return module


def cpu_of_children():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def check(command, environment, timeout):
    start, cpu = time.monotonic(), cpu_of_children()
    result = subprocess.run(command, capture_output=True, env=environment, timeout=timeout)
    seconds = time.monotonic() - start
    cpu = cpu_of_children() - cpu
    if result.returncode != 0:
        raise SystemExit("%s ended with %d:\n%s" % (" ".join(command), result.returncode,
                                                    result.stderr.decode("utf-8", "replace")))
    document = json.loads(result.stdout.decode("utf-8"))
    assertions = document.get("results", [])
    visited = sum(a.get("visited_states", 0) for a in assertions)
    passing = [a.get("visited_states") for a in assertions if a.get("result") == 1]
    return seconds, visited, passing, cpu


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--corvane", required=True)
    parser.add_argument("--mpiexec", default="/usr/bin/mpiexec.mpich")
    parser.add_argument("--families", default="hanoi,dining,ring")
    parser.add_argument("--sizes", help="family=N,N;family=N (default: the sizes above)")
    parser.add_argument("--ranks", default="2,4")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--timeout", type=int, default=1800)
    arguments = parser.parse_args()

    sizes = dict(SIZES)
    if arguments.sizes:
        for item in arguments.sizes.split(";"):
            family, _, numbers = item.partition("=")
            sizes[family] = [int(n) for n in numbers.split(",")]
    generator = pipeline_generator()
    threads = os.cpu_count() or 1
    corvane = str(pathlib.Path(arguments.corvane).resolve())
    # BUILD/corvane/corvane: the test build's tree is BUILD/cluster_mpi/testing_tree.
    testing_libraries = str(pathlib.Path(corvane).parents[1] / "cluster_mpi" / "testing_tree" / "lib")
    options = ["--format", "json", "-q"]

    print("configuration                     wall s   vs one   states/s    vs one    CPU s   vs one   same states")
    with tempfile.TemporaryDirectory() as folder:
        for family in arguments.families.split(","):
            example = generator.FAMILIES[family][0]
            for size in sizes[family]:
                script = str(generator.generate(example, size, pathlib.Path(folder)))
                configurations = [("1 process, %d workers" % threads, [corvane], {})]
                for ranks in (int(r) for r in arguments.ranks.split(",")):
                    launch = [arguments.mpiexec, "-n", str(ranks), corvane]
                    configurations.append(("%d ranks, %d workers each" % (ranks, threads), launch, {}))
                    capped = max(1, threads // ranks)
                    configurations.append(("%d ranks, %d workers each" % (ranks, capped), launch,
                                           {"CORVANE_CLUSTER_TEST_NODE": "workers=%d" % capped,
                                            "LD_LIBRARY_PATH": testing_libraries}))
                print("%s N = %d" % (family, size))
                reference = None
                for name, launch, extra in configurations:
                    environment = dict(os.environ, **extra)
                    runs = [check(launch + options + [script], environment, arguments.timeout)
                            for _ in range(arguments.runs)]
                    seconds = statistics.median(r[0] for r in runs)
                    rate = statistics.median(r[1] / r[0] for r in runs)
                    cpu = statistics.median(r[3] for r in runs)
                    if reference is None:
                        reference = (seconds, rate, runs[0][2], cpu)
                    same = all(r[2] == reference[2] for r in runs)
                    print("  %-30s %7.2f %7.2fx %10.0f %8.2fx %8.2f %7.2fx   %s" %
                          (name, seconds, seconds / reference[0], rate, rate / reference[1], cpu, cpu / reference[3],
                           "yes" if same else "NO"))
                    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
