"""Progress reporters written in Python, up-calls from engine threads, cancellation."""
import gc
import os
import sys
import tempfile
import threading
import time
import unittest

from support import SOURCE_DIR, fixture, orvel, run_python

PHILOSOPHERS = os.path.join(SOURCE_DIR, "examples", "dining_philosophers.csp")


def philosophers():
    session = orvel.Session()
    session.load_file(PHILOSOPHERS)
    return session


class Recorder(orvel.ProgressReporter):
    def __init__(self):
        super().__init__()
        self.events = []
        self.threads = set()

    def _record(self, *event):
        self.events.append(event)
        self.threads.add(threading.get_native_id())

    def task_started(self, task, parent, name):
        self._record("started", task, parent, name)

    def task_finished(self, task):
        self._record("finished", task)

    def task_message_output(self, task, text):
        self._record("message", task, text)

    def task_status_updated(self, task, text):
        self._record("status", task, text)


class ReporterTest(unittest.TestCase):
    def tearDown(self):
        orvel.ProgressReporter().deactivate()

    def test_recording_reporter_over_checks(self):
        recorder = Recorder()
        recorder.activate()
        caller = threading.get_native_id()
        started, finished = [], []
        for round_ in range(50):
            session = philosophers()
            a = session.assertions()[round_ % 3]
            recorder.events.clear()
            a.execute(None)
            self.assertEqual(recorder.events[0], ("started", a.root_task_id(), 0, "Checking " + str(a)))
            started += [e[1:3] for e in recorder.events if e[0] == "started"]
            finished += [e[1] for e in recorder.events if e[0] == "finished"]
        recorder.deactivate()
        ids = [task for task, _ in started]
        self.assertEqual(ids, sorted(ids))
        self.assertEqual(sorted(finished), sorted(set(finished)))
        self.assertTrue(set(finished) <= set(ids))
        self.assertTrue(all(parent == 0 or parent < task for task, parent in started))
        self.assertTrue(recorder.threads - {caller}, "no up-call came from an engine thread")
        self.assertTrue(all(type(x) is int for x in ids))

    def test_a_reporter_of_messages_only(self):
        class Messages(orvel.ProgressReporter):
            def __init__(self):
                super().__init__()
                self.messages = []

            def task_message_output(self, task, text):
                self.messages.append(text)

        recorder = Recorder()
        recorder.activate()
        philosophers().assertions()[0].execute(None)
        expected = [e[2] for e in recorder.events if e[0] == "message"]
        messages = Messages()
        messages.activate()
        philosophers().assertions()[0].execute(None)
        messages.deactivate()
        self.assertTrue(expected)
        self.assertEqual(messages.messages, expected)

    def test_file_reporter(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "progress.txt")
            reporter = orvel.FileProgressReporter(path)
            reporter.task_message_output(1, "a")
            reporter.task_status_updated(1, "b")
            reporter.deactivate()
            with open(path) as written:
                self.assertEqual(written.read(), "ab")

    def test_stream_reporters(self):
        code = ("import orvel\n"
                "orvel.library_init()\n"
                "for identifier in (0, 1, 7):\n"
                "    r = orvel.StreamProgressReporter(identifier)\n"
                "    r.task_message_output(1, '%d;' % identifier)\n"
                "    r.deactivate()\n")
        result = run_python(code)
        self.assertEqual((result.stdout, result.stderr), ("0;", "1;7;"))

    def test_a_failing_method_on_the_callers_thread_ends_the_operation(self):
        class Failing(orvel.ProgressReporter):
            def task_started(self, task, parent, name):
                raise ValueError("no")

        reporter = Failing()
        reporter.activate()
        with self.assertRaisesRegex(RuntimeError, "Error detected when calling 'ProgressReporter.task_started'$") as caught:
            philosophers().assertions()[0].execute(None)
        # The method's own exception is the cause, and nothing is left pending.
        self.assertIsInstance(caught.exception.__cause__, ValueError)
        self.assertEqual(str(caught.exception.__cause__), "no")
        reporter.deactivate()
        philosophers().assertions()[0].execute(None)

    def test_a_failing_task_finished_is_reported_and_the_check_goes_on(self):
        expected = philosophers().assertions()[0]
        expected.execute(None)
        caller = threading.get_native_id()
        for which in ("the check's task", "every task"):
            with self.subTest(which):
                seen = []

                class Failing(orvel.ProgressReporter):
                    top = None

                    def task_started(self, task, parent, name):
                        if parent == 0 and name.startswith("Checking "):
                            self.top = task

                    def task_finished(self, task):
                        if which == "every task" or task == self.top:
                            raise ValueError("finished %d" % task)

                def hook(unraisable):
                    seen.append((unraisable.exc_value, threading.get_native_id()))

                reporter = Failing()
                reporter.activate()
                old_hook, sys.unraisablehook = sys.unraisablehook, hook
                try:
                    assertion = philosophers().assertions()[0]
                    assertion.execute(None)
                finally:
                    sys.unraisablehook = old_hook
                    reporter.deactivate()
                self.assertEqual(assertion.passed(), expected.passed())
                self.assertEqual(len(assertion.counterexamples()), len(expected.counterexamples()))
                self.assertTrue(all(type(e) is ValueError and str(e).startswith("finished ") for e, _ in seen))
                on_caller = [str(e) for e, thread in seen if thread == caller]
                self.assertIn("finished %d" % assertion.root_task_id(), on_caller)
                if which == "the check's task":
                    self.assertEqual(on_caller, ["finished %d" % assertion.root_task_id()])
                else:
                    self.assertGreater(len(on_caller), 1)

    def test_failures_on_engine_threads_go_to_the_unraisable_hook(self):
        caller = threading.get_native_id()
        seen = []

        class FailingElsewhere(orvel.ProgressReporter):
            def task_started(self, task, parent, name):
                if threading.get_native_id() != caller:
                    raise ValueError("engine thread")

        def hook(unraisable):
            seen.append(unraisable.exc_value)

        expected = []
        for a in philosophers().assertions():
            a.execute(None)
            expected.append(a.passed())
        reporter = FailingElsewhere()
        reporter.activate()
        old_hook, sys.unraisablehook = sys.unraisablehook, hook
        try:
            session = philosophers()
            verdicts = []
            for a in session.assertions():
                a.execute(None)
                verdicts.append(a.passed())
        finally:
            sys.unraisablehook = old_hook
            reporter.deactivate()
        self.assertTrue(seen)
        self.assertTrue(all(isinstance(e, ValueError) for e in seen))
        self.assertEqual(verdicts, expected)

    def test_a_destroyed_active_reporter_gets_no_up_call(self):
        calls = []

        class Counting(orvel.ProgressReporter):
            def task_started(self, task, parent, name):
                calls.append(task)

        reporter = Counting()
        reporter.activate()
        del reporter
        gc.collect()
        philosophers().assertions()[0].execute(None)
        self.assertEqual(calls, [])

    def test_reporters_change_while_a_check_runs(self):
        recorder = Recorder()
        recorder.activate()
        errors = []

        def check():
            try:
                session = philosophers()
                for a in session.assertions()[:4]:
                    a.execute(None)
            except Exception as error:  # reported below
                errors.append(error)

        def churn():
            for i in range(1000):
                reporter = Recorder() if i % 2 else orvel.StreamProgressReporter(0)
                reporter.activate()
                reporter.deactivate()
                del reporter

        threads = [threading.Thread(target=check), threading.Thread(target=churn)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=300)
        self.assertFalse(any(t.is_alive() for t in threads))
        self.assertEqual(errors, [])


