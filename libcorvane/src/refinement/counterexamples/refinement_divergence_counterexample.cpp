/*
 * Builds the two behaviours of a refinement failure by divergence. The explorer's pair path is
 * lengthened by the implementation's divergence path and then split, so both sides come from one
 * list and match step by step. The implementation side becomes a divergent node or a loop, while
 * the SPEC side is a plain trace with no error event.
 */
#include "refinement/counterexamples/refinement_divergence_counterexample.h"

#include "lts/events.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/explorer.h"

namespace Corvane {

// The SPEC side stays where it was while the implementation diverges.
std::unique_ptr<Counterexample> RefinementDivergenceCounterexample::Reconstructor::reconstruct(
    NodePairPathReconstructor const& reconstructor, MachinePtr const& specification, MachinePtr const& implementation,
    Canceller* canceller) const
{
    std::vector<std::unique_ptr<Node>> divergence = Corvane::clone(divergence_path_);
    auto pairs = path(reconstructor, &divergence, canceller);
    if (pairs == nullptr)
        return nullptr;
    bool const explicit_divergence =
        divergence_path_.empty() || implementation->is_explicitly_divergent(*divergence_path_.back());
    // Each added pair repeats this SPEC node. That lets the trace search accept the added taus,
    // and split then leaves the SPEC node absent at those steps.
    std::unique_ptr<Node> const specification_node = pairs->back()->first->clone();
    unsigned int const loop_start =
        DivergenceCounterexample::Reconstructor::extend_path(*pairs, divergence_path_, [&](Node const& node) {
            return std::make_unique<NodePair>(*specification_node, node);
        });
    // Has to follow the extension; otherwise the nodes and traces would lack the divergence, and
    // loop_start could point past their end.
    Split parts = split(specification, implementation, *pairs);
    std::unique_ptr<Behaviour> implementation_behaviour;
    if (explicit_divergence)
        implementation_behaviour = std::make_unique<DivergenceBehaviour>(implementation, parts.implementation_nodes,
                                                                         parts.implementation_trace);
    else
        implementation_behaviour = std::make_unique<LoopBehaviour>(implementation, parts.implementation_nodes,
                                                                   parts.implementation_trace, loop_start);
    return std::make_unique<RefinementDivergenceCounterexample>(
        std::make_unique<TraceBehaviour>(specification, parts.specification_nodes, parts.specification_trace,
                                         INVALID_EVENT),
        std::move(implementation_behaviour));
}

} // namespace Corvane
