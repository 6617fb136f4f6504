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
int python_slice_indices(PyObject* slice, Py_ssize_t length, Py_ssize_t* start, Py_ssize_t* stop,
                         Py_ssize_t* step);
} // namespace Orvel
// Slices are read as Python's lists read them: negative bounds count from the
// end, and bounds or steps of the wrong kind raise the interpreter's error.
#define PySlice_GetIndices(slice, length, start, stop, step) \
    Orvel::python_slice_indices((PyObject*)(slice), (length), (start), (stop), (step))
%}

%include "python/error_translation.i"

%{
#include <cstdint>
#include <unordered_map>

namespace Orvel {

// The change counts of the lists and maps that iterators were made for or
// that changed; read and written under the interpreter lock only.
class ContainerChanges {
public:
    // The count of a container, given one when it has none yet.
    static std::uint64_t current(const void* container)
    {
        auto found = counts().find(container);
        if (found == counts().end())
            found = counts().emplace(container, ++last_).first;
        return found->second;
    }
    static bool unchanged(const void* container, std::uint64_t count)
    {
        auto found = counts().find(container);
        return found != counts().end() && found->second == count;
    }
    static void changed(const void* container) { counts()[container] = ++last_; }
    static void destroyed(const void* container) { counts().erase(container); }

private:
    static std::unordered_map<const void*, std::uint64_t>& counts()
    {
        static std::unordered_map<const void*, std::uint64_t> counts;
        return counts;
    }
    static inline std::uint64_t last_ = 0;
};

} // namespace Orvel
%}

// An operation needs its object: None, or an object destroyed through its
// delete_ function, is refused as an object of the wrong class. A destructor
// takes None and does nothing; otherwise it clears the address held by the
// Python object, so that later use is refused as well.
%define ORVEL_SELF_CHECK
    if (strncmp("$symname", "delete_", 7) == 0) {
        SwigPyObject* pointer_object = SWIG_Python_GetSwigThis(swig_obj[0]);
        if (pointer_object)
            pointer_object->ptr = 0;
        if ($1)
            Orvel::ContainerChanges::destroyed($1);
    } else if (!$1) {
        %argument_fail(SWIG_TypeError, "$type", $symname, $argnum);
    }
