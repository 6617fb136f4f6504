#pragma once

// The private side of sessions: the compiler session an interface session
// holds at the moment, for the assertions built over its machines.

#include <memory>

#include "orvel/session.h"

namespace Corvane::ProcessCompiler {
class Session;
}

namespace Orvel {

struct SessionAccess {
    // A share of the session's current compiler session (it changes only
    // while a load runs, and a load waits for nothing but itself).
    static std::shared_ptr<Corvane::ProcessCompiler::Session> compiler_session(Session const& session);
};

} // namespace Orvel
