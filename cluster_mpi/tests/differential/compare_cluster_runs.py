# Checks scripts with corvane on the cluster and alone, and compares what the JSON documents say.
#
# Each script is checked alone with 1 and with 8 workers (the references) and then under
# mpiexec.mpich with each rank count given. Per assertion, a cluster run must show the first
# reference's result and errors; for a passing assertion its visited states and transitions; for
# a failing one as many counterexamples, each with behaviours whose traces are as long (the
# searches are breadth-first, so both are shortest), and their types wherever the references
# agree on a single type. The print statements and the file's errors must be the same.
# What one process does not fix either is left out:
#   - a divergence ends in whichever tau loop the search for it meets first, so the behaviours
#     of divergences are compared by their visible events only;
#   - which of the counterexamples of one ply are kept depends on timing: when the cluster's type
#     differs, one process is run again (up to four times) to see whether it gives that type too;
#   - a negated assertion or a has-trace assertion that passes has stopped its search part-way
#     through a ply, at its first counterexample, so its state and transition counts are not
#     compared.
# An assertion that holds a text given with --unsupported may compile to a machine that cannot
# travel to other processes (one that stays lazily numbered or evaluated in its process): on the
# cluster it gives either the same results or exactly that refusal.
#
# Usage: compare_cluster_runs.py --corvane BIN --mpiexec MPIEXEC [--ranks 2,3]
#            [--option=--some-corvane-option ...] [--environment NAME=VALUE ...]
#            [--unsupported ASSERTION ...] script.csp ...
# Prints one line per script and rank count and ends with "N passed, N failed"; exits 1 on any
# difference.
import argparse
import json
import os
import subprocess
import sys
import time


def run(command, environment, timeout):
    result = subprocess.run(command, capture_output=True, env=environment, timeout=timeout)
    try:
        document = json.loads(result.stdout.decode("utf-8"))
    except ValueError as error:
        raise RuntimeError("%s gave no JSON document (status %d): %s\n%s" %
                           (" ".join(command), result.returncode, error, result.stderr.decode("utf-8", "replace")))
    return result.returncode, document


NOT_SUPPORTED = "The compiled machine is not suitable for checking on a cluster."
DIVERGENCES = ("divergence", "refinement_divergence")
# Event 0 stands for no event (a SPEC side waiting), 1 for tau.
INVISIBLE = (0, 1)


def trace_lengths(counterexample):
    lengths = []
    for key in sorted(counterexample):
        if key.endswith("_behaviour"):
            trace = counterexample[key].get("trace", [])
            if counterexample.get("type") in DIVERGENCES:
                trace = [event for event in trace if event not in INVISIBLE]
            lengths.append((key, len(trace)))
    return tuple(lengths)


def stopped_early(assertion):
    return assertion.get("is_negated") == 1 or ":[has trace" in assertion.get("assertion_string", "")


def counterexample_types(document, index):
    return {c.get("type") for c in document["results"][index].get("counterexamples", [])}


def differences(reference, others, cluster, unsupported, rerun):
    found = []
    if reference.get("errors") != cluster.get("errors"):
        found.append("file errors %r != %r" % (reference.get("errors"), cluster.get("errors")))
    if reference.get("print_statement_results") != cluster.get("print_statement_results"):
        found.append("print statements differ")
    ours, theirs = reference.get("results", []), cluster.get("results", [])
    if len(ours) != len(theirs):
        return found + ["%d assertions alone, %d on the cluster" % (len(ours), len(theirs))]
    for index, (alone, spread) in enumerate(zip(ours, theirs)):
        name = alone.get("assertion_string", str(index))
        if any(text in name for text in unsupported) and spread.get("errors") == [NOT_SUPPORTED]:
            continue
        for key in ("assertion_string", "result", "errors"):
            if alone.get(key) != spread.get(key):
                found.append("%s: %s %r != %r" % (name, key, alone.get(key), spread.get(key)))
        if alone.get("errors") or alone.get("result") != spread.get("result"):
            continue
        if alone.get("result") == 1:
            if stopped_early(alone):
                continue
            for key in ("visited_states", "visited_transitions"):
                if alone.get(key) != spread.get(key):
                    found.append("%s: %s %r != %r" % (name, key, alone.get(key), spread.get(key)))
            continue
        mine, yours = alone.get("counterexamples", []), spread.get("counterexamples", [])
        if len(mine) != len(yours):
            found.append("%s: %d counterexamples alone, %d on the cluster" % (name, len(mine), len(yours)))
            continue
        if sorted(map(trace_lengths, mine)) != sorted(map(trace_lengths, yours)):
            found.append("%s: trace lengths %r != %r" %
                         (name, sorted(map(trace_lengths, mine)), sorted(map(trace_lengths, yours))))
        types = set().union(*(counterexample_types(document, index) for document in [reference] + others))
        theirs_types = counterexample_types(cluster, index)
        for _ in range(4):
            if len(types) != 1 or theirs_types == types:
                break
            types |= counterexample_types(rerun(), index)
        if len(types) == 1 and theirs_types != types:
            found.append("%s: counterexample types %r != %r" % (name, types, theirs_types))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--corvane", required=True)
    parser.add_argument("--mpiexec", required=True)
    parser.add_argument("--ranks", default="2,3")
    parser.add_argument("--option", action="append", default=[])
    parser.add_argument("--environment", action="append", default=[])
    parser.add_argument("--unsupported", action="append", default=[])
    parser.add_argument("--timeout", type=int, default=300)
    parser.add_argument("scripts", nargs="+")
    arguments = parser.parse_args()

    environment = dict(os.environ)
    for item in arguments.environment:
        name, _, value = item.partition("=")
        environment[name] = value
    options = ["--format", "json", "-q"] + arguments.option
    passed = failed = 0
    for script in arguments.scripts:
        references = []
        for workers in ("1", "8"):
            status, document = run([arguments.corvane] + options + ["--refinement-bfs-workers", workers, script],
                                   environment, arguments.timeout)
            references.append(document)
        for ranks in arguments.ranks.split(","):
            start = time.monotonic()
            command = ["timeout", "-k", "10", str(arguments.timeout), arguments.mpiexec, "-n", ranks,
                       arguments.corvane] + options + ["--refinement-cluster-homogeneous", "on", script]
            try:
                status, document = run(command, environment, arguments.timeout + 20)
                rerun = lambda: run([arguments.corvane] + options + ["--refinement-bfs-workers", "8", script],
                                    environment, arguments.timeout)[1]
                found = differences(references[0], references[1:], document, arguments.unsupported, rerun)
                if status != 0:
                    found.append("status %d" % status)
            except (RuntimeError, subprocess.TimeoutExpired) as error:
                found = [str(error)]
            seconds = time.monotonic() - start
            if found:
                failed += 1
                print("FAILED %s -n %s (%.1f s):\n  %s" % (script, ranks, seconds, "\n  ".join(found)))
            else:
                passed += 1
                print("same   %s -n %s (%.1f s)" % (script, ranks, seconds))
            sys.stdout.flush()
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
