// A module for the tests alone: each call throws one kind of failure through
// the binding's translation, as a call into liborvel would. It shares the
// type table of _orvel, whose error classes it raises.
%module orvel_throwing

%{
#include <stdexcept>
#include "orvel/error.h"
%}

%include "python/error_translation.i"

%inline %{
void throw_failure(int kind)
{
    switch (kind) {
    case 1: throw Orvel::CancelledError();
    case 2: throw Orvel::DisallowedOptionValueError("n", "v");
    case 3: throw Orvel::FileLoadError("f.csp", "no such file");
    case 4: throw Orvel::InputFileError("bad input");
    case 5: throw Orvel::UnknownOptionError("nope");
    case 6: throw std::length_error("too long");
    case 7: throw Orvel::PreconditionError("f()", "not yet");
    default: throw kind;
    }
}
%}
