// How the API's classes cross into Python: most-derived objects, node
// sequences, semantic models, comparisons and texts, and progress reporters
// implemented in Python.

%{
#include <cstring>

namespace Orvel {

// A new owned shared holder of the object as its class T, when it is one.
template <typename T, typename Base>
bool wrap_as(const std::shared_ptr<Base>& object, const char* holder_type, PyObject*& result)
{
    auto derived = std::dynamic_pointer_cast<T>(object);
    if (!derived)
        return false;
    swig_type_info* type = SWIG_TypeQuery(holder_type);
    result = SWIG_NewPointerObj(new std::shared_ptr<T>(std::move(derived)), type, SWIG_POINTER_OWN);
    return true;
}

#define ORVEL_WRAP_AS(CLASS) \
    wrap_as<Assertions::CLASS>(object, "std::shared_ptr< Orvel::Assertions::" #CLASS " > *", result)

// The object as its most-derived class; None for an empty pointer, null with
// RuntimeError pending for an object of no known class.
PyObject* python_assertion_object(const std::shared_ptr<Assertions::Assertion>& object)
{
    PyObject* result = nullptr;
    if (!object)
        return SWIG_Py_Void();
    if (ORVEL_WRAP_AS(DeadlockFreeAssertion) || ORVEL_WRAP_AS(DeterministicAssertion)
        || ORVEL_WRAP_AS(DivergenceFreeAssertion) || ORVEL_WRAP_AS(NegatedAssertion)
        || ORVEL_WRAP_AS(RefinementAssertion) || ORVEL_WRAP_AS(HasTraceAssertion))
        return result;
    PyErr_SetString(PyExc_RuntimeError, "Could not convert assertion.");
    return nullptr;
}

PyObject* python_behaviour_object(const std::shared_ptr<Assertions::Behaviour>& object)
{
    PyObject* result = nullptr;
    if (!object)
        return SWIG_Py_Void();
    if (ORVEL_WRAP_AS(ExplicitDivergenceBehaviour) || ORVEL_WRAP_AS(IrrelevantBehaviour)
        || ORVEL_WRAP_AS(LoopBehaviour) || ORVEL_WRAP_AS(MinAcceptanceBehaviour)
        || ORVEL_WRAP_AS(SegmentedBehaviour) || ORVEL_WRAP_AS(TraceBehaviour))
        return result;
    PyErr_SetString(PyExc_RuntimeError, "Could not convert behaviour.");
    return nullptr;
}

PyObject* python_counterexample_object(const std::shared_ptr<Assertions::Counterexample>& object)
{
    PyObject* result = nullptr;
    if (!object)
        return SWIG_Py_Void();
    if (ORVEL_WRAP_AS(DeadlockCounterexample) || ORVEL_WRAP_AS(DivergenceCounterexample)
        || ORVEL_WRAP_AS(TraceCounterexample) || ORVEL_WRAP_AS(MinAcceptanceCounterexample)
        || ORVEL_WRAP_AS(DeterminismCounterexample) || ORVEL_WRAP_AS(RefinementDivergenceCounterexample))
        return result;
    PyErr_SetString(PyExc_RuntimeError, "Could not convert counterexample.");
    return nullptr;
}

PyObject* python_progress_object(const std::shared_ptr<Assertions::Progress>& object)
{
    PyObject* result = nullptr;
    if (!object)
        return SWIG_Py_Void();
    if (ORVEL_WRAP_AS(BFSRefinementProgress))
        return result;
    PyErr_SetString(PyExc_RuntimeError, "Could not convert progress.");
    return nullptr;
}

#undef ORVEL_WRAP_AS

// A new list of the objects, each as its most-derived class.
template <typename T>
PyObject* python_object_list(const std::vector<std::shared_ptr<T>>& objects,
                             PyObject* (*wrap)(const std::shared_ptr<T>&))
{
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(objects.size()));
    if (!list)
        return nullptr;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        PyObject* item = wrap(objects[i]);
        if (!item) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
    }
    return list;
}

// The nodes that Machine::afters finds: a read-only sequence that behaviours
// take as their node path.
struct NodeSequence {
    std::vector<std::shared_ptr<LTS::Node>> nodes;
};

} // namespace Orvel
%}

