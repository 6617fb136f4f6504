"""The module's frame: constants, library start and stop, calling conventions and errors."""
import unittest

from support import _orvel as m, orvel, run_python


class FrameTest(unittest.TestCase):
    def test_constants(self):
        self.assertEqual((m.SHARED_PTR_DISOWN, m.INVALID_EVENT, m.TAU, m.SemanticModel_FailuresDivergences,
                          m.SemanticModel_Refusals, m.SemanticModel_RevivalsDivergences,
                          m.ProgressReporter_INVALID_TASK, m.StreamProgressReporter_StreamIdentifier_StdErr),
                         (0, 0, 1, 3, 4, 7, 0, 1))

    def test_library_start_and_stop(self):
        result = run_python(
            "import orvel\n"
            "orvel.library_init()\n"
            "v = orvel.version()\n"
            "assert type(v) is str and v, repr(v)\n"
            "orvel.library_init()\n"
            "orvel.library_exit()\n"
            "try:\n"
            "    orvel.library_init()\n"
            "except RuntimeError as e:\n"
            "    assert str(e).endswith('library_exit has been called'), str(e)\n"
            "else:\n"
            "    raise AssertionError('no error')\n"
            "print('ok')\n")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "ok\n", ""))

    def test_calling_conventions(self):
        overload = ("Wrong number or type of arguments for overloaded function 'new_PrintStatement'.\n"
                    "  Possible C/C++ prototypes are:\n"
                    "    Orvel::PrintStatement::PrintStatement()\n"
                    "    Orvel::PrintStatement::PrintStatement(std::string const &,std::string const &)\n"
                    "    Orvel::PrintStatement::PrintStatement(Orvel::PrintStatement const &)\n")
        cancel = "in method 'Canceller_cancel', argument 1 of type 'Orvel::Canceller *'"
        stream = ("in method 'new_StreamProgressReporter', argument 1 of type "
                  "'Orvel::StreamProgressReporter::StreamIdentifier'")
        cases = [
            (lambda: m.Canceller_cancel(orvel.StringList()), TypeError, cancel),
            (lambda: m.Canceller_cancel(None), TypeError, cancel),
            (lambda: m.new_FileLoadError(None, "x"), ValueError,
             "invalid null reference in method 'new_FileLoadError', argument 1 of type 'std::string const &'"),
            (lambda: m.new_PrintStatement(1, 2, 3), NotImplementedError, overload),
            (lambda: m.new_PrintStatement(1, 2), NotImplementedError, overload),
            (lambda: m.new_StreamProgressReporter(2**31), OverflowError, stream),
            (lambda: m.new_StreamProgressReporter(1.0), TypeError, stream),
            (lambda: m.Canceller_cancelled(orvel.Canceller(), 1), TypeError, None),
        ]
        for call, error, text in cases:
            with self.subTest(text=text):
                with self.assertRaises(error) as caught:
                    call()
                self.assertIs(type(caught.exception), error)
                if text is not None:
                    self.assertEqual(str(caught.exception), text)

    def test_canceller(self):
        c = orvel.Canceller()
        self.assertIs(c.cancelled(), False)
        c.cancel()
        self.assertIs(c.cancelled(), True)

    def test_objects_used_after_their_destruction_are_refused(self):
        c = orvel.Canceller()
        m.delete_Canceller(c)
        with self.assertRaisesRegex(TypeError, r"^in method 'Canceller_cancel', argument 1 of type"):
            c.cancel()
        del c  # frees nothing twice (under ASan and -X dev)
        lst = orvel.StringList(["x"])
        m.delete_StringList(lst)
        with self.assertRaisesRegex(TypeError, r"^in method 'StringList_size', argument 1 of type"):
            lst.size()
        m.delete_StringList(None)
        m.delete_Canceller(None)

    def test_errors(self):
        e = orvel.FileLoadError("a.csp", "boom")
        self.assertEqual((str(e), repr(e), e.file_name()), ("boom", "boom", "a.csp"))
        self.assertIsInstance(e, orvel.Error)
        self.assertIsInstance(e, Exception)
        self.assertEqual(str(orvel.DisallowedOptionValueError("n", "v")), "Option n does not allow the value v")
        self.assertEqual(str(orvel.CancelledError()), "Cancelled")
        self.assertEqual(str(orvel.UnknownOptionError("x")), "Unknown option x")
        with self.assertRaises(orvel.Error) as caught:
            raise orvel.InputFileError("bad input")
        self.assertEqual(repr(caught.exception), "bad input")

    def test_translation_of_failures(self):
        import orvel_throwing
        cases = [
            (orvel.CancelledError, "Cancelled"),
            (orvel.DisallowedOptionValueError, "Option n does not allow the value v"),
            (orvel.FileLoadError, "no such file"),
            (orvel.InputFileError, "bad input"),
            (orvel.UnknownOptionError, "Unknown option nope"),
            (RuntimeError, "too long"),
            (RuntimeError, "liborvel precondition violated. Function f(): not yet"),
            (RuntimeError, "unknown error in liborvel"),
        ]
        for kind, (error, text) in enumerate(cases, 1):
            with self.subTest(kind=kind):
                with self.assertRaises(Exception) as caught:
                    orvel_throwing.throw_failure(kind)
                self.assertIs(type(caught.exception), error)
                self.assertEqual(str(caught.exception), text)
                if error is orvel.FileLoadError:
                    self.assertEqual(caught.exception.file_name(), "f.csp")


if __name__ == "__main__":
    unittest.main()
