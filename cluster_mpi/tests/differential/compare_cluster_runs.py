# Checks scripts with corvane on the cluster and alone, and compares what the JSON documents say.
#
# Each script is checked alone with 1 and with 8 workers (the references) and then under
# mpiexec.mpich with each rank count given. Per assertion, a cluster run must show the first
# reference's result and errors; for a passing assertion its visited states and transitions; for
# every assertion whose search ran to its end or to the counterexamples it wanted, its visited plys.
# A failing one must have as many counterexamples, met at the same plys, each of a type the
# references give or else one that corvane alone confirms. The print statements and the file's
# errors must be the same.
# The searches are breadth-first and stop in the ply where they have found the counterexamples they
# want, so that ply is fixed; which of the counterexamples of that ply they keep is not: the workers
# (or ranks) meet the ply's violating pairs in any order, and each pair gives a counterexample of
# its own type (a trace one where the IMPL side performs an event the SPEC side cannot,
# otherwise a divergence or a failure). So the comparison leaves out what one process does not fix
# either:
#   - a counterexample's ply is the length of the IMPL side's trace, but a loop (a divergence)
#     goes on along internal moves into whichever tau loop the search for it meets first: its ply
#     ends at its last visible event (a state that reaches a divergent one by internal moves is
#     divergent itself, and is met first);
#   - Lazic's determinism check ([F]) runs on two copies of the process, so its plys are not those
#     of the behaviours it reports: only the assertion's visited plys are compared;
#   - a type that the references did not give is confirmed by corvane alone: for a trace or failure
#     counterexample of a refinement, with assertions (in a script that includes the checked one)
#     that the IMPL side has the trace or the failure and the SPEC side has not; for the
#     other types (and where the script cannot state the check), one process is run again (up to
#     four times) to see whether it gives that type too;
#   - a negated assertion or a has-trace assertion that passes has stopped its search part-way
#     through a ply, at its first counterexample, so its state, transition and ply counts are not
#     compared.
# An assertion that holds a text given with --unsupported, or names a process whose definition
# holds one (directly or through other definitions), may compile to a machine that cannot travel to
# other processes (one that stays lazily numbered or evaluated in its process): on the cluster it
# gives either the same results or exactly that refusal.
#
# Usage: compare_cluster_runs.py --corvane BIN --mpiexec MPIEXEC [--ranks 2,3]
#            [--option=--some-corvane-option ...] [--environment NAME=VALUE ...]
#            [--unsupported ASSERTION ...] script.csp ...
# Prints one line per script and rank count and ends with "N passed, N failed"; exits 1 on any
# difference.
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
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
# Event 0 stands for no event (a SPEC side waiting), 1 for tau.
INVISIBLE = (0, 1)
# A refinement's text: its SPEC side, the model and its IMPL side.
REFINEMENT = re.compile(r"^(.+?) \[(T|F|FD)= (.+)$")
# Processes for the confirmation of failures: Cluster_refusal_(t, A) allows every behaviour except
# a stable state after t whose acceptance lies within A.
REFUSAL_PROCESSES = """
Cluster_any_ = CHAOS(Events)
Cluster_refusal_(<>, A) =
    if empty(diff(Events, A)) then ([] x : Events @ x -> Cluster_any_) [] DIV
    else |~| x : diff(Events, A) @ (x -> Cluster_any_ [] Cluster_any_)
Cluster_refusal_(<e>^t, A) = ((e -> Cluster_refusal_(t, A)) [] ([] y : diff(Events, {e}) @ y -> Cluster_any_)) |~| STOP
"""


def counterexample_ply(counterexample):
    behaviour = counterexample.get("implementation_behaviour", {})
    trace = behaviour.get("trace", [])
    if behaviour.get("type") == "loop":
        while trace and trace[-1] in INVISIBLE:
            trace = trace[:-1]
    return len(trace)


