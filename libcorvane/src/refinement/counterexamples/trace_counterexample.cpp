/*
 * Finds the event that breaks trace refinement. The pair path leads to the violating nodes, split
 * gives each side's nodes and trace, and the error event is the smallest visible one that the
 * implementation offers there and the SPEC node does not.
 */
#include "refinement/counterexamples/trace_counterexample.h"

#include "lts/events.h"
#include "refinement/explorer.h"
#include "runtime/fatal_error.h"

namespace Corvane {

std::unique_ptr<Counterexample> TraceCounterexample::Reconstructor::reconstruct(
    NodePairPathReconstructor const& reconstructor, MachinePtr const& specification, MachinePtr const& implementation,
    Canceller* canceller) const
{
    auto pairs = path(reconstructor, nullptr, canceller);
    if (pairs == nullptr)
        return nullptr;
    Split parts = split(specification, implementation, *pairs);
    BitSet implementation_initials = implementation->initials(*parts.implementation_nodes.back());
    // A tau is no violation, and if left in it could be chosen as the error event.
    implementation_initials.remove(TAU);
    // The SPEC path may end in null after taus, hence the last present node. Initials TAU, 4, 7
    // against 4 leave 7.
    implementation_initials.difference(specification->initials(last_present_node(parts.specification_nodes)));
    CORVANE_ASSERT(!implementation_initials.empty());
    unsigned int const error_event = implementation_initials.smallest_member();
    return std::make_unique<TraceCounterexample>(
        std::make_unique<TraceBehaviour>(specification, parts.specification_nodes, parts.specification_trace,
                                         INVALID_EVENT),
        std::make_unique<TraceBehaviour>(implementation, parts.implementation_nodes, parts.implementation_trace,
                                         error_event));
}

} // namespace Corvane
