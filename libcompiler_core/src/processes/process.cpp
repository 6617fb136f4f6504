/*
 * Holds the default for processes without high-level transitions and the rules for combining two
 * operators' recursion and event types.
 */
#include "processes/process.h"

#include "processes/high_level_transitions.h"
#include "runtime/fatal_error.h"

namespace Corvane::ProcessCompiler {

void Process::visit_high_level_transitions(std::vector<BitSet> const&, HighLevelTransitionVisitor const&) const
{
    recursive_high_level_unsupported();
}

// Precedence does not follow the enum's numbers, so min or max would not do. NoRecursion has no
// case: with Guarded it gives Guarded.
RecursionType combine_recursion_types(RecursionType const& a, RecursionType const& b)
{
    if (a == Discarding || b == Discarding)
        return Discarding;
    if (a == Static || b == Static)
        return Static;
    return Guarded;
}

// Any leaves the other set unchanged; Visible with Tau gives NoEvents.
EventType combine_event_types(EventType a, EventType b)
{
    if (a == Any)
        return b;
    if (b == Any)
        return a;
    return a == b ? a : NoEvents;
}

} // namespace Corvane::ProcessCompiler
