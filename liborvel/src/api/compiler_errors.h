#pragma once

// How failures of the process compiler and the engine reach a program: as the
// interface's errors, never as the hidden types underneath.

#include <memory>

#include "api/progress.h"
#include "errors/compiler_error.h"
#include "orvel/error.h"
#include "runtime/exception.h"
#include "sessions/session.h"

namespace Orvel {

// Runs work (given the engine canceller of `canceller`, null for none) and
// turns a compiler error into Error of class Rejected, its message the error
// printed with `session` without colour marks; a cancellation into
// CancelledError (also when the work returns after the canceller fired); and
// any other engine failure into Error with its message.
template <class Rejected = InputFileError, class Work>
auto compiler_checked(Corvane::ProcessCompiler::Session const* session, Canceller* canceller, Work const& work)
    -> decltype(work(nullptr))
{
    try {
        return cancellable(canceller, work);
    } catch (Corvane::ProcessCompiler::CompilerError const& error) {
        throw Rejected(error.to_string(session, false));
    } catch (Corvane::Exception const& error) {
        throw Error(error.what());
    }
}

} // namespace Orvel
