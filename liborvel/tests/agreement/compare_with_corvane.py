#!/usr/bin/env python3
"""Checks that liborvel answers as the corvane program does on the same scripts.

Usage:
  compare_with_corvane.py example --corvane BIN --example BIN [--jobs N] PATH...
  compare_with_corvane.py detail --corvane BIN --api BIN [--jobs N] PATH...

PATH is a script or a folder of scripts (*.csp). For each script:

example: the example program check_script and `corvane --format json -q` run with
their defaults. Each assertion's line "<assertion>: Passed|Failed" (or ": Error") agrees
with the document's "result" (or its errors), and a failed assertion is followed by one
line per counterexample of the document, of the same kind.

detail: api_results and corvane both search with one worker, so that both find the same
counterexamples. Every assertion's result or error text, visited states and transitions,
and every counterexample (types, and each behaviour's machine name, type, trace, error
event, acceptance, loop start, sections and state names, events as the script writes
them) agree, and so do the print statements' values and the load error. The loops of
divergences are compared by their visible events only: the divergence search runs on
threads of its own, and corvane itself closes a loop by different internal moves from run
to run.

Exits 0 when everything agrees, 1 with the differences otherwise.
"""

import argparse
import concurrent.futures
import json
import os
import subprocess
import sys

TIMEOUT = 300
EXAMPLE_KINDS = {"trace": "Trace", "failure": "MinAcceptance", "determinism": "Determinism",
                 "refinement_divergence": "RefinementDivergence", "deadlock": "Deadlock",
                 "divergence": "Divergence"}


def scripts(paths):
    found = []
    for path in paths:
        if os.path.isdir(path):
            found += sorted(os.path.join(path, name) for name in os.listdir(path) if name.endswith(".csp"))
        else:
            found.append(path)
    return found


def run(command):
    result = subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT, check=False)
    return result.returncode, result.stdout, result.stderr


def corvane_document(corvane, script, extra=()):
    status, out, err = run([corvane, "--format", "json", "-q", *extra, script])
    if status != 0:
        raise RuntimeError(f"corvane exited with {status}: {err.strip()}")
    return json.loads(out)


def compare_example(corvane, example, script):
    document = corvane_document(corvane, script)
    status, out, err = run([example, script])
    if document["errors"]:
        return [] if status == 1 else [f"{script}: corvane did not load it, check_script exited with {status}"]
    if status != 0:
        return [f"{script}: check_script exited with {status}: {err.strip()}"]
    lines = out.splitlines()
    findings = []
    position = 0
    for result in document.get("results", []):
        if result["errors"]:
            verdict = "Error"
        else:
            verdict = "Passed" if result["result"] else "Failed"
        expected = f"{result['assertion_string']}: {verdict}"
        seen = lines[position] if position < len(lines) else "<nothing>"
        position += 1
        if seen != expected:
            findings.append(f"{script}: expected {expected!r}, check_script printed {seen!r}")
            continue
        if verdict != "Failed":
            continue
        for counterexample in result.get("counterexamples", []):
            prefix = f"    {EXAMPLE_KINDS[counterexample['type']]} counterexample: <"
            seen = lines[position] if position < len(lines) else "<nothing>"
            position += 1
            if not seen.startswith(prefix):
                findings.append(f"{script}: under {expected!r} expected {prefix!r}..., check_script printed {seen!r}")
    return findings


def events(numbers, names):
    return [names[str(number)] for number in numbers]


def behaviour(entry, names):
    """A behaviour of corvane's document in the form api_results writes."""
    made = {}
    for key, value in entry.items():
        if key in ("trace", "acceptance"):
            made[key] = events(value, names)
        elif key == "error_event":
            made[key] = names[str(value)]
        elif key == "prior_sections":
            made[key] = [behaviour(section, names) for section in value]
        elif key == "last_section":
            made[key] = behaviour(value, names)
        else:
            made[key] = value
    return made


def without_unlisted_states(api, corvane):
    """The api behaviour without the state names that corvane's document leaves out."""
    if not isinstance(api, dict):
        return api
    trimmed = {}
    for key, value in api.items():
        if key == "states" and "states" not in corvane:
            continue
        if key in ("prior_sections",):
            value = [without_unlisted_states(a, c) for a, c in zip(value, corvane.get(key, []))]
        elif key in ("last_section", "specification_behaviour", "implementation_behaviour"):
            value = without_unlisted_states(value, corvane.get(key, {}))
        trimmed[key] = value
    return trimmed


def loosened(entry):
    """A divergence's behaviour without what the divergence search does not decide alike from run to
    run (it runs on threads of its own): which internal moves close the loop, so where the loop
    starts and which states it passes. What stays are the visible events and the behaviour's kind."""
    if isinstance(entry, list):
        return [loosened(item) for item in entry]
    if not isinstance(entry, dict):
        return entry
    made = {}
    for key, value in entry.items():
        if key in ("loop_start", "states"):
            continue
        if key == "trace":
            value = [event for event in value if event not in ("0", "\u03c4")]
        made[key] = loosened(value)
    return made