class DropTest(unittest.TestCase):
    """Reporters made, activated and dropped on one thread while another thread checks."""

    ROUNDS = int(os.environ.get("ORVEL_DROP_ROUNDS", "3000"))

    def tearDown(self):
        orvel.ProgressReporter().deactivate()

    def test_reporters_dropped_while_another_thread_checks(self):
        heard, late, errors, verdicts = [0], [], [], []
        dropped = set()

        class Counting(orvel.ProgressReporter):
            def __init__(self, number):
                super().__init__()
                self.number = number

            def _count(self, *event):
                heard[0] += 1
                if self.number in dropped:
                    late.append((self.number, event))

            task_started = task_finished = task_status_updated = _count

        class OwnFinaliser(Counting):
            def __del__(self):
                pass

        stop = threading.Event()

        def check():
            try:
                checks = 0
                while not stop.is_set() or checks < 2:
                    assertion = philosophers().assertions()[checks % 2]
                    assertion.execute(None)
                    verdicts.append((checks % 2, assertion.passed()))
                    checks += 1
            except Exception as error:  # reported below
                errors.append(error)

        expected = {}
        for i in (0, 1):
            assertion = philosophers().assertions()[i]
            assertion.execute(None)
            expected[i] = assertion.passed()
        checker = threading.Thread(target=check)
        interval = sys.getswitchinterval()
        # This thread keeps the interpreter lock between its calls, so that the other thread's
        # up-calls into the reporter wait for the lock while the reporter is dropped.
        sys.setswitchinterval(1.0)
        checker.start()
        try:
            for n in range(self.ROUNDS):
                if not checker.is_alive():
                    break
                # Most are dropped by their last reference, some by a subclass whose __del__ does
                # not call the base's, and some in a cycle that the collector breaks while they
                # are still active.
                reporter = (OwnFinaliser if n % 4 == 1 else Counting)(n)
                in_cycle = n % 4 == 2
                if in_cycle:
                    reporter.me = reporter
                reporter.activate()
                for _ in range(300):
                    pass
                del reporter
                if in_cycle and n % 8 == 2:
                    gc.collect()
                if not in_cycle:
                    dropped.add(n)
        finally:
            sys.setswitchinterval(interval)
            stop.set()
            checker.join(timeout=300)
        self.assertFalse(checker.is_alive())
        self.assertEqual(errors, [])
        self.assertEqual(late, [])
        self.assertGreater(heard[0], 0)
        self.assertTrue(verdicts)
        self.assertEqual([v for i, v in verdicts], [expected[i] for i, _ in verdicts])


