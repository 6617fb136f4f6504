/*
 * Offers each event of its set with itself as the successor, so exploring it creates no new
 * states.
 */
#include "csp/run_process.h"

namespace Corvane::ProcessCompiler::CSP {

bool RunProcess::visit_transitions(NamedProcessSource const&, TransitionVisitor const& visitor) const
{
    // Taking a counted reference to this object requires that intrusive pointers already own it;
    // otherwise releasing the last one would delete it.
    ProcessPtr const self(const_cast<RunProcess*>(this));
    for (unsigned int event : events())
        if (!visitor(event, self))
            return false;
    return true;
}

} // namespace Corvane::ProcessCompiler::CSP
