"""The text map, and the iterators of lists and maps."""
import gc
import unittest

from support import _orvel as m, orvel


class StringStringMapTest(unittest.TestCase):
    def test_entries_in_key_order(self):
        mp = orvel.StringStringMap({"b.csp": "x", "a.csp": "y"})
        self.assertEqual(mp.keys(), ["a.csp", "b.csp"])
        self.assertEqual(orvel.StringStringMap({"aa": "1", "a": "2", "": "3", "B": "4"}).keys(), ["", "B", "a", "aa"])
        mp["k\0z"] = "one"
        mp["k\0z"] = "two"
        self.assertEqual((mp["k\0z"], len(mp)), ("two", 3))
        self.assertEqual(mp.asdict(), {"a.csp": "y", "b.csp": "x", "k\0z": "two"})
        copy = orvel.StringStringMap(mp)
        copy["new"] = "v"
        self.assertNotIn("new", mp)

    def test_lookups_and_removal(self):
        mp = orvel.StringStringMap({"a": "1", "b": "2"})
        for call in (lambda: mp["absent"], lambda: mp.__delitem__("absent")):
            with self.assertRaises(IndexError) as caught:
                call()
            self.assertEqual(str(caught.exception), "key not found")
        self.assertEqual((mp.erase("a"), mp.erase("a")), (1, 0))
        self.assertTrue(mp.find("absent").equal(mp.end()))
        it = mp.iterator()
        mp2 = orvel.StringStringMap({"x": "1", "y": "2"})
        bounded = mp2.iterator()
        self.assertEqual([bounded.next(), bounded.next()], [("x", "1"), ("y", "2")])
        with self.assertRaises(StopIteration):
            bounded.next()
        self.assertEqual(it.next(), ("b", "2"))

    def test_refused_arguments(self):
        with self.assertRaises(NotImplementedError) as caught:
            orvel.StringStringMap(3)
        self.assertEqual(str(caught.exception),
                         "Wrong number or type of arguments for overloaded function 'new_StringStringMap'.\n"
                         "  Possible C/C++ prototypes are:\n"
                         "    std::map< std::string,std::string >::map(std::less< std::string > const &)\n"
                         "    std::map< std::string,std::string >::map()\n"
                         "    std::map< std::string,std::string >::map(std::map< std::string,std::string > const &)\n")
        with self.assertRaises(TypeError) as caught:
            m.StringStringMap___setitem__({}, "k", "v")
        self.assertEqual(str(caught.exception),
                         "in method 'StringStringMap___setitem__', argument 1 of type "
                         "'std::map< std::string,std::string > *'")
        mp = orvel.StringStringMap()
        with self.assertRaisesRegex(ValueError, "^invalid null reference in method 'StringStringMap_swap', argument 2"):
            mp.swap(None)
        with self.assertRaisesRegex(TypeError, "^in method 'StringStringMap___getitem__', argument 2 of type"):
            mp[b"k"]

    def test_none_as_the_map_of_every_function(self):
        other = orvel.StringStringMap({"a": "1"})
        arguments = {
            "iterator": (), "__nonzero__": (), "__bool__": (), "__len__": (), "__getitem__": ("a",),
            "__delitem__": ("a",), "has_key": ("a",), "keys": (), "values": (), "items": (), "__contains__": ("a",),
            "key_iterator": (), "value_iterator": (), "__setitem__": ("a", "b"), "asdict": (), "empty": (),
            "size": (), "swap": (other,), "begin": (), "end": (), "rbegin": (), "rend": (), "clear": (),
            "get_allocator": (), "count": ("a",), "erase": ("a",), "find": ("a",), "lower_bound": ("a",),
            "upper_bound": ("a",),
        }
        functions = {f[len("StringStringMap_"):] for f in dir(m) if f.startswith("StringStringMap_")}
        self.assertEqual(functions - {"swigregister", "swiginit"}, set(arguments))
        for function, rest in arguments.items():
            with self.subTest(function=function):
                with self.assertRaisesRegex(TypeError, r"^in method 'StringStringMap_%s', argument 1 of type "
                                                       r"'std::map< std::string,std::string > (const )?\*'$" % function):
                    getattr(m, "StringStringMap_" + function)(None, *rest)


class IteratorMisuseTest(unittest.TestCase):
    def test_reading_and_stepping_outside(self):
        lst = orvel.CompiledEventList([1, 2, 3])
        mp = orvel.StringStringMap({"a": "1"})
        for name, make in [("end of a list", lambda: lst.end()), ("rend of a list", lambda: lst.rend()),
                           ("end of a map", lambda: mp.end()), ("map find of an absent key", lambda: mp.find("z"))]:
            with self.subTest(name=name):
                with self.assertRaises(StopIteration):
                    make().value()
                with self.assertRaises(StopIteration):
                    make().next()
        with self.assertRaises(StopIteration):
            lst.begin().previous()
        changed = lst.begin()
        lst.append(4)
        with self.assertRaises(StopIteration):
            changed.value()
        gone = orvel.CompiledEventList([1]).begin()
        gc.collect()
        with self.assertRaises(StopIteration):
            gone.value()
        reverse = lst.rbegin()
        self.assertEqual([reverse.next() for _ in range(4)], [4, 3, 2, 1])
        with self.assertRaises(StopIteration):
            reverse.next()

    def test_erase_and_insert_take_current_iterators_of_their_own_container(self):
        def list_cases():
            lst, other = orvel.CompiledEventList([1, 2, 3]), orvel.CompiledEventList([1, 2, 3])
            stale = lst.begin()
            lst.append(4)
            return lst, [
                ("another list's", lambda: lst.erase(other.begin())),
                ("one made before the last change", lambda: lst.erase(stale)),
                ("the end for one position", lambda: lst.erase(lst.end())),
                ("first after last", lambda: lst.erase(lst.end(), lst.begin())),
                ("insert at another list's", lambda: lst.insert(other.begin(), 7)),
                ("insert at a stale one", lambda: lst.insert(stale, 2, 7)),
            ]

        def map_cases():
            mp, other = orvel.StringStringMap({"a": "1", "b": "2"}), orvel.StringStringMap({"a": "1"})
            stale = mp.begin()
            mp["c"] = "3"
            return mp, [
                ("another map's", lambda: mp.erase(other.begin())),
                ("one made before the last change", lambda: mp.erase(stale)),
                ("the end for one position", lambda: mp.erase(mp.end())),
                ("first after last", lambda: mp.erase(mp.end(), mp.begin())),
            ]

        for make in (list_cases, map_cases):
            container, cases = make()
            before = list(container.items() if isinstance(container, orvel.StringStringMap) else container)
            for name, call in cases:
                with self.subTest(name=name, container=type(container).__name__):
                    with self.assertRaises(ValueError) as caught:
                        call()
                    self.assertEqual(str(caught.exception), "invalid iterator")
                    after = list(container.items() if isinstance(container, orvel.StringStringMap) else container)
                    self.assertEqual(after, before)
        lst = orvel.CompiledEventList([1, 2, 3])
        lst.insert(lst.end(), 4)
        lst.erase(lst.begin(), lst.begin())
        lst.erase(lst.begin())
        self.assertEqual(list(lst), [2, 3, 4])


if __name__ == "__main__":
    unittest.main()
