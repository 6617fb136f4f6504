/*
 * Produces the two internal steps of chaos: one to STOP, the other to a choice over the event set
 * whose branches all lead back to the same chaos object.
 */
#include "csp/chaos_process.h"

#include "csp/conventions.h"
#include "csp/external_choice_process.h"
#include "csp/prefix_process.h"
#include "lts/events.h"
#include "runtime/fatal_error.h"

namespace Corvane::ProcessCompiler::CSP {

bool ChaosProcess::visit_transitions(NamedProcessSource const&, TransitionVisitor const& visitor) const
{
    ProcessPtr const self(const_cast<ChaosProcess*>(this));
    if (!visitor(TAU, STOP))
        return false;
    FixedArray<ProcessPtr> prefixes(events().size());
    unsigned long k = 0;
    for (unsigned int event : events())
        prefixes[k++] = new PrefixProcess(event, self);
    // An empty set gives a choice of no arguments, which has no transitions.
    return visitor(TAU, new ExternalChoiceProcess(prefixes));
}

bool ChaosProcess::is_commutative() const
{
    panic("Unary operator cannot be commutative");
}

} // namespace Corvane::ProcessCompiler::CSP
