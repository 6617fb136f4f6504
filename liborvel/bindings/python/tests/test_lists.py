"""The eight list types: whole-list operations, indices and slices, growth, misuse."""
import random
import threading
import unittest

from support import _orvel as m, orvel

OPTION_NAMES = ["refinement.bfs.workers", "cspm.evaluator_heap_size", "refinement.track_history"]


def session_elements():
    """Three events and three trace behaviours of a small script."""
    session = orvel.Session()
    session.load_strings_as_file("m.csp", {"m.csp": "channel a, b, c\nP = a -> STOP [] b -> STOP [] c -> STOP\n"})
    machine = session.evaluate_process("P", orvel.SemanticModel_Traces, None).result()
    root = machine.root_node()
    initials = machine.initials(root)
    events = [session.uncompile_event(e) for e in initials]
    behaviours = [orvel.TraceBehaviour(machine, machine.afters(root, e), [e], e) for e in initials]
    return events, behaviours


def list_types():
    """Each list type with three elements and a key that compares elements by value."""
    options = [orvel.Option.get_option(name) for name in OPTION_NAMES]
    events, behaviours = session_elements()
    return [
        (orvel.StringList, ["a", "b\0", "c\udcff"], lambda x: x),
        (orvel.CompiledEventList, [1, 2, 4294967295], lambda x: x),
        (orvel.AcceptanceList, [[1], [2, 3], []], tuple),
        (orvel.TraceBehaviourList, behaviours, lambda x: x.error_event()),
        (orvel.EventList, events, lambda x: x.to_string()),
        (orvel.OptionList, options, lambda x: x.name()),
        (orvel.PrintStatementList, [orvel.PrintStatement("l%d" % i, "e%d" % i) for i in range(3)],
         lambda x: (x.source_location(), x.expression())),
        (orvel.TransitionList, [orvel.Transition(i, None) for i in (1, 2, 3)],
         lambda x: (x.event(), x.destination())),
    ]


class EightListTypesTest(unittest.TestCase):
    def test_whole_list_operations(self):
        for cls, (a, b, c), key in list_types():
            with self.subTest(cls=cls.__name__):
                def keys(lst):
                    return [key(x) for x in lst]
                lst = cls([a, b, c])
                self.assertEqual((len(lst), lst.size(), bool(lst), lst.empty()), (3, 3, True, False))
                self.assertEqual(keys(lst), [key(a), key(b), key(c)])
                self.assertEqual((key(lst[0]), key(lst[-1]), key(lst.front()), key(lst.back())), (key(a), key(c), key(a), key(c)))
                self.assertEqual(keys(lst[::-1]), [key(c), key(b), key(a)])
                self.assertEqual(keys(lst[1:]), [key(b), key(c)])
                lst.append(a)
                lst.push_back(b)
                self.assertEqual(key(lst.pop()), key(b))
                lst.pop_back()
                del lst[0]
                self.assertEqual(keys(lst), [key(b), key(c)])
                lst[0] = c
                lst[1:] = [a, a]
                self.assertEqual(keys(lst), [key(c), key(a), key(a)])
                lst.insert(lst.begin(), b)
                lst.erase(lst.begin())
                self.assertEqual(keys(lst), [key(c), key(a), key(a)])
                other = cls([b])
                lst.swap(other)
                self.assertEqual((keys(lst), len(other)), ([key(b)], 3))
                lst.assign(2, c)
                self.assertEqual(keys(lst), [key(c), key(c)])
                lst.resize(3, a)
                self.assertEqual(keys(lst), [key(c), key(c), key(a)])
                capacity = lst.capacity()
                lst.clear()
                self.assertEqual((len(lst), bool(lst), lst.capacity()), (0, False, capacity))
                for name, error, text in [("front", IndexError, "index out of range"),
                                          ("back", IndexError, "index out of range"),
                                          ("pop_back", IndexError, "pop from empty container"),
                                          ("pop", IndexError, "pop from empty container")]:
                    with self.assertRaises(error) as caught:
                        getattr(lst, name)()
                    self.assertEqual(str(caught.exception), text)

    def test_none_as_the_list_of_every_function(self):
        arguments = {
            "iterator": (), "__nonzero__": (), "__bool__": (), "__len__": (), "pop": (), "__getslice__": (0, 1),
            "__setslice__": (0, 1, []), "__delslice__": (0, 1), "__delitem__": (0,), "__getitem__": (0,),
            "__setitem__": (0, "x"), "append": ("x",), "empty": (), "size": (), "clear": (), "swap": ("other",),
            "get_allocator": (), "begin": (), "end": (), "rbegin": (), "rend": (), "pop_back": (), "erase": ("it",),
            "push_back": ("x",), "front": (), "back": (), "assign": (1, "x"), "resize": (1,),
            "insert": ("it", "x"), "reserve": (1,), "capacity": (),
        }
        for cls, elements, _ in list_types():
            name = cls.__name__
            functions = {f[len(name) + 1:] for f in dir(m) if f.startswith(name + "_")} - {"swigregister", "swiginit"}
            self.assertEqual(functions, set(arguments), name)
            other = cls(elements)
            for function, rest in arguments.items():
                values = {"x": elements[0], "other": other, "it": other.begin()}
                rest = tuple(values.get(x, x) if isinstance(x, str) else x for x in rest)
                with self.subTest(function=name + "_" + function):
                    with self.assertRaises(TypeError) as caught:
                        getattr(m, name + "_" + function)(None, *rest)
                    self.assertRegex(str(caught.exception), r"^in method '%s_%s', argument 1 of type 'std::vector< .* \*'$" % (name, function))