def plys(assertion):
    if is_lazic(assertion):
        return None
    return sorted(map(counterexample_ply, assertion.get("counterexamples", [])))


def is_lazic(assertion):
    return ":[deterministic [F]]" in assertion.get("assertion_string", "")


def stopped_early(assertion):
    return assertion.get("is_negated") == 1 or ":[has trace" in assertion.get("assertion_string", "")


def counterexample_types(document, index):
    return {c.get("type") for c in document["results"][index].get("counterexamples", [])}


def confirmations(assertion, counterexample, event_names):
    """The assertions, with the results they must have, that show a counterexample of a refinement
    to be one: None where the script has no words for it."""
    text = assertion.get("assertion_string", "")
    match = REFINEMENT.match(text)
    if assertion.get("is_negated") or match is None or ":[" in text:
        return None
    spec, model, impl = match.groups()
    behaviour = counterexample.get("implementation_behaviour", {})
    try:
        trace = [event_names[str(event)] for event in behaviour.get("trace", []) if event not in INVISIBLE]
        if counterexample.get("type") == "trace":
            events = "<%s>" % ", ".join(trace + [event_names[str(behaviour["error_event"])]])
            return [("%s :[has trace [T]]: %s" % (impl, events), 1),
                    ("%s :[has trace [T]]: %s" % (spec, events), 0)]
        if counterexample.get("type") == "failure" and model in ("F", "FD"):
            acceptance = "{%s}" % ", ".join(event_names[str(event)] for event in behaviour["acceptance"])
            refusal = "Cluster_refusal_(<%s>, %s)" % (", ".join(trace), acceptance)
            return [("%s [F= %s" % (refusal, impl), 0), ("%s [F= %s" % (refusal, spec), 1)]
    except KeyError:
        return None
    return None


KEYWORDS = {"assert", "channel", "datatype", "subtype", "nametype", "transparent", "external", "include", "print",
            "module", "instance", "timed", "if", "let", "within"}
DEFINITION = re.compile(r"^([A-Za-z_][A-Za-z0-9_']*)\s*(\(|=)")


def mentions(text, part):
    """Whether `text` holds `part`: a name as a whole word, any other text as it stands."""
    if re.fullmatch(r"[A-Za-z_][A-Za-z0-9_']*", part):
        return re.search(r"(?<![A-Za-z0-9_'])%s(?![A-Za-z0-9_'])" % re.escape(part), text) is not None
    return part in text


def unsupported_names(source, unsupported):
    """The top-level names whose definitions hold an unsupported text or name such a definition."""
    bodies = {}
    name = None
    for line in source.splitlines():
        match = DEFINITION.match(line)
        if match and match.group(1) not in KEYWORDS:
            name = match.group(1)
            bodies[name] = bodies.get(name, "") + "\n" + line
        elif line[:1].isspace() and name is not None:
            bodies[name] += "\n" + line
        else:
            name = None
    found = set()
    changed = True
    while changed:
        changed = False
        for name, body in bodies.items():
            if name not in found and any(mentions(body, part) for part in list(unsupported) + sorted(found)):
                found.add(name)
                changed = True
    return sorted(found)


