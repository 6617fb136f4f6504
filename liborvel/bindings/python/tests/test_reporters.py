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
        with self.assertRaisesRegex(RuntimeError, "Error detected when calling 'ProgressReporter.task_started'$"):
            philosophers().assertions()[0].execute(None)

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


# Seconds after which a cancelled check counts as hung: it ends far sooner on an idle machine, and the
# bound leaves room for a loaded one.
HANG = 60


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
        self.assertLess(time.monotonic() - started, HANG)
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
        self.assertLess(time.monotonic() - started, HANG)


if __name__ == "__main__":
    unittest.main()
