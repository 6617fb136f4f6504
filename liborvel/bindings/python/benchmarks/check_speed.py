#!/usr/bin/env python3
"""What checking through the Python module costs against the corvane program: a Python program
loads a script through `orvel` and checks every assertion, and `corvane --format json -q` checks
the same script with the same options.

The scripts are those the pipeline benchmark generates from the examples (towers of Hanoi with
13 discs, dining philosophers with 8), written into a temporary folder by that benchmark's own
generator. Each script is checked five times by each program, the programs taking turns, so that
a change of the machine's load falls on all of them alike: corvane, the Python program, and the
Python program with a Python progress reporter that counts its up-calls. The table gives each
median wall-clock time and its ratio to corvane's; the load averages are printed before and after.

    nice -n 19 python3 liborvel/bindings/python/benchmarks/check_speed.py --corvane build/corvane/corvane \\
        --module build/lib/python3.11/site-packages
"""

import argparse
import importlib.util
import os
import pathlib
import statistics
import sys
import tempfile

API_BENCHMARK = pathlib.Path(__file__).resolve().parents[3] / "benchmarks" / "run_api_overhead.py"
SCRIPTS = [("hanoi", 13), ("dining", 8)]
RUNS = 5

CHECK = """
import sys
import orvel

counted = [0]


class Counting(orvel.ProgressReporter):
    def task_started(self, task, parent, name):
        counted[0] += 1

    def task_finished(self, task):
        counted[0] += 1

    def task_message_output(self, task, text):
        counted[0] += 1

    def task_status_updated(self, task, text):
        counted[0] += 1


orvel.library_init()
if sys.argv[2] == "report":
    reporter = Counting()
    reporter.activate()
session = orvel.Session()
session.load_file(sys.argv[1])
for assertion in session.assertions():
    assertion.execute(None)
"""


def api_overhead_benchmark():
    """The public interface's benchmark, for its generator of scripts, its timing and load lines."""
    spec = importlib.util.spec_from_file_location("run_api_overhead", API_BENCHMARK)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--corvane", required=True)
    parser.add_argument("--module", required=True, help="the folder of the module _orvel and orvel.py")
    parser.add_argument("--scripts", default=",".join("%s:%d" % script for script in SCRIPTS),
                        help="family:size, comma-separated (default %(default)s)")
    arguments = parser.parse_args()
    os.environ["PYTHONPATH"] = os.path.abspath(arguments.module)
    benchmark = api_overhead_benchmark()
    pipeline = benchmark.pipeline_generator()
    print(benchmark.load())
    print("%-28s %10s %10s %7s %12s %7s" % ("script", "corvane s", "python s", "ratio", "reported s", "ratio"))
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        program = folder / "check.py"
        program.write_text(CHECK)
        for family, size in (item.split(":") for item in arguments.scripts.split(",")):
            size = int(size)
            script = pipeline.generate(pipeline.FAMILIES[family][0], size, folder)
            commands = [[arguments.corvane, "--format", "json", "-q", script],
                        [sys.executable, program, script, "quiet"],
                        [sys.executable, program, script, "report"]]
            times = [[] for _ in commands]
            for _ in range(RUNS):
                for command, spent in zip(commands, times):
                    spent.append(benchmark.timed(command))
            corvane, python, reported = (statistics.median(spent) for spent in times)
            print("%-28s %10.2f %10.2f %7.3f %12.2f %7.3f" % (pathlib.Path(script).name, corvane, python,
                                                             python / corvane, reported, reported / corvane))
    print(benchmark.load())


if __name__ == "__main__":
    main()