def unordered_acceptances(entry):
    """An acceptance is a set, listed in the order of the events' numbers, and a program does not number
    the events alike from run to run under load (seen on bank.csp), so the sets compare sorted."""
    if isinstance(entry, list):
        return [unordered_acceptances(item) for item in entry]
    if not isinstance(entry, dict):
        return entry
    return {key: sorted(value) if key == "acceptance" else unordered_acceptances(value)
            for key, value in entry.items()}


def comparable(counterexamples):
    return [unordered_acceptances(loosened(c) if c.get("type") in ("divergence", "refinement_divergence") else c)
            for c in counterexamples]


def normalised_corvane(document):
    names = document["event_map"]
    results = []
    for result in document.get("results", []):
        made = {"assertion_string": result["assertion_string"], "errors": result["errors"]}
        if not result["errors"]:
            made["result"] = result["result"]
            for key in ("visited_states", "visited_transitions"):
                if key in result:
                    made[key] = result[key]
            made["counterexamples"] = []
            for counterexample in result.get("counterexamples", []):
                converted = {"type": counterexample["type"]}
                for side in ("specification_behaviour", "implementation_behaviour"):
                    if side in counterexample:
                        converted[side] = behaviour(counterexample[side], names)
                made["counterexamples"].append(converted)
        results.append(made)
    return results


def compare_detail(corvane, api, script):
    document = corvane_document(corvane, script, ["--refinement-bfs-workers", "1"])
    status, out, err = run([api, "--workers", "1", script])
    if status != 0:
        return [f"{script}: api_results exited with {status}: {err.strip()}"]
    answered = json.loads(out)
    findings = []
    if document["errors"] != answered["errors"]:
        findings.append(f"{script}: load errors differ:\n  corvane {document['errors']}\n  api     {answered['errors']}")
        return findings
    expected_results = normalised_corvane(document)
    answered_results = answered.get("results", [])
    if len(expected_results) != len(answered_results):
        return [f"{script}: corvane lists {len(expected_results)} assertions, the api {len(answered_results)}"]
    for expected, seen in zip(expected_results, answered_results):
        seen = dict(seen)
        seen["counterexamples"] = [without_unlisted_states(a, c) for a, c in
                                   zip(seen.get("counterexamples", []), expected.get("counterexamples", []))] + \
            seen.get("counterexamples", [])[len(expected.get("counterexamples", [])):]
        if not expected["errors"]:
            for key in ("visited_states", "visited_transitions"):
                if key not in expected:
                    seen.pop(key, None)
        else:
            seen.pop("counterexamples")
        if "counterexamples" in expected:
            expected = dict(expected, counterexamples=comparable(expected["counterexamples"]))
            seen["counterexamples"] = comparable(seen["counterexamples"])
        if expected != seen:
            findings.append(f"{script}: {expected['assertion_string']} differs:\n  corvane {json.dumps(expected)}\n"
                            f"  api     {json.dumps(seen)}")
    statements = document.get("print_statement_results", [])
    answered_statements = answered.get("print_statement_results", [])
    if len(statements) != len(answered_statements):
        findings.append(f"{script}: corvane lists {len(statements)} print statements, the api "
                        f"{len(answered_statements)}")
    for expected, seen in zip(statements, answered_statements):
        # Error texts differ in where they point: corvane evaluates the statement in place.
        if bool(expected["errors"]) != bool(seen["errors"]) or expected.get("result") != seen.get("result"):
            findings.append(f"{script}: print {expected['print_statement']} differs:\n  corvane {json.dumps(expected)}"
                            f"\n  api     {json.dumps(seen)}")
    return findings


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=["example", "detail"])
    parser.add_argument("--corvane", required=True)
    parser.add_argument("--example")
    parser.add_argument("--api")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("paths", nargs="+")
    arguments = parser.parse_args()
    if arguments.mode == "example":
        program = arguments.example
        compare = compare_example
    else:
        program = arguments.api
        compare = compare_detail
    if not program:
        parser.error(f"{arguments.mode} needs the program to compare")
    files = scripts(arguments.paths)
    findings = []
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=arguments.jobs) as pool:
        futures = {pool.submit(compare, arguments.corvane, program, script): script for script in files}
        for future, script in futures.items():
            try:
                found = future.result()
            except (RuntimeError, subprocess.TimeoutExpired, json.JSONDecodeError) as error:
                found = [f"{script}: {error}"]
            failed += bool(found)
            findings += found
    for finding in findings:
        print(finding)
    print(f"{len(files) - failed} passed, {failed} failed")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
