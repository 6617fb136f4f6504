/*
 * Recovers the events of a path from its nodes alone, by scanning the transitions of each node for
 * one that reaches the next.
 */
#include "refinement/counterexamples/counterexample.h"

#include "lts/machine_accessor.h"

namespace Corvane {

std::vector<unsigned int> Counterexample::trace_for_node_list(MachinePtr const& machine,
                                                              std::vector<std::unique_ptr<Node>> const& nodes,
                                                              unsigned int excluded_event)
{
    std::vector<unsigned int> trace;
    std::unique_ptr<MachineAccessor> accessor = machine->new_accessor(Machine::transitions_property);
    // A step that is skipped leaves no placeholder, so the result can be shorter than the number
    // of steps and its indices need not match those of the nodes.
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        if (nodes[i - 1] == nullptr)
            continue;
        accessor->setup_for_node(*nodes[i - 1]);
        accessor->setup_for_event(0);
        for (; accessor->has_current_after(); accessor->advance_after()) {
            if (nodes[i] != nullptr && accessor->current_after() == *nodes[i] &&
                (excluded_event == INVALID_EVENT || accessor->current_after_event() != excluded_event)) {
                trace.push_back(accessor->current_after_event());
                break;
            }
        }
    }
    return trace;
}

} // namespace Corvane