class CompiledEventListTest(unittest.TestCase):
    def test_reads(self):
        lst = orvel.CompiledEventList([10, 11, 12, 13, 14])
        self.assertEqual((lst[-1], lst[True]), (14, 11))
        with self.assertRaisesRegex(IndexError, "^index out of range$"):
            lst[5]
        self.assertEqual(list(lst[::-1]), [14, 13, 12, 11, 10])
        with self.assertRaisesRegex(ValueError, "^slice step cannot be zero$"):
            lst[::0]
        with self.assertRaises(NotImplementedError) as caught:
            lst[2.0]
        self.assertEqual(str(caught.exception),
                         "Wrong number or type of arguments for overloaded function 'CompiledEventList___getitem__'.\n"
                         "  Possible C/C++ prototypes are:\n"
                         "    std::vector< unsigned int >::__getitem__(PySliceObject *)\n"
                         "    std::vector< unsigned int >::__getitem__(std::vector< unsigned int >::difference_type) const\n")
        self.assertEqual(list(m.CompiledEventList___getslice__(lst, -2, 5)), [10, 11, 12, 13, 14])

    def test_changes(self):
        lst = orvel.CompiledEventList([10, 11, 12, 13, 14])
        del lst[::2]
        self.assertEqual(list(lst), [11, 13])
        text = "in method 'CompiledEventList_%s', argument 2 of type 'std::vector< unsigned int >::value_type'"
        for call, error, name in [(lambda: lst.append(4294967296), OverflowError, "append"),
                                  (lambda: lst.append(-1), OverflowError, "append"),
                                  (lambda: lst.append(None), TypeError, "append"),
                                  (lambda: lst.push_back(1.0), TypeError, "push_back")]:
            with self.assertRaises(error) as caught:
                call()
            self.assertEqual(str(caught.exception), text % name)
        self.assertEqual(list(lst), [11, 13])
        x = orvel.CompiledEventList([1, 2, 3, 4, 5])
        with self.assertRaisesRegex(ValueError, "^attempt to assign sequence of size 2 to extended slice of size 3$"):
            x[0:5:2] = [1, 2]
        self.assertEqual(list(x), [1, 2, 3, 4, 5])

    def test_slices_of_the_wrong_kind(self):
        lst = orvel.CompiledEventList([1, 2, 3])
        for bad in (slice("a", None), slice(None, 1.5), slice(None, None, "x")):
            with self.subTest(bad=bad):
                with self.assertRaisesRegex(TypeError, "^slice indices must be integers"):
                    lst[bad]
                with self.assertRaisesRegex(TypeError, "^slice indices must be integers"):
                    del lst[bad]
                with self.assertRaisesRegex(TypeError, "^slice indices must be integers"):
                    lst[bad] = [7]
                self.assertEqual(list(lst), [1, 2, 3])

    def test_a_replacement_failing_at_its_last_item_changes_nothing(self):
        lst = orvel.CompiledEventList([1, 2, 3])
        with self.assertRaises((TypeError, NotImplementedError)):
            lst[0:2] = [7, 8, "x"]
        with self.assertRaises((OverflowError, TypeError, NotImplementedError)):
            lst[0:2] = [7, 8, 2**32]
        self.assertEqual(list(lst), [1, 2, 3])

    def test_against_pythons_list(self):
        rng = random.Random(80)

        def any_slice():
            def bound():
                return rng.choice([None, rng.randint(-7, 7)])
            return slice(bound(), bound(), rng.choice([None, -3, -2, -1, 1, 2, 3, 0]))

        def apply(target, operation):
            try:
                operation(target)
                return None
            except Exception as error:
                return type(error)

        for sequence in range(1000):
            start = [rng.randrange(100) for _ in range(rng.randint(0, 6))]
            ours, theirs = orvel.CompiledEventList(start), list(start)
            for step in range(8):
                kind = rng.randrange(6)
                if kind == 0:
                    x = rng.randrange(100)
                    op = lambda t, x=x: t.append(x)
                elif kind == 1:
                    op = lambda t: t.pop()
                elif kind == 2:
                    i = rng.randint(-7, 7)
                    op = lambda t, i=i: t.__delitem__(i)
                elif kind == 3:
                    s = any_slice()
                    op = lambda t, s=s: t.__delitem__(s)
                else:
                    s = any_slice()
                    if rng.randrange(4) == 0:
                        op = lambda t, s=s: t.__setitem__(s, t)
                    else:
                        items = [rng.randrange(100) for _ in range(rng.randint(0, 4))]
                        op = lambda t, s=s, items=items: t.__setitem__(s, items)
                    if kind == 5:
                        s = slice(s.start, s.start, 1)  # an empty slice: insertion
                        op = (lambda t, s=s: t.__setitem__(s, t)) if rng.randrange(4) == 0 else \
                            (lambda t, s=s, n=rng.randint(0, 4): t.__setitem__(s, list(range(n))))
                before = list(theirs)
                error_ours, error_theirs = apply(ours, op), apply(theirs, op)
                self.assertEqual((list(ours), error_ours), (theirs, error_theirs),
                                 "sequence %d step %d kind %d from %r" % (sequence, step, kind, before))

    def test_two_threads_append(self):
        lst = orvel.CompiledEventList()

        def append():
            for i in range(100000):
                lst.append(i)

        threads = [threading.Thread(target=append) for _ in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(len(lst), 200000)


class StringListTest(unittest.TestCase):
    def test_construction_growth_and_texts(self):
        self.assertEqual(list(orvel.StringList("abc")), ["a", "b", "c"])
        lst = orvel.StringList(4)
        self.assertEqual(lst.capacity(), 4)
        lst.resize(5)
        self.assertEqual(lst.capacity(), 8)
        fresh = orvel.StringList()
        fresh.resize(20)
        self.assertEqual(fresh.capacity(), 20)
        with self.assertRaisesRegex(RuntimeError, "^vector::reserve$"):
            fresh.reserve(2**63)
        texts = ["a\0b", "a\udcffb", "\u00e9\U0001f600"]
        self.assertEqual(list(orvel.StringList(texts)), texts)
        with self.assertRaisesRegex(TypeError, "^in method 'StringList_append', argument 2 of type"):
            lst.append(b"bytes")

    def test_event_list_refuses_a_list_of_none(self):
        with self.assertRaises(TypeError) as caught:
            orvel.EventList([None])
        self.assertEqual(str(caught.exception),
                         "in method 'new_EventList', argument 1 of type "
                         "'std::vector< std::shared_ptr< Orvel::Evaluator::Event > > const &'")


class ElementViewsTest(unittest.TestCase):
    def test_read_elements_outlive_their_list(self):
        for cls, make, read in [(orvel.PrintStatementList, lambda i: orvel.PrintStatement("l", "e%d" % i),
                                 lambda x: x.expression()),
                                (orvel.TransitionList, lambda i: orvel.Transition(i + 2, None), lambda x: x.event())]:
            with self.subTest(cls=cls.__name__):
                lst = cls([make(0)])
                views = [lst[0], lst.front(), lst.back(), lst[-1]]
                for i in range(1, 3):
                    lst.append(make(i))
                self.assertEqual({read(v) for v in views}, {read(make(0))})
                lst.clear()
                del lst
                self.assertEqual({read(v) for v in views}, {read(make(0))})


if __name__ == "__main__":
    unittest.main()
