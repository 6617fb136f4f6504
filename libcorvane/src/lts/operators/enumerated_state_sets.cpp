/*
 * Answers questions about a set of states of an enumerated machine, given as state numbers: its
 * tau closure, its successors by an event, and its joint initials, minimal acceptances and
 * divergence. Each function walks the set and points the caller's one accessor at a state before
 * reading from it, so a call loses whatever position the accessor had. The state sets returned are
 * sorted and free of repeats, so equal sets are equal vectors.
 */
#include "lts/operators/enumerated_state_sets.h"

#include <algorithm>
#include <unordered_set>

#include "lts/enumerated_machine.h"
#include "lts/events.h"
#include "lts/int_node.h"
#include "lts/semantic_model.h"

namespace Corvane {

namespace {

void sort_without_repeats(std::vector<unsigned int>& states)
{
    std::sort(states.begin(), states.end());
    states.erase(std::unique(states.begin(), states.end()), states.end());
}

// The cast is unchecked: the node must be an IntNode, as the accessor's successors are taken to
// be.
unsigned int state_of(Node const& node)
{
    return static_cast<IntNode const&>(node).state();
}

} // namespace

std::unique_ptr<std::vector<unsigned int>> enumerated_tau_closure_of_set(std::vector<unsigned int> const& states,
                                                                         EnumeratedMachineAccessor& accessor)
{
    auto closure = std::make_unique<std::vector<unsigned int>>(states);
    // Holds the states already in the closure, so that each new one is stacked once and tau cycles
    // end. From {1, 3} with taus 1 to 2 and 2 to 3, only 2 is added, giving {1, 2, 3}.
    std::unordered_set<unsigned int> visited(states.begin(), states.end());
    std::vector<unsigned int> stack(states);
    while (!stack.empty()) {
        unsigned int const state = stack.back();
        stack.pop_back();
        accessor.setup_for_enumerated_node(state);
        accessor.setup_for_event(TAU);
        for (; accessor.has_current_after(); accessor.advance_after()) {
            unsigned int const target = state_of(accessor.current_after());
            if (visited.insert(target).second) {
                closure->push_back(target);
                stack.push_back(target);
            }
        }
    }
    sort_without_repeats(*closure);
    return closure;
}

// Follows exactly one transition of the event from each state; taus before or after it are left to
// the caller, who can close the sets with the function above.
std::unique_ptr<std::vector<unsigned int>> enumerated_afters_of_set(std::vector<unsigned int> const& states,
                                                                    unsigned int event,
                                                                    EnumeratedMachineAccessor& accessor)
{
    auto afters = std::make_unique<std::vector<unsigned int>>();
    for (unsigned int state : states) {
        accessor.setup_for_enumerated_node(state);
        accessor.setup_for_event(event);
        for (; accessor.has_current_after(); accessor.advance_after())
            afters->push_back(state_of(accessor.current_after()));
    }
    sort_without_repeats(*afters);
    return afters;
}

BitSet enumerated_initials_of_set(std::vector<unsigned int> const& states, EnumeratedMachineAccessor& accessor)
{
    BitSet initials;
    for (unsigned int state : states) {
        accessor.setup_for_enumerated_node(state);
        initials.setunion(accessor.initials());
    }
    return initials;
}

std::unique_ptr<std::vector<boost::shared_ptr<BitSet>>> enumerated_min_acceptances(
    std::vector<unsigned int> const& states, EnumeratedMachineAccessor& accessor)
{
    auto acceptances = std::make_unique<std::vector<boost::shared_ptr<BitSet>>>();
    for (unsigned int state : states) {
        accessor.setup_for_enumerated_node(state);
        for (accessor.reset_min_acceptance(); accessor.has_current_min_acceptance(); accessor.advance_min_acceptance())
            acceptances->push_back(accessor.current_min_acceptance_copy());
    }
    // An acceptance minimal for its own state need not be so for the set: {a, b} from one state
    // contains {a} from another.
    minimise_acceptance_set(*acceptances);
    return acceptances;
}

// One divergent state is enough, and ends the search; an empty set does not diverge.
bool enumerated_is_divergent(std::vector<unsigned int> const& states, EnumeratedMachineAccessor& accessor)
{
    for (unsigned int state : states) {
        accessor.setup_for_enumerated_node(state);
        if (accessor.is_divergent(nullptr))
            return true;
    }
    return false;
}

} // namespace Corvane
