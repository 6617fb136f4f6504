"""Sessions, assertions, counterexamples, options, machines, events and debug contexts."""
import gc
import threading
import unittest

from support import _orvel as m, fixture, orvel

with open(fixture("t.csp")) as script:
    T_CSP = script.read()


def loaded_session():
    session = orvel.Session()
    session.load_file(fixture("t.csp"))
    return session


class MainRoadTest(unittest.TestCase):
    def test_load_check_and_read_counterexamples(self):
        s = orvel.Session()
        self.assertEqual(s.load_file(fixture("t.csp")), ())
        assertions = s.assertions()
        self.assertEqual([type(a) for a in assertions],
                         [orvel.RefinementAssertion, orvel.DeadlockFreeAssertion, orvel.DeadlockFreeAssertion])
        a = assertions[0]
        self.assertIsNone(a.progress())
        self.assertEqual(a.root_task_id(), 0)
        with self.assertRaisesRegex(RuntimeError, r"execute\(\) must be called first\.$"):
            a.passed()
        self.assertIsNone(a.execute(None))
        self.assertIs(a.passed(), False)
        c = a.counterexamples()[0]
        self.assertIs(type(c), orvel.TraceCounterexample)
        b = c.implementation_behaviour()
        self.assertIs(type(b), orvel.TraceBehaviour)
        self.assertEqual(b.error_event(), c.error_event())
        self.assertEqual(str(s.uncompile_event(c.error_event())), "a")
        self.assertEqual([str(e) for e in s.uncompile_events(b.trace())], ["a"])
        progress = a.progress()
        self.assertIs(type(progress), orvel.BFSRefinementProgress)
        counts = (progress.plys(), progress.state_pairs_count(), progress.transition_count())
        self.assertEqual([type(x) for x in counts], [int] * 3)
        self.assertEqual((str(a), repr(a)), ("SPEC [T= IMPL", "SPEC [T= IMPL"))

        assertions[1].execute(None)
        deadlock = assertions[1].counterexamples()[0]
        self.assertIs(type(deadlock), orvel.DeadlockCounterexample)
        self.assertEqual([str(e) for e in s.uncompile_events(deadlock.behaviour().trace())], ["a", "a"])
        assertions[2].execute(None)
        self.assertEqual((assertions[2].passed(), assertions[2].counterexamples()), (True, []))

        self.assertEqual(s.print_statements()[0].expression(), "1+1")
        self.assertEqual(s.evaluate_expression("1+1", None).result(), "2")
        from_memory = orvel.Session()
        self.assertEqual(from_memory.load_strings_as_file("m.csp", {"m.csp": T_CSP}), ())
        self.assertEqual([str(x) for x in from_memory.assertions()], [str(x) for x in assertions])

    def test_a_second_execute_keeps_the_counterexample_count(self):
        a = loaded_session().assertions()[0]
        a.execute(None)
        first = len(a.counterexamples())
        a.execute(None)
        self.assertEqual(len(a.counterexamples()), first)

    def test_failures(self):
        s = loaded_session()
        with self.assertRaises(RuntimeError) as caught:
            s.load_file(fixture("t.csp"))
        self.assertEqual(str(caught.exception),
                         "liborvel precondition violated. Function std::vector<std::basic_string<char> > "
                         "Orvel::Session::load_file(const string&): only one file can be loaded into a session.")
        self.assertEqual(len(s.assertions()), 3)

        bad = orvel.Session()
        with self.assertRaises(orvel.FileLoadError) as caught:
            bad.load_file(fixture("bad.csp"))
        self.assertIn("c is not in scope", str(caught.exception))
        self.assertEqual(caught.exception.file_name(), fixture("bad.csp"))
        self.assertEqual(bad.load_file(fixture("t.csp")), ())

        machine = s.evaluate_process("SPEC", orvel.SemanticModel_Traces, None).result()
        cases = [
            (lambda: s.evaluate_process("SPEC", 0, None), orvel.InputFileError, "^Must specify a valid model$"),
            (lambda: s.uncompile_event(0), RuntimeError, "cannot decompile INVALID_EVENT$"),
            (lambda: orvel.HasTraceAssertion(s, machine, 1, []), RuntimeError,
             r"The trace for a HasTraceAssertion must not be empty\.$"),
            (lambda: orvel.Session().load_strings_as_file("x.txt", {"x.txt": ""}), orvel.FileLoadError, ".*"),
            (lambda: orvel.TraceCounterexample(None, None).error_event(), RuntimeError, "^liborvel precondition"),
            (lambda: orvel.DebugContext(orvel.DeadlockCounterexample(None), True), RuntimeError,
             "^liborvel precondition"),
        ]
        for model in (8, 258, -1):
            cases.append((lambda model=model: s.evaluate_process("SPEC", model, None), OverflowError,
                          r"^in method 'Session_evaluate_process', argument 3 of type 'Orvel::LTS::SemanticModel'$"))
        for call, error, text in cases:
            with self.subTest(text=text):
                with self.assertRaises(error) as caught:
                    call()
                self.assertIs(type(caught.exception), error)
                self.assertRegex(str(caught.exception), text)

    def test_none_where_an_object_is_needed(self):
        s = loaded_session()
        machine = s.evaluate_process("SPEC", 1, None).result()
        null = "invalid null reference in method '%s', argument %d of type '%s'"
        cases = [
            (lambda: m.Session_assertions(None), TypeError,
             "in method 'Session_assertions', argument 1 of type 'Orvel::Session const *'"),
            (lambda: m.Assertion_execute(None, None), TypeError,
             "in method 'Assertion_execute', argument 1 of type 'Orvel::Assertions::Assertion *'"),
            (lambda: m.Machine_root_node(None), TypeError,
             "in method 'Machine_root_node', argument 1 of type 'Orvel::LTS::Machine const *'"),
            (lambda: m.Behaviour_trace(None), TypeError,
             "in method 'Behaviour_trace', argument 1 of type 'Orvel::Assertions::Behaviour const *'"),
            (lambda: orvel.DeadlockFreeAssertion(None, machine, 1), ValueError,
             null % ("new_DeadlockFreeAssertion", 1, "std::shared_ptr< Orvel::Session > const &")),
            (lambda: orvel.DeterministicAssertion(s, None, 1), ValueError,
             null % ("new_DeterministicAssertion", 2, "std::shared_ptr< Orvel::LTS::Machine > const &")),
            (lambda: orvel.RefinementAssertion(s, machine, 1, None), ValueError,
             null % ("new_RefinementAssertion", 4, "std::shared_ptr< Orvel::LTS::Machine > const &")),
            (lambda: s.compile_event(None), ValueError,
             null % ("Session_compile_event", 2, "std::shared_ptr< Orvel::Evaluator::Event > const &")),
        ]
        for call, error, text in cases:
            with self.subTest(text=text):
                with self.assertRaises(error) as caught:
                    call()
                self.assertEqual(str(caught.exception), text)


