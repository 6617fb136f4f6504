# The comparison of compare_cluster_runs.py on documents made from a real run alone: what a cluster
# may answer differently (another valid counterexample of the same ply) passes, and what it must
# not (a deeper ply, a counterexample that is none) is reported.
# Usage: compare_cluster_runs_test.py CORVANE SCRIPT (readers_writers.csp of the end-to-end scripts)
import copy
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_cluster_runs as comparison  # noqa: E402

CORVANE, SCRIPT = sys.argv.pop(1), sys.argv.pop(1)
OPTIONS = ["--format", "json", "-q", "--refinement-bfs-workers", "1"]
# SYSTEM [F= CHAOS(Lockable) fails after one internal move of CHAOS: where it is STOP (a failure)
# or where it offers endread.0, which SYSTEM cannot perform (a trace).
CHAOS_CHECK = "SYSTEM [F= CHAOS(Lockable)"


def alone():
    return comparison.run([CORVANE] + OPTIONS + [SCRIPT], dict(os.environ), 120)[1]


def confirm(checks):
    return comparison.confirm_alone(CORVANE, OPTIONS, dict(os.environ), 120, SCRIPT, checks)


def event(document, name):
    return next(int(number) for number, text in document["event_map"].items() if text == name)


class Comparison(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.reference = alone()

    def differences(self, cluster, reference=None):
        def rerun():
            raise AssertionError("a type that corvane alone can confirm needs no rerun")
        reference = reference or self.reference
        return comparison.differences(reference, [reference], cluster, [], rerun, confirm)

    def other_than(self, kind):
        """The reference, its counterexample made one of another type than `kind` (types that the
        runs alone give are not confirmed)."""
        reference = copy.deepcopy(self.reference)
        self.chaos(reference)["counterexamples"][0]["type"] = "trace" if kind == "failure" else "failure"
        return reference

    def chaos(self, document):
        return next(r for r in document["results"] if r["assertion_string"] == CHAOS_CHECK)

    def with_counterexample(self, kind, **behaviour):
        cluster = copy.deepcopy(self.reference)
        counterexample = self.chaos(cluster)["counterexamples"][0]
        counterexample["type"] = kind
        counterexample["implementation_behaviour"] = dict(trace=[1], **behaviour)
        return cluster

    def test_the_same_document_passes(self):
        self.assertEqual(self.chaos(self.reference)["counterexamples"][0]["type"], "failure")
        self.assertEqual(self.differences(copy.deepcopy(self.reference)), [])

    def test_other_counterexamples_of_the_ply_pass_when_corvane_confirms_them(self):
        endread = event(self.reference, "endread.0")
        for kind, behaviour in [("trace", dict(type="trace", error_event=endread)),
                                ("failure", dict(type="min_acceptance", acceptance=[endread]))]:
            with self.subTest(kind=kind):
                notes = []
                found = comparison.differences(self.other_than(kind), [], self.with_counterexample(kind, **behaviour),
                                               [], None, confirm, notes)
                self.assertEqual(found, [])
                self.assertEqual(notes, ["%s: a %s counterexample checked alone" % (CHAOS_CHECK, kind)])

    def test_counterexamples_of_a_type_not_seen_alone_that_are_none_are_reported(self):
        # SYSTEM performs startread.0 and offers all four starts at first (startwrite.1 is named in no
        # counterexample, so the map is given a number for it).
        startread = event(self.reference, "startread.0")
        starts = [event(self.reference, name) for name in ("startread.0", "startread.1", "startwrite.0")] + [999]
        for kind, behaviour in [("trace", dict(type="trace", error_event=startread)),
                                ("failure", dict(type="min_acceptance", acceptance=starts))]:
            with self.subTest(kind=kind):
                cluster = self.with_counterexample(kind, **behaviour)
                cluster["event_map"]["999"] = "startwrite.1"
                found = self.differences(cluster, self.other_than(kind))
                self.assertEqual(len(found), 1, found)
                self.assertIn("%s: %s counterexample" % (CHAOS_CHECK, kind), found[0])
                self.assertIn("is not one", found[0])

    def test_plys_are_compared_and_a_loop_ends_at_its_last_visible_event(self):
        sr0, sr1 = event(self.reference, "startread.0"), event(self.reference, "startread.1")
        cases = [
            # A loop reached through more internal moves, met at the same ply.
            (dict(type="loop", loop_start=2, trace=[1, 1, 1]), dict(type="loop", loop_start=1, trace=[1, 1]), True),
            (dict(type="loop", loop_start=3, trace=[sr0, 1, sr1, 1]), dict(type="loop", loop_start=3,
                                                                          trace=[1, sr0, sr1, 1, 1]), True),
            (dict(type="loop", loop_start=1, trace=[1, 1]), dict(type="loop", loop_start=2, trace=[sr0, 1, 1]), False),
            (dict(type="min_acceptance", acceptance=[], trace=[1]),
             dict(type="min_acceptance", acceptance=[], trace=[1, sr0]), False),
        ]
        for mine, yours, same in cases:
            with self.subTest(alone=mine, cluster=yours):
                reference, cluster = copy.deepcopy(self.reference), copy.deepcopy(self.reference)
                self.chaos(reference)["counterexamples"][0]["implementation_behaviour"] = mine
                self.chaos(cluster)["counterexamples"][0]["implementation_behaviour"] = yours
                found = comparison.differences(reference, [], cluster, [], None, None)
                self.assertEqual(found == [], same, found)

    def test_the_visited_plys_of_a_failed_check_are_compared(self):
        cluster = copy.deepcopy(self.reference)
        self.chaos(cluster)["visited_plys"] += 1
        found = self.differences(cluster)
        self.assertEqual(len(found), 1, found)
        self.assertIn("visited_plys", found[0])


    def test_a_process_defined_with_an_unsupported_construct_may_be_refused(self):
        source = "\n".join([
            "channel a, b",
            "P = prioritise(Q, <{a}, {b}>)",
            "Q = a -> Q",
            "R(x) =",
            "    P ||| a -> STOP",
            "PP = Q",
            "assert (P [] STOP) :[deadlock free [F]]",
        ])
        self.assertEqual(comparison.unsupported_names(source, ["prioritise("]), ["P", "R"])
        for text, part, held in [("(P [] STOP) :[deadlock free [F]]", "P", True), ("PP :[deadlock free]", "P", False),
                                 ("R(1) [T= Q", "R", True), ("prioritise(Q, <>)", "prioritise(", True)]:
            self.assertEqual(comparison.mentions(text, part), held, (text, part))
        cluster = copy.deepcopy(self.reference)
        refused = cluster["results"][0]
        refused.update(result=None, errors=[comparison.NOT_SUPPORTED])
        name = refused["assertion_string"]
        self.assertEqual(len(comparison.differences(self.reference, [], cluster, [], None, None)), 2)
        self.assertEqual(comparison.differences(self.reference, [], cluster, [name.split()[0]], None, None), [])


if __name__ == "__main__":
    unittest.main()
