// What the Python module `_orvel` needs ahead of the shared declarations.

%runtime %{
// Texts cross as str: in as UTF-8 with lone surrogates turned back into the
// bytes they stand for, as they come out, so any bytes round-trip.
#undef PyUnicode_AsUTF8String
#define PyUnicode_AsUTF8String(object) PyUnicode_AsEncodedString((object), "utf-8", "surrogateescape")

namespace Orvel {
// No form of an overloaded function fits its arguments.
void python_overload_error(const char* message)
{
    PyErr_SetString(PyExc_NotImplementedError, message);
}
} // namespace Orvel
#define SWIG_Python_RaiseOrModifyTypeError(message) Orvel::python_overload_error(message)

namespace Orvel {
struct PythonErrorSet;
int python_slice_indices(PyObject* slice, Py_ssize_t length, Py_ssize_t* start, Py_ssize_t* stop,
                         Py_ssize_t* step);
} // namespace Orvel
// Slices are read as Python's lists read them: negative bounds count from the
// end, and bounds or steps of the wrong kind raise the interpreter's error.
#define PySlice_GetIndices(slice, length, start, stop, step) \
    Orvel::python_slice_indices((PyObject*)(slice), (length), (start), (stop), (step))
%}

%include "python/error_translation.i"

// An operation needs its object: None, or an object destroyed through its
// delete_ function, is refused as an object of the wrong class. A destructor
// takes None and does nothing; otherwise it clears the address held by the
// Python object, so that later use is refused as well.
%typemap(check, noblock=1) SWIGTYPE *self, SWIGTYPE const *self {
    if (strncmp("$symname", "delete_", 7) == 0) {
        SwigPyObject* pointer_object = SWIG_Python_GetSwigThis(swig_obj[0]);
        if (pointer_object)
            pointer_object->ptr = 0;
    } else if (!$1) {
        %argument_fail(SWIG_TypeError, "$type", $symname, $argnum);
    }
}

// The error classes are Python exceptions whose text is the error's own.
%exceptionclass Orvel::Error;
%exceptionclass Orvel::CancelledError;
%exceptionclass Orvel::InputFileError;
%exceptionclass Orvel::FileLoadError;
%exceptionclass Orvel::UnknownOptionError;
%exceptionclass Orvel::DisallowedOptionValueError;
%define ORVEL_ERROR_TEXT(CLASS)
%extend CLASS {
    std::string __str__() const { return $self->what(); }
    std::string __repr__() const { return $self->what(); }
}
%enddef
ORVEL_ERROR_TEXT(Orvel::Error)
ORVEL_ERROR_TEXT(Orvel::CancelledError)
ORVEL_ERROR_TEXT(Orvel::InputFileError)
ORVEL_ERROR_TEXT(Orvel::FileLoadError)
ORVEL_ERROR_TEXT(Orvel::UnknownOptionError)


%{
namespace Orvel {
int python_slice_indices(PyObject* slice, Py_ssize_t length, Py_ssize_t* start, Py_ssize_t* stop, Py_ssize_t* step)
{
    if (PySlice_Unpack(slice, start, stop, step) < 0)
        throw PythonErrorSet();
    PySlice_AdjustIndices(length, start, stop, *step);
    return 0;
}
} // namespace Orvel
%}

// The ends of an empty list are no elements.
%define ORVEL_NONEMPTY(METHOD, MESSAGE)
%exception METHOD {
    if (arg1->empty()) {
        PyErr_SetString(PyExc_IndexError, MESSAGE);
        SWIG_fail;
    }
    try {
        $action
    } catch (...) {
        Orvel::SetPythonException();
        SWIG_fail;
    }
}
%enddef
ORVEL_NONEMPTY(front, "index out of range")
ORVEL_NONEMPTY(back, "index out of range")
ORVEL_NONEMPTY(pop_back, "pop from empty container")

// Print statements and transitions cannot be changed from Python: an element
// read from a list is a copy of its own, which outlives the list's storage.
%typemap(out) const Orvel::PrintStatement& {
    $result = SWIG_NewPointerObj(new Orvel::PrintStatement(*$1), $descriptor(Orvel::PrintStatement*), SWIG_POINTER_OWN);
}
%typemap(out) const Orvel::LTS::Transition& {
    $result = SWIG_NewPointerObj(new Orvel::LTS::Transition(*$1), $descriptor(Orvel::LTS::Transition*), SWIG_POINTER_OWN);
}

// The sequence assigned to a slice is copied before the list changes, so a
// list may be assigned to a slice of itself.
%define ORVEL_UNALIASED_SEQUENCE(TYPE)
%typemap(in) const TYPE& v (TYPE unaliased) {
    {
        TYPE* pointer = 0;
        int result = swig::asptr($input, &pointer);
        if (!SWIG_IsOK(result)) {
            %argument_fail(result, "$type", $symname, $argnum);
        }
        if (!pointer) {
            %argument_nullref("$type", $symname, $argnum);
        }
        unaliased = *pointer;
        if (SWIG_IsNewObj(result))
            delete pointer;
        $1 = &unaliased;
    }
}
%typemap(freearg) const TYPE& v ""
%enddef
ORVEL_UNALIASED_SEQUENCE(std::vector<std::string>)
ORVEL_UNALIASED_SEQUENCE(std::vector<unsigned int>)
ORVEL_UNALIASED_SEQUENCE(std::vector<std::vector<unsigned int>>)
ORVEL_UNALIASED_SEQUENCE(std::vector<std::shared_ptr<Orvel::Assertions::TraceBehaviour>>)
ORVEL_UNALIASED_SEQUENCE(std::vector<std::shared_ptr<Orvel::Evaluator::Event>>)
ORVEL_UNALIASED_SEQUENCE(std::vector<std::shared_ptr<Orvel::Option>>)
ORVEL_UNALIASED_SEQUENCE(std::vector<Orvel::PrintStatement>)
ORVEL_UNALIASED_SEQUENCE(std::vector<Orvel::LTS::Transition>)
