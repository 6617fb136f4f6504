// What the Python module `_orvel` adds after the shared declarations.

// The subclasses of assertions and errors show the text of their base, as
// their str() does.
%pythoncode %{
def _orvel_text_repr(self):
    return self.__str__()

for _orvel_class in list(globals().values()):
    if isinstance(_orvel_class, type) and issubclass(_orvel_class, (Assertion, Error)):
        _orvel_class.__repr__ = _orvel_text_repr
del _orvel_class
%}