// ---------------------------------------------------------------------------
// Most-derived objects.
%define ORVEL_MOST_DERIVED(TYPE, WRAP)
%typemap(out) std::shared_ptr<TYPE> {
    $result = WRAP($1);
    if (!$result)
        SWIG_fail;
}
%typemap(out) const std::shared_ptr<TYPE>& {
    $result = WRAP(*$1);
    if (!$result)
        SWIG_fail;
}
%typemap(out) std::vector<std::shared_ptr<TYPE>> {
    $result = Orvel::python_object_list<TYPE>($1, WRAP);
    if (!$result)
        SWIG_fail;
}
%typemap(out) const std::vector<std::shared_ptr<TYPE>>& {
    $result = Orvel::python_object_list<TYPE>(*$1, WRAP);
    if (!$result)
        SWIG_fail;
}
%enddef
ORVEL_MOST_DERIVED(Orvel::Assertions::Assertion, Orvel::python_assertion_object)
ORVEL_MOST_DERIVED(Orvel::Assertions::Behaviour, Orvel::python_behaviour_object)
ORVEL_MOST_DERIVED(Orvel::Assertions::Counterexample, Orvel::python_counterexample_object)
ORVEL_MOST_DERIVED(Orvel::Assertions::Progress, Orvel::python_progress_object)

// ---------------------------------------------------------------------------
// Node sequences.
%exception Orvel::NodeSequence::__getitem__ {
    try {
        $action
    } catch (const std::out_of_range& error) {
        PyErr_SetString(PyExc_IndexError, error.what());
        SWIG_fail;
    } catch (...) {
        Orvel::SetPythonException();
        SWIG_fail;
    }
}
%nodefaultctor Orvel::NodeSequence;
namespace Orvel {
struct NodeSequence {};
}
%extend Orvel::NodeSequence {
    std::size_t __len__() const { return $self->nodes.size(); }
    std::shared_ptr<Orvel::LTS::Node> __getitem__(std::ptrdiff_t index) const
    {
        auto size = static_cast<std::ptrdiff_t>($self->nodes.size());
        if (index < 0)
            index += size;
        if (index < 0 || index >= size)
            throw std::out_of_range("index out of range");
        return $self->nodes[static_cast<std::size_t>(index)];
    }
}
%typemap(out) std::vector<std::shared_ptr<Orvel::LTS::Node>> {
    $result = SWIG_NewPointerObj(new Orvel::NodeSequence{$1}, $descriptor(Orvel::NodeSequence*), SWIG_POINTER_OWN);
}
// A behaviour's node path comes back as a new list of nodes.
%typemap(out) const std::vector<std::shared_ptr<Orvel::LTS::Node>>& {
    $result = PyList_New(static_cast<Py_ssize_t>($1->size()));
    if (!$result)
        SWIG_fail;
    for (std::size_t i = 0; i < $1->size(); ++i) {
        const std::shared_ptr<Orvel::LTS::Node>& node = (*$1)[i];
        PyObject* item = node ? SWIG_NewPointerObj(new std::shared_ptr<Orvel::LTS::Node>(node),
                                                   $descriptor(std::shared_ptr<Orvel::LTS::Node>*), SWIG_POINTER_OWN)
                              : SWIG_Py_Void();
        PyList_SET_ITEM($result, static_cast<Py_ssize_t>(i), item);
    }
}
%typemap(in) const std::vector<std::shared_ptr<Orvel::LTS::Node>>& (void* pointer = 0, int result = 0) {
    result = SWIG_ConvertPtr($input, &pointer, $descriptor(Orvel::NodeSequence*), 0);
    if (!SWIG_IsOK(result)) {
        %argument_fail(result, "$type", $symname, $argnum);
    }
    if (!pointer) {
        %argument_nullref("$type", $symname, $argnum);
    }
    $1 = &reinterpret_cast<Orvel::NodeSequence*>(pointer)->nodes;
}
%pythoncode %{
def _node_sequence_iter(self):
    for i in range(len(self)):
        yield self[i]
NodeSequence.__iter__ = _node_sequence_iter
%}

// ---------------------------------------------------------------------------
// A semantic model is one of the eight models' numbers.
%typemap(in, fragment=SWIG_AsVal_frag(int)) Orvel::LTS::SemanticModel (int value, int result) {
    result = SWIG_AsVal_int($input, &value);
    if (!SWIG_IsOK(result)) {
        %argument_fail(result, "$type", $symname, $argnum);
    }
    if (value < 0 || value > 7) {
        %argument_fail(SWIG_OverflowError, "$type", $symname, $argnum);
    }
    $1 = static_cast<Orvel::LTS::SemanticModel>(value);
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_INTEGER, fragment=SWIG_AsVal_frag(int)) Orvel::LTS::SemanticModel {
    $1 = SWIG_IsOK(SWIG_AsVal_int($input, 0));
}
%typemap(out) Orvel::LTS::SemanticModel {
    $result = PyLong_FromLong(static_cast<long>($1));
}

