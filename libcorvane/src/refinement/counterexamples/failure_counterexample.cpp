/*
 * Turns a node pair found by a failures check into a counterexample with one behaviour for each
 * side. The path to the pair is rebuilt and split into SPEC and implementation nodes and traces,
 * then an accessor on each machine is set to the last node to find the acceptance that breaks the
 * refinement.
 */
#include "refinement/counterexamples/failure_counterexample.h"

#include "lts/events.h"
#include "lts/machine_accessor.h"
#include "lts/semantic_model.h"
#include "refinement/explorer.h"
#include "runtime/fatal_error.h"

namespace Corvane {

std::unique_ptr<Counterexample> FailureCounterexample::Reconstructor::reconstruct(
    NodePairPathReconstructor const& reconstructor, MachinePtr const& specification, MachinePtr const& implementation,
    Canceller* canceller) const
{
    // A null path is passed on to the caller before any accessor is made.
    auto pairs = path(reconstructor, nullptr, canceller);
    if (pairs == nullptr)
        return nullptr;
    Split parts = split(specification, implementation, *pairs);
    Machine::Properties const properties = Machine::transitions_property | Machine::min_acceptances_property;
    std::unique_ptr<MachineAccessor> spec_accessor = specification->new_accessor(properties);
    std::unique_ptr<MachineAccessor> impl_accessor = implementation->new_accessor(properties);
    // The SPEC side looks for its last present node, whereas the implementation's last node is
    // dereferenced directly and so must exist.
    spec_accessor->setup_for_node(last_present_node(parts.specification_nodes));
    impl_accessor->setup_for_node(*parts.implementation_nodes.back());
    // The comparison has to fail here, and it must run before the acceptance is read: the
    // behaviour below takes whichever one the implementation's accessor stands at afterwards.
    CORVANE_ASSERT(!FailuresModel::compare_min_acceptances(*spec_accessor, *impl_accessor));
    CORVANE_ASSERT(impl_accessor->has_current_min_acceptance());
    auto implementation_behaviour =
        std::make_unique<MinAcceptanceBehaviour>(implementation, parts.implementation_nodes, parts.implementation_trace,
                                                 impl_accessor->current_min_acceptance());
    auto specification_behaviour = std::make_unique<TraceBehaviour>(specification, parts.specification_nodes,
                                                                    parts.specification_trace, INVALID_EVENT);
    return std::make_unique<FailureCounterexample>(std::move(specification_behaviour),
                                                   std::move(implementation_behaviour));
}

} // namespace Corvane
