// Translation of the exceptions that leave liborvel into pending Python
// exceptions. Its own file, so that the test module that throws each kind of
// failure translates them with this very code.
%{
#include <memory>
#include <stdexcept>
#include <string>

namespace Orvel {

// Whether the current thread runs a call of this module: an up-call on such a
// thread reaches a Python caller that waits for it.
inline thread_local int python_calls = 0;
struct PythonCall {
    PythonCall() { ++python_calls; }
    ~PythonCall() { --python_calls; }
    PythonCall(const PythonCall&) = delete;
    PythonCall& operator=(const PythonCall&) = delete;
};

// Thrown where a Python call failed and its exception is pending already.
struct PythonErrorSet {};

// The exception of a reporter method that failed on the thread of a Python
// caller, carried out of the up-call to the caller's module function, which
// raises it as the cause of its RuntimeError (SetPythonException). Made and
// raised with the interpreter lock held; released under it wherever it ends.
class PythonMethodFailure : public std::runtime_error {
public:
    // Takes the pending Python exception.
    explicit PythonMethodFailure(const std::string& text) : std::runtime_error(text)
    {
        PyObject* type = nullptr;
        PyObject* value = nullptr;
        PyObject* traceback = nullptr;
        PyErr_Fetch(&type, &value, &traceback);
        PyErr_NormalizeException(&type, &value, &traceback);
        if (value != nullptr && traceback != nullptr)
            PyException_SetTraceback(value, traceback);
        Py_XDECREF(type);
        Py_XDECREF(traceback);
        exception_.reset(value, [](PyObject* object) {
            PyGILState_STATE state = PyGILState_Ensure();
            Py_XDECREF(object);
            PyGILState_Release(state);
        });
    }

    // Raises RuntimeError with the text, caused by the method's exception.
    void raise() const
    {
        PyErr_SetString(PyExc_RuntimeError, what());
        if (!exception_)
            return;
        PyObject* type = nullptr;
        PyObject* value = nullptr;
        PyObject* traceback = nullptr;
        PyErr_Fetch(&type, &value, &traceback);
        PyErr_NormalizeException(&type, &value, &traceback);
        Py_INCREF(exception_.get());
        PyException_SetCause(value, exception_.get());
        Py_INCREF(exception_.get());
        PyException_SetContext(value, exception_.get());
        PyErr_Restore(type, value, traceback);
    }

private:
    std::shared_ptr<PyObject> exception_;
};

namespace {

// Raises a copy of the error as an instance of its registered proxy class
// (RuntimeError carrying the bare pointer object where none is registered).
template <typename E>
void raise_python_error(const E& error, const char* type_name)
{
    swig_type_info* type = SWIG_TypeQuery(type_name);
    PyObject* value = SWIG_NewPointerObj(new E(error), type, SWIG_POINTER_OWN);
    auto* data = type ? static_cast<SwigPyClientData*>(type->clientdata) : nullptr;
    PyObject* klass = data && data->klass ? data->klass : PyExc_RuntimeError;
    PyErr_SetObject(klass, value);
    Py_XDECREF(value);
}

} // namespace

// Called while an exception is handled: makes it the pending Python exception,
// replacing any that is pending. Takes the interpreter lock for that.
void SetPythonException()
{
    PyGILState_STATE state = PyGILState_Ensure();
    try {
        throw;
    } catch (const PythonErrorSet&) {
    } catch (const PythonMethodFailure& failure) {
        failure.raise();
    } catch (const CancelledError& error) {
        raise_python_error(error, "Orvel::CancelledError *");
    } catch (const DisallowedOptionValueError& error) {
        raise_python_error(error, "Orvel::DisallowedOptionValueError *");
    } catch (const FileLoadError& error) {
        raise_python_error(error, "Orvel::FileLoadError *");
    } catch (const InputFileError& error) {
        raise_python_error(error, "Orvel::InputFileError *");
    } catch (const UnknownOptionError& error) {
        raise_python_error(error, "Orvel::UnknownOptionError *");
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unknown error in liborvel");
    }
    PyGILState_Release(state);
}

} // namespace Orvel
%}

%exception {
    try {
        Orvel::PythonCall python_call;
        $action
    } catch (...) {
        Orvel::SetPythonException();
        SWIG_fail;
    }
}