// The sessions and machines of assertions made in Python, and the event given
// to compile_event, are real objects.
%define ORVEL_REQUIRED_SHARED(TYPE, NAME)
%typemap(check, noblock=1) const std::shared_ptr<TYPE>& NAME {
    if (!$1 || !*$1) {
        %argument_nullref("$type", $symname, $argnum);
    }
}
%enddef
ORVEL_REQUIRED_SHARED(Orvel::Session, session)
ORVEL_REQUIRED_SHARED(Orvel::LTS::Machine, specification)
ORVEL_REQUIRED_SHARED(Orvel::LTS::Machine, implementation)
ORVEL_REQUIRED_SHARED(Orvel::Evaluator::Event, event)
%typemap(check, noblock=1) const std::shared_ptr<Orvel::LTS::Machine>& machine {
    if (strstr("$symname", "Assertion") && (!$1 || !*$1)) {
        %argument_nullref("$type", $symname, $argnum);
    }
}

// ---------------------------------------------------------------------------
// Comparison, hashing and texts.
%ignore Orvel::Evaluator::Event::operator==;
%ignore Orvel::Evaluator::Event::operator!=;
%ignore Orvel::Evaluator::ProcessName::operator==;
%ignore Orvel::Evaluator::ProcessName::operator!=;
%ignore Orvel::LTS::Node::operator==;
%ignore Orvel::LTS::Node::operator!=;
%define ORVEL_VALUE_CLASS(CLASS)
// Comparisons raise their errors (another session's event, another class).
%feature("python:maybecall", "0") CLASS::__eq__;
%feature("python:maybecall", "0") CLASS::__ne__;
%extend CLASS {
    bool __eq__(const std::shared_ptr<CLASS>& other) const { return other && (other.get() == $self || *$self == *other); }
    bool __ne__(const std::shared_ptr<CLASS>& other) const { return !other || (other.get() != $self && *$self != *other); }
    std::uint64_t __hash__() const { return $self->hash_code(); }
}
%enddef
ORVEL_VALUE_CLASS(Orvel::Evaluator::Event)
ORVEL_VALUE_CLASS(Orvel::Evaluator::ProcessName)
ORVEL_VALUE_CLASS(Orvel::LTS::Node)
%define ORVEL_TEXT(CLASS, TEXT)
%extend CLASS {
    std::string __str__() const { return TEXT; }
    std::string __repr__() const { return TEXT; }
}
%enddef
ORVEL_TEXT(Orvel::Evaluator::Event, $self->to_string())
ORVEL_TEXT(Orvel::Evaluator::ProcessName, $self->to_string())
ORVEL_TEXT(Orvel::Assertions::Assertion, $self->to_string())
ORVEL_TEXT(Orvel::Option, "Option: " + $self->name())

// Module-level comparison of two nodes, events or process names (or None).
%native(__eq__) PyObject* orvel_module_eq(PyObject*, PyObject*);
%native(__ne__) PyObject* orvel_module_ne(PyObject*, PyObject*);
%{
namespace Orvel {
namespace {
template <typename T>
int shared_argument(PyObject* object, const char* holder_type, std::shared_ptr<T>& value)
{
    if (object == Py_None) {
        value.reset();
        return 1;
    }
    void* pointer = nullptr;
    int newmem = 0;
    if (!SWIG_IsOK(SWIG_ConvertPtrAndOwn(object, &pointer, SWIG_TypeQuery(holder_type), 0, &newmem)))
        return 0;
    auto* holder = static_cast<std::shared_ptr<T>*>(pointer);
    value = holder ? *holder : std::shared_ptr<T>();
    if (newmem & SWIG_CAST_NEW_MEMORY)
        delete holder;
    return 1;
}

template <typename T>
PyObject* compare(PyObject* a, PyObject* b, const char* holder_type, bool equal, bool& fits)
{
    std::shared_ptr<T> first, second;
    fits = shared_argument(a, holder_type, first) && shared_argument(b, holder_type, second);
    if (!fits)
        return nullptr;
    bool result;
    try {
        PythonCall call;
        if (first == second)
            result = equal;
        else if (!first || !second)
            result = !equal;
        else
            result = equal ? *first == *second : *first != *second;
    } catch (...) {
        SetPythonException();
        return nullptr;
    }
    return PyBool_FromLong(result);
}

PyObject* module_compare(PyObject* args, bool equal)
{
    PyObject* a;
    PyObject* b;
    if (!PyTuple_Check(args) || PyTuple_GET_SIZE(args) != 2)
        Py_RETURN_NOTIMPLEMENTED;
    a = PyTuple_GET_ITEM(args, 0);
    b = PyTuple_GET_ITEM(args, 1);
    bool fits = false;
    PyObject* result = compare<LTS::Node>(a, b, "std::shared_ptr< Orvel::LTS::Node > *", equal, fits);
    if (!fits)
        result = compare<Evaluator::Event>(a, b, "std::shared_ptr< Orvel::Evaluator::Event > *", equal, fits);
    if (!fits)
        result = compare<Evaluator::ProcessName>(a, b, "std::shared_ptr< Orvel::Evaluator::ProcessName > *", equal,
                                                 fits);
    if (!fits)
        Py_RETURN_NOTIMPLEMENTED;
    return result;
}
} // namespace
} // namespace Orvel

PyObject* orvel_module_eq(PyObject*, PyObject* args) { return Orvel::module_compare(args, true); }
PyObject* orvel_module_ne(PyObject*, PyObject* args) { return Orvel::module_compare(args, false); }
%}