class CancellationTest(unittest.TestCase):
    def setUp(self):
        self.session = orvel.Session()
        self.session.load_file(fixture("long.csp"))
        self.assertion = self.session.assertions()[0]

    def tearDown(self):
        orvel.ProgressReporter().deactivate()

    def test_cancel_from_another_thread(self):
        canceller = orvel.Canceller()
        counted = [0]
        stop = threading.Event()

        def count():
            while not stop.is_set():
                counted[0] += 1
                time.sleep(0.001)

        counter = threading.Thread(target=count)
        counter.start()
        timer = threading.Timer(0.3, canceller.cancel)
        timer.start()
        started = time.monotonic()
        try:
            with self.assertRaises(orvel.CancelledError) as caught:
                self.assertion.execute(canceller)
        finally:
            stop.set()
            counter.join()
            timer.cancel()
        self.assertEqual(str(caught.exception), "Cancelled")
        self.assertLess(time.monotonic() - started, 5)
        self.assertGreater(counted[0], 10)

    def test_cancel_from_a_reporter(self):
        canceller = orvel.Canceller()

        class Cancelling(orvel.ProgressReporter):
            def task_status_updated(self, task, text):
                canceller.cancel()

        reporter = Cancelling()
        reporter.activate()
        started = time.monotonic()
        with self.assertRaises(orvel.CancelledError):
            self.assertion.execute(canceller)
        self.assertLess(time.monotonic() - started, 5)


if __name__ == "__main__":
    unittest.main()