def differences(reference, others, cluster, unsupported, rerun, confirm, notes=None):
    notes = [] if notes is None else notes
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
        if any(mentions(name, part) for part in unsupported) and spread.get("errors") == [NOT_SUPPORTED]:
            continue
        for key in ("assertion_string", "result", "errors"):
            if alone.get(key) != spread.get(key):
                found.append("%s: %s %r != %r" % (name, key, alone.get(key), spread.get(key)))
        if alone.get("errors") or alone.get("result") != spread.get("result"):
            continue
        compared = ["visited_plys"]
        if alone.get("result") == 1:
            if stopped_early(alone):
                continue
            compared += ["visited_states", "visited_transitions"]
        for key in compared:
            if alone.get(key) != spread.get(key):
                found.append("%s: %s %r != %r" % (name, key, alone.get(key), spread.get(key)))
        if alone.get("result") == 1:
            continue
        mine, yours = alone.get("counterexamples", []), spread.get("counterexamples", [])
        if len(mine) != len(yours):
            found.append("%s: %d counterexamples alone, %d on the cluster" % (name, len(mine), len(yours)))
            continue
        if plys(alone) != plys(spread):
            found.append("%s: counterexample plys %r != %r" % (name, plys(alone), plys(spread)))
        types = set().union(*(counterexample_types(document, index) for document in [reference] + others))
        to_rerun = set()
        for counterexample in (c for c in yours if c.get("type") not in types):
            checks = confirmations(spread, counterexample, cluster.get("event_map", {}))
            results = confirm([check for check, _ in checks]) if checks else {}
            if not checks or any(isinstance(results.get(check), list) for check, _ in checks):
                # The script cannot state it, or a text of the check is not one corvane takes.
                to_rerun.add(counterexample.get("type"))
                continue
            notes.append("%s: a %s counterexample checked alone" % (name, counterexample.get("type")))
            for check, wanted in checks:
                if results.get(check) != wanted:
                    found.append("%s: %s counterexample %s is not one: %s gives %r alone" %
                                 (name, counterexample.get("type"), json.dumps(counterexample), check,
                                  results.get(check)))
        for _ in range(4):
            if not to_rerun <= types:
                notes.append("%s: run again for %r" % (name, sorted(to_rerun - types)))
                types |= counterexample_types(rerun(), index)
        if not to_rerun <= types:
            found.append("%s: counterexample types %r, alone only %r" % (name, sorted(to_rerun), sorted(types)))
    return found


def confirm_alone(corvane, options, environment, timeout, script, checks):
    """Checks the assertions alone in a script that includes the given one: for each text, its
    result, or its errors."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "confirm.csp")
        with open(path, "w", encoding="utf-8") as stream:
            stream.write('include "%s"\n%s\n' % (os.path.abspath(script), REFUSAL_PROCESSES))
            stream.writelines("assert %s\n" % check for check in checks)
        _, document = run([corvane] + options + ["--brief", path], environment, timeout)
    if document.get("errors"):
        return {check: document["errors"] for check in checks}
    # The included script's own assertions come first.
    results = document.get("results", [])[-len(checks):]
    return {check: result.get("errors") or result.get("result") for check, result in zip(checks, results)}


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
        with open(script, encoding="utf-8", errors="replace") as source:
            unsupported = arguments.unsupported + unsupported_names(source.read(), arguments.unsupported)
        references = []
        try:
            for workers in ("1", "8"):
                status, document = run([arguments.corvane] + options + ["--refinement-bfs-workers", workers, script],
                                       environment, arguments.timeout)
                references.append(document)
        except (RuntimeError, subprocess.TimeoutExpired) as error:
            failed += 1
            print("FAILED %s alone: %s" % (script, error))
            sys.stdout.flush()
            continue
        for ranks in arguments.ranks.split(","):
            start = time.monotonic()
            command = ["timeout", "-k", "10", str(arguments.timeout), arguments.mpiexec, "-n", ranks,
                       arguments.corvane] + options + ["--refinement-cluster-homogeneous", "on", script]
            try:
                status, document = run(command, environment, arguments.timeout + 20)
                rerun = lambda: run([arguments.corvane] + options + ["--refinement-bfs-workers", "8", script],
                                    environment, arguments.timeout)[1]
                confirm = lambda checks: confirm_alone(arguments.corvane, options, environment, arguments.timeout,
                                                       script, checks)
                notes = []
                found = differences(references[0], references[1:], document, unsupported, rerun, confirm,
                                    notes)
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
                print("same   %s -n %s (%.1f s)%s" % (script, ranks, seconds, "".join("\n  " + n for n in notes)))
            sys.stdout.flush()
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