// ---------------------------------------------------------------------------
// Progress reporters implemented in Python. An up-call takes the interpreter
// lock on whichever thread it comes. A method that fails leaves no Python
// exception pending: on the thread of a Python caller, task_started,
// task_message_output and task_status_updated end the caller's operation with
// a RuntimeError caused by the method's exception; task_finished (which the
// engine calls as its tasks end, also while it unwinds) and every method on an
// engine thread, which has no caller to tell, report it to sys.unraisablehook
// and go on.
%feature("director:except") {
    if ($error != NULL) {
        std::string method = PyUnicode_AsUTF8(swig_method_name);
        if (Orvel::python_calls > 0 && method != "task_finished")
            throw Orvel::PythonMethodFailure("SWIG director method error. Error detected when calling "
                                             "'ProgressReporter." + method + "'");
        PyErr_WriteUnraisable(swig_get_self());
    }
}

// Up-calls come from the task monitor, which a reporter leaves before it goes
// (the action of its destructor, orvel.i). A reporter object that Python is
// destroying waits there with the interpreter lock released, for an up-call
// that may already wait for the lock: that up-call finds the object's count at
// 0 and does nothing. The proxy's __del__ destroys the reporter while the
// object is still whole, so that this is only the fall-back of a subclass
// whose own __del__ does not call it.
// The reporter leaves the task monitor before its address is cleared: an
// up-call under way may still call the base class's operations through it.
%typemap(check, noblock=1) Orvel::ProgressReporter *self {
    if (strncmp("$symname", "delete_", 7) == 0 && $1) {
        SWIG_PYTHON_THREAD_BEGIN_ALLOW;
        $1->withdraw();
        SWIG_PYTHON_THREAD_END_ALLOW;
    }
    ORVEL_SELF_CHECK
}
%typemap(directorin) Orvel::TaskId id %{
    if (Py_REFCNT(swig_get_self()) == 0)
        return;
    $input = PyLong_FromLongLong($1);
%}
%extend Orvel::ProgressReporter {
%pythoncode %{
def __del__(self):
    this = self.__dict__.get("this")
    if this is not None and this.own():
        self.__swig_destroy__(self)
%}
}

// SWIG keeps the interpreter lock in operations that Python may override; the
// reporters' operations release it all the same, since they wait for the task
// monitor, whose forwarding thread may be waiting for the lock in an up-call.
%define ORVEL_REPORTER_OPERATION(METHOD)
%exception METHOD {
    try {
        Orvel::PythonCall python_call;
        SWIG_PYTHON_THREAD_BEGIN_ALLOW;
        $action
        SWIG_PYTHON_THREAD_END_ALLOW;
    } catch (...) {
        Orvel::SetPythonException();
        SWIG_fail;
    }
}
%enddef
ORVEL_REPORTER_OPERATION(Orvel::ProgressReporter::activate)
ORVEL_REPORTER_OPERATION(Orvel::ProgressReporter::deactivate)
ORVEL_REPORTER_OPERATION(Orvel::ProgressReporter::task_started)
ORVEL_REPORTER_OPERATION(Orvel::ProgressReporter::task_finished)
ORVEL_REPORTER_OPERATION(Orvel::ProgressReporter::task_message_output)
ORVEL_REPORTER_OPERATION(Orvel::ProgressReporter::task_status_updated)
// The overrides of the file and stream reporters release it once, likewise.
%define ORVEL_REPORTER_OVERRIDE(METHOD)
%nothreadallow METHOD;
ORVEL_REPORTER_OPERATION(METHOD)
%enddef
ORVEL_REPORTER_OVERRIDE(Orvel::FileProgressReporter::deactivate)
ORVEL_REPORTER_OVERRIDE(Orvel::FileProgressReporter::task_message_output)
ORVEL_REPORTER_OVERRIDE(Orvel::FileProgressReporter::task_status_updated)
ORVEL_REPORTER_OVERRIDE(Orvel::StreamProgressReporter::deactivate)
ORVEL_REPORTER_OVERRIDE(Orvel::StreamProgressReporter::task_message_output)
ORVEL_REPORTER_OVERRIDE(Orvel::StreamProgressReporter::task_status_updated)