class OptionTest(unittest.TestCase):
    def test_options(self):
        o = orvel.Option.get_option("refinement.bfs.workers")
        before = o.get()
        with self.assertRaises(orvel.DisallowedOptionValueError) as caught:
            o.set("0")
        self.assertEqual(str(caught.exception), "Option refinement.bfs.workers does not allow the value 0")
        self.assertEqual(o.get(), before)
        default = o.default_value()
        try:
            o.set("3")
            self.assertEqual(orvel.Option.get_option("refinement.bfs.workers").get(), "3")
            self.assertEqual(o.default_value(), default)
        finally:
            o.set(before)
        with self.assertRaises(orvel.UnknownOptionError) as caught:
            orvel.Option.get_option("nope")
        self.assertEqual(str(caught.exception), "Unknown option nope")
        self.assertEqual((str(o), repr(o)), ("Option: refinement.bfs.workers", "Option: refinement.bfs.workers"))


class MachineAndEventTest(unittest.TestCase):
    def test_nodes_transitions_and_events(self):
        s = loaded_session()
        machine = s.evaluate_process("SPEC", 1, None).result()
        root, again = machine.root_node(), machine.root_node()
        self.assertEqual((root == again, hash(root) == hash(again), len({root, again})), (True, True, 1))
        initials = machine.initials(root)
        self.assertEqual([str(s.uncompile_event(e)) for e in initials], ["a"])
        (transition,) = machine.transitions(root)
        afters = machine.afters(root, transition.event())
        self.assertEqual(len(afters), 1)
        self.assertEqual(transition.destination(), afters[0])
        self.assertEqual(list(afters), [afters[-1]])
        with self.assertRaises(IndexError):
            afters[1]
        with self.assertRaises(TypeError) as caught:
            machine.alphabet(1)
        self.assertEqual(str(caught.exception), "in method 'Machine_alphabet', argument 2 of type 'bool'")
        with self.assertRaisesRegex(RuntimeError, r"afters\(\) may not be called with INVALID_EVENT$"):
            machine.afters(root, 0)

        e, same = s.uncompile_event(initials[0]), s.uncompile_event(initials[0])
        self.assertEqual((e == same, hash(e) == hash(same), len({e, same}), e != None), (True, True, 1, True))
        self.assertEqual({str(e), repr(e), e.to_string()}, {"a"})
        self.assertEqual((m.__eq__(None, None), m.__eq__(root, again), m.__ne__(e, same)), (True, True, False))
        self.assertIs(m.__eq__(root, e), NotImplemented)
        other = loaded_session()
        other_machine = other.evaluate_process("SPEC", 1, None).result()
        other_event = other.uncompile_event(other_machine.initials(other_machine.root_node())[0])
        with self.assertRaisesRegex(RuntimeError, r"cannot compare events from different sessions\.$"):
            e == other_event
        with self.assertRaisesRegex(RuntimeError, "^liborvel precondition"):
            s.compile_event(other_event)
        with self.assertRaisesRegex(RuntimeError, "^liborvel precondition"):
            machine.initials(other_machine.root_node())

        with self.assertRaisesRegex(TypeError, "^in method 'new_TraceBehaviour', argument 2 of type"):
            orvel.TraceBehaviour(machine, [], (2, 3), 4)
        behaviour = orvel.TraceBehaviour(machine, afters, (2, 3), 4)
        self.assertEqual((behaviour.trace(), behaviour.error_event(), behaviour.node_path()), ((2, 3), 4, [afters[0]]))

    def test_a_list_given_to_the_api_while_another_thread_changes_it(self):
        s = loaded_session()
        a = s.assertions()[0]
        a.execute(None)
        valid = list(a.counterexamples()[0].implementation_behaviour().trace())
        lengths = (len(valid) * 10000, len(valid) * 30000)
        events = orvel.CompiledEventList(valid * 10000)
        stop = threading.Event()

        def change():
            # Each swap hands the list the storage of another, which is then freed.
            for i in range(1000):
                other = orvel.CompiledEventList(valid * (10000 if i % 2 else 30000))
                events.swap(other)
                del other
            stop.set()

        changer = threading.Thread(target=change)
        changer.start()
        seen = set()
        while not stop.is_set():
            seen.add(len(s.uncompile_events(events)))
        changer.join()
        self.assertLessEqual(seen, set(lengths))


