/*
 * Keeps the node an accessor stands on and passes divergence questions about it to a worker over
 * the machine's shared checker.
 */
#include "lts/machine_accessor.h"

#include "refinement/parallel_divergence_checker.h"

namespace Corvane {

MachineAccessor::MachineAccessor(Machine const& machine, Machine::Properties properties) : machine_(machine)
{
    // Asking the machine for its checker creates it on first use, so accessors without the
    // property avoid that cost; their worker stays null.
    if ((properties & Machine::divergences_property) != 0)
        divergence_worker_ = std::make_unique<ParallelDivergenceChecker::Worker>(machine.divergence_checker());
}

MachineAccessor::~MachineAccessor() = default;

void MachineAccessor::setup_for_node(Node const& node)
{
    current_node_ = &node;
}

bool MachineAccessor::is_explicitly_divergent() const
{
    return machine_.is_explicitly_divergent(*current_node_);
}

bool MachineAccessor::is_divergent(Canceller* canceller) const
{
    return divergence_worker_->is_divergent(*current_node_, canceller);
}

std::unique_ptr<std::vector<std::unique_ptr<Node>>> MachineAccessor::divergence_path(Canceller* canceller) const
{
    return divergence_worker_->divergence_path(*current_node_, canceller);
}

std::uint64_t MachineAccessor::divergence_visited_states() const
{
    return divergence_worker_ == nullptr ? 0 : divergence_worker_->states_visited();
}

bool MachineAccessor::has_empty_min_acceptance()
{
    // Acceptances already passed are not looked at, so a cursor that has moved needs
    // reset_min_acceptance() first.
    for (; has_current_min_acceptance(); advance_min_acceptance())
        if (current_min_acceptance().empty())
            return true;
    return false;
}

} // namespace Corvane