%enddef
%typemap(check, noblock=1) SWIGTYPE *self, SWIGTYPE const *self {
    ORVEL_SELF_CHECK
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
        // A sequence converted for this call is moved; an object of the module's own is copied.
        if (SWIG_IsNewObj(result)) {
            unaliased = std::move(*pointer);
            delete pointer;
        } else {
            unaliased = *pointer;
        }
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
ORVEL_UNALIASED_SEQUENCE(%arg(std::map<std::string, std::string>))
// Lists and maps given to the API are copied likewise, while the call still
// holds the interpreter lock: the API reads its copy after the call has
// released the lock, while another thread may change the list.
%apply const std::vector<unsigned int>& v {
    const std::vector<unsigned int>& events, const std::vector<unsigned int>& trace,
    const std::vector<unsigned int>& min_acceptance
};
%apply const std::vector<std::shared_ptr<Orvel::Assertions::TraceBehaviour>>& v {
    const std::vector<std::shared_ptr<Orvel::Assertions::TraceBehaviour>>& prior_sections
};
%apply const std::map<std::string, std::string>& v { const std::map<std::string, std::string>& files };

// ---------------------------------------------------------------------------
// Iterators over lists and maps know their container and the container's
// change count: one that is read or stepped outside its container, or after
// the container changed or was destroyed, raises StopIteration, and erase and
// insert take only a current iterator of their own container.
%fragment("OrvelCheckedIterators", "header", fragment="SwigPyIterator_T", fragment="StdMapCommonTraits") {
#include <iterator>

namespace Orvel {

// The container whose operation is about to make iterators (set by the
// operation's wrapper before it runs).
struct IteratorSource {
    static inline const void* container = nullptr;
};

class CheckedIteratorBase {
public:
    virtual ~CheckedIteratorBase() = default;
    bool current_for(const void* container) const
    {
        return container == container_ && ContainerChanges::unchanged(container_, count_);
    }

protected:
    explicit CheckedIteratorBase(const void* container)
        : container_(container), count_(ContainerChanges::current(container))
    {}
    bool valid() const { return ContainerChanges::unchanged(container_, count_); }
    const void* container_;
    std::uint64_t count_;
};

// The bounds of a container for its forward and reverse iterators.
template <typename Container, typename Iterator>
struct IteratorBounds {
    static Iterator first(Container& c) { return c.begin(); }
    static Iterator last(Container& c) { return c.end(); }
};
template <typename Container, typename Iterator>
struct IteratorBounds<Container, std::reverse_iterator<Iterator>> {
    static std::reverse_iterator<Iterator> first(Container& c) { return c.rbegin(); }
    static std::reverse_iterator<Iterator> last(Container& c) { return c.rend(); }
};

template <typename Container, typename Iterator, typename FromOper>
class CheckedIterator : public swig::SwigPyIterator_T<Iterator>, public CheckedIteratorBase {
    using Base = swig::SwigPyIterator_T<Iterator>;
    using Bounds = IteratorBounds<Container, Iterator>;

public:
    // seq is the container's Python object for a bounded iterator (which
    // keeps it alive), null for an open one.
    CheckedIterator(const Iterator& current, Container* container, PyObject* seq)
        : Base(current, seq), CheckedIteratorBase(container), container_object_(container)
    {}

    PyObject* value() const override
    {
        if (!valid() || this->current == Bounds::last(*container_object_))
            throw swig::stop_iteration();
        return from(static_cast<const typename Base::value_type&>(*(this->current)));
    }
    swig::SwigPyIterator* incr(size_t n = 1) override
    {
        while (n--) {
            if (!valid() || this->current == Bounds::last(*container_object_))
                throw swig::stop_iteration();
            ++this->current;
        }
        return this;
    }
    swig::SwigPyIterator* decr(size_t n = 1) override
    {
        while (n--) {
            if (!valid() || this->current == Bounds::first(*container_object_))
                throw swig::stop_iteration();
            --this->current;
        }
        return this;
    }
    ptrdiff_t distance(const swig::SwigPyIterator& other) const override
    {
        auto* checked = dynamic_cast<const CheckedIterator*>(&other);
        if (!checked || !valid() || !checked->current_for(container_))
            throw std::invalid_argument("invalid iterator");
        return position(checked->current) - position(this->current);
    }
    swig::SwigPyIterator* copy() const override { return new CheckedIterator(*this); }

private:
    ptrdiff_t position(const Iterator& it) const
    {
        return std::distance(Bounds::first(*container_object_), it);
    }
    FromOper from;
    Container* container_object_;
};

template <typename Container, typename Iterator, typename FromOper>
swig::SwigPyIterator* make_checked_iterator(const Iterator& current, PyObject* seq)
{
    auto* container = static_cast<Container*>(const_cast<void*>(IteratorSource::container));
    return new CheckedIterator<Container, Iterator, FromOper>(current, container, seq);
}

// Whether an iterator given to erase or insert is a current one of the container.
inline bool current_iterator_of(swig::SwigPyIterator* iterator, const void* container)
{
    auto* checked = dynamic_cast<CheckedIteratorBase*>(iterator);
    return checked && checked->current_for(container);
}

} // namespace Orvel

namespace swig {
// The iterators of the lists (forward and reverse, open and bounded).
template <typename P, typename C>
SwigPyIterator* make_output_iterator(const __gnu_cxx::__normal_iterator<P, C>& current, PyObject* seq = 0)
{
    using I = __gnu_cxx::__normal_iterator<P, C>;
    return Orvel::make_checked_iterator<C, I, from_oper<typename std::iterator_traits<I>::value_type>>(current, seq);
}
template <typename P, typename C>
SwigPyIterator* make_output_iterator(const std::reverse_iterator<__gnu_cxx::__normal_iterator<P, C>>& current,
                                     PyObject* seq = 0)
{
    using I = std::reverse_iterator<__gnu_cxx::__normal_iterator<P, C>>;
    return Orvel::make_checked_iterator<C, I, from_oper<typename std::iterator_traits<I>::value_type>>(current, seq);
}
template <typename P, typename C>
SwigPyIterator* make_output_iterator(const __gnu_cxx::__normal_iterator<P, C>& current,
                                     const __gnu_cxx::__normal_iterator<P, C>&,
                                     const __gnu_cxx::__normal_iterator<P, C>&, PyObject* seq = 0)
{
    return make_output_iterator(current, seq);
}

// The iterators of the text map.
using OrvelMap = std::map<std::string, std::string>;
inline SwigPyIterator* make_output_iterator(const OrvelMap::iterator& current, PyObject* seq = 0)
{
    return Orvel::make_checked_iterator<OrvelMap, OrvelMap::iterator, from_oper<OrvelMap::value_type>>(current, seq);
}
inline SwigPyIterator* make_output_iterator(const OrvelMap::reverse_iterator& current, PyObject* seq = 0)
{
    return Orvel::make_checked_iterator<OrvelMap, OrvelMap::reverse_iterator, from_oper<OrvelMap::value_type>>(
        current, seq);
}
inline SwigPyIterator* make_output_iterator(const OrvelMap::iterator& current, const OrvelMap::iterator&,
                                            const OrvelMap::iterator&, PyObject* seq = 0)
{
    return make_output_iterator(current, seq);
}
inline SwigPyIterator* make_output_key_iterator(const OrvelMap::iterator& current, const OrvelMap::iterator&,
                                                const OrvelMap::iterator&, PyObject* seq = 0)
{
    return Orvel::make_checked_iterator<OrvelMap, OrvelMap::iterator, from_key_oper<OrvelMap::value_type>>(current, seq);
}
inline SwigPyIterator* make_output_value_iterator(const OrvelMap::iterator& current, const OrvelMap::iterator&,
                                                  const OrvelMap::iterator&, PyObject* seq = 0)
{
    return Orvel::make_checked_iterator<OrvelMap, OrvelMap::iterator, from_value_oper<OrvelMap::value_type>>(current,
                                                                                                            seq);
}
} // namespace swig
}

// The operations of lists and maps: those that make iterators name their
// container first, those that change it count the change.
%define ORVEL_CONTAINER_OPERATION(METHOD, PRECHECK, CHANGES)
%exception METHOD {
    PRECHECK
    Orvel::IteratorSource::container = arg1;
    try {
        $action
    } catch (...) {
        Orvel::SetPythonException();
        SWIG_fail;
    }
    CHANGES
}
%enddef
%define ORVEL_NONEMPTY(MESSAGE)
    if (arg1->empty()) {
        PyErr_SetString(PyExc_IndexError, MESSAGE);
        SWIG_fail;
    }
%enddef
#define ORVEL_CHANGED Orvel::ContainerChanges::changed(arg1);
ORVEL_CONTAINER_OPERATION(front, ORVEL_NONEMPTY("index out of range"), )
ORVEL_CONTAINER_OPERATION(back, ORVEL_NONEMPTY("index out of range"), )
ORVEL_CONTAINER_OPERATION(pop_back, ORVEL_NONEMPTY("pop from empty container"), ORVEL_CHANGED)
ORVEL_CONTAINER_OPERATION(iterator, , )
ORVEL_CONTAINER_OPERATION(key_iterator, , )
ORVEL_CONTAINER_OPERATION(value_iterator, , )
ORVEL_CONTAINER_OPERATION(begin, , )
ORVEL_CONTAINER_OPERATION(end, , )
ORVEL_CONTAINER_OPERATION(rbegin, , )
ORVEL_CONTAINER_OPERATION(rend, , )
ORVEL_CONTAINER_OPERATION(find, , )
ORVEL_CONTAINER_OPERATION(lower_bound, , )
ORVEL_CONTAINER_OPERATION(upper_bound, , )
ORVEL_CONTAINER_OPERATION(erase, , ORVEL_CHANGED)
ORVEL_CONTAINER_OPERATION(insert, , ORVEL_CHANGED)
ORVEL_CONTAINER_OPERATION(append, , ORVEL_CHANGED)
ORVEL_CONTAINER_OPERATION(push_back, , ORVEL_CHANGED)
ORVEL_CONTAINER_OPERATION(pop, , ORVEL_CHANGED)
ORVEL_CONTAINER_OPERATION(__setitem__, , ORVEL_CHANGED)
ORVEL_CONTAINER_OPERATION(__delitem__, , ORVEL_CHANGED)
ORVEL_CONTAINER_OPERATION(__setslice__, , ORVEL_CHANGED)
ORVEL_CONTAINER_OPERATION(__delslice__, , ORVEL_CHANGED)
ORVEL_CONTAINER_OPERATION(assign, , ORVEL_CHANGED)
ORVEL_CONTAINER_OPERATION(resize, , ORVEL_CHANGED)
ORVEL_CONTAINER_OPERATION(reserve, , ORVEL_CHANGED)
ORVEL_CONTAINER_OPERATION(clear, , ORVEL_CHANGED)
ORVEL_CONTAINER_OPERATION(swap, , ORVEL_CHANGED Orvel::ContainerChanges::changed(arg2);)

// erase and insert take a current iterator of their own container, never the
// end for erasing one position, nor a range whose first lies after its last.
%define ORVEL_ITERATOR_ARGUMENTS(CONTAINER, POSITION)
%typemap(check, noblock=1, fragment="OrvelCheckedIterators") CONTAINER::iterator POSITION {
    if (!Orvel::current_iterator_of(iter$argnum, arg1) || (strstr("$symname", "_erase") && $1 == arg1->end())) {
        PyErr_SetString(PyExc_ValueError, "invalid iterator");
        SWIG_fail;
    }
}
%typemap(check, noblock=1, fragment="OrvelCheckedIterators") CONTAINER::iterator first {
    if (!Orvel::current_iterator_of(iter$argnum, arg1)) {
        PyErr_SetString(PyExc_ValueError, "invalid iterator");
        SWIG_fail;
    }
}
%typemap(check, noblock=1, fragment="OrvelCheckedIterators") CONTAINER::iterator last {
    if (!Orvel::current_iterator_of(iter$argnum, arg1) || !Orvel::ordered_range(*arg1, arg2, $1)) {
        PyErr_SetString(PyExc_ValueError, "invalid iterator");
        SWIG_fail;
    }
}
%enddef
ORVEL_ITERATOR_ARGUMENTS(std::vector<std::string>, pos)
ORVEL_ITERATOR_ARGUMENTS(std::vector<unsigned int>, pos)
ORVEL_ITERATOR_ARGUMENTS(std::vector<std::vector<unsigned int>>, pos)
ORVEL_ITERATOR_ARGUMENTS(std::vector<std::shared_ptr<Orvel::Assertions::TraceBehaviour>>, pos)
ORVEL_ITERATOR_ARGUMENTS(std::vector<std::shared_ptr<Orvel::Evaluator::Event>>, pos)
ORVEL_ITERATOR_ARGUMENTS(std::vector<std::shared_ptr<Orvel::Option>>, pos)
ORVEL_ITERATOR_ARGUMENTS(std::vector<Orvel::PrintStatement>, pos)
ORVEL_ITERATOR_ARGUMENTS(std::vector<Orvel::LTS::Transition>, pos)
ORVEL_ITERATOR_ARGUMENTS(%arg(std::map<std::string, std::string>), position)

%{
namespace Orvel {
// Whether first lies at or before last in the container.
template <typename Container, typename Iterator>
bool ordered_range(Container& container, const Iterator& first, const Iterator& last)
{
    for (Iterator it = first; it != last; ++it) {
        if (it == container.end())
            return false;
    }
    return true;
}
} // namespace Orvel
%}

%include "python/orvel_python_api.i"