class DebugContextTest(unittest.TestCase):
    def test_debug_context(self):
        s = loaded_session()
        a = s.assertions()[0]
        a.execute(None)
        c = a.counterexamples()[0]
        d = orvel.DebugContext(c, True)
        with self.assertRaisesRegex(RuntimeError, "Must call initialise first$"):
            d.root_behaviours()
        d.initialise(None)
        roots = d.root_behaviours()
        self.assertTrue(roots)
        self.assertTrue(all(type(b).__name__.endswith("Behaviour") and type(b) is not orvel.Behaviour for b in roots))
        with self.assertRaisesRegex(RuntimeError, r"The behaviour must be a behaviour obtained from a DebugContext\.$"):
            d.behaviour_children(c.implementation_behaviour())
        with self.assertRaisesRegex(RuntimeError, "initialise may only be called once$"):
            d.initialise(None)
        with self.assertRaises(NotImplementedError) as caught:
            orvel.DebugContext(c, 1)
        self.assertEqual(str(caught.exception),
                         "Wrong number or type of arguments for overloaded function 'new_DebugContext'.\n"
                         "  Possible C/C++ prototypes are:\n"
                         "    Orvel::Assertions::DebugContext::DebugContext("
                         "Orvel::Assertions::RefinementCounterexample const &,bool)\n"
                         "    Orvel::Assertions::DebugContext::DebugContext("
                         "Orvel::Assertions::PropertyCounterexample const &,bool)\n")
        classes = [type(b) for b in roots]
        del a, s, d
        gc.collect()
        later = orvel.DebugContext(c, True)
        later.initialise(None)
        self.assertEqual([type(b) for b in later.root_behaviours()], classes)

    def test_threads_sharing_a_debug_context(self):
        """Two threads initialise one context at once while a third queries it."""
        a = loaded_session().assertions()[0]
        a.execute(None)
        c = a.counterexamples()[0]
        for round_ in range(100):
            d = orvel.DebugContext(c, round_ % 2 == 0)
            outcomes, seen, refusals = [], [], []
            start = threading.Barrier(3)

            def initialise():
                start.wait()
                try:
                    d.initialise(None)
                    outcomes.append("divided")
                except RuntimeError as error:
                    outcomes.append(str(error).rpartition(": ")[2])

            def query():
                start.wait()
                while len(outcomes) < 2:
                    try:
                        roots = d.root_behaviours()
                        seen.append((len(roots), len(d.behaviour_children(roots[0])), len(d.full_alphabet())))
                    except RuntimeError as error:
                        refusals.append(str(error).rpartition(": ")[2])

            threads = [threading.Thread(target=f) for f in (initialise, initialise, query)]
            for t in threads:
                t.start()
            for t in threads:
                t.join(timeout=120)
            self.assertEqual(sorted(outcomes), ["divided", "initialise may only be called once"])
            self.assertEqual(set(refusals) - {"Must call initialise first"}, set())
            # Whatever the queries saw, they saw the divided context whole.
            self.assertLessEqual(len(set(seen)), 1)

if __name__ == "__main__":
    unittest.main()
