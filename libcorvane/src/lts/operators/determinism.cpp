/*
 * Builds a deterministic copy of an explicit machine by working through its stable states from a
 * stack. The root and the target of each kept transition first go through chase_taus, so the stack
 * and the image table deal in stable input states. A result state is created when its input state
 * is first met, and gets its transitions and acceptance when that state is popped. Cancellation is
 * tested after each expanded state and gives a null result.
 */
#include "lts/operators/determinism.h"

#include <deque>
#include <vector>

#include <boost/format.hpp>
#include <boost/shared_ptr.hpp>
#include <sparsehash/dense_hash_set>

#include "lts/bit_set.h"
#include "lts/events.h"
#include "lts/int_node.h"
#include "lts/machine_accessor.h"
#include "lts/operators/labelled_result.h"
#include "lts/tabular_enumerated_machine.h"
#include "runtime/cancellation.h"
#include "runtime/task.h"

namespace Corvane {

namespace {

constexpr unsigned int determinism_status_interval = 1000;

} // namespace

Determinism::~Determinism() = default;

unsigned int Determinism::chase_taus(EnumeratedMachineAccessor& accessor, unsigned int state)
{
    google::dense_hash_set<unsigned int> visited;
    // The set reserves its empty key, so no_state must not be passed in as a state to start from.
    visited.set_empty_key(no_state);
    for (;;) {
        // Without this test a tau cycle would be walked forever. With 1 to 2 and 2 to 1 by tau, a
        // chase from 1 inserts 1, then 2, then fails on 1 and gives no_state.
        if (!visited.insert(state).second)
            return no_state;
        accessor.setup_for_enumerated_node(state);
        // Looking at the first transition alone relies on the accessor listing tau before the
        // visible events.
        if (!accessor.has_current_after() || accessor.current_after_event() != TAU)
            return state;
        state = static_cast<IntNode const&>(accessor.current_after()).state();
    }
}

boost::intrusive_ptr<Machine> Determinism::execute_on_enumerated(TabularEnumeratedMachine* machine, bool,
                                                                 Canceller* canceller)
{
    std::unique_ptr<EnumeratedMachineAccessor> expanding =
        machine->new_enumerated_accessor(Machine::transitions_property | Machine::min_acceptances_property);
    // chase_taus moves its accessor from state to state, so sharing one would lose the place among
    // the transitions being expanded.
    std::unique_ptr<EnumeratedMachineAccessor> chasing =
        machine->new_enumerated_accessor(Machine::transitions_property);
    LabelledResult labelled(true, true);
    MutableEnumeratedMachine& result = *labelled.machine;
    EnumeratedMachineWithAcceptances& acceptances = *labelled.with_acceptances;
    std::deque<unsigned int> work;
    // Result state by input state. An entry other than no_state also marks the state as already
    // queued, so it is pushed once.
    std::vector<unsigned int> image(machine->state_count(), no_state);
    unsigned int divergence_state = no_state;
    // Created on first need and never queued, so it gets no transitions.
    auto divergence = [&] {
        if (divergence_state == no_state) {
            divergence_state = result.create_node();
            acceptances.add_min_acceptances(divergence_state, EnumeratedMachineWithAcceptances::AcceptanceList());
        }
        return divergence_state;
    };

    unsigned int const root = chase_taus(*chasing, machine->enumerated_root_node());
    if (root == no_state) {
        result.set_enumerated_root(divergence());
    } else {
        work.push_back(root);
        image[root] = result.create_node();
        result.set_enumerated_root(image[root]);
    }

    boost::shared_ptr<BitSet> const empty(new BitSet());
    unsigned int counter = 1;
    while (!work.empty()) {
        unsigned int const s = work.back();
        work.pop_back();
        unsigned int const n = image[s];
        if (++counter % determinism_status_interval == 0)
            task()->set_status_line(boost::format("Constructed %i states") % counter);
        expanding->setup_for_enumerated_node(s);
        EnumeratedMachineWithAcceptances::AcceptanceList list;
        if (expanding->has_current_min_acceptance()) {
            boost::shared_ptr<BitSet> const kept(new BitSet(expanding->current_min_acceptance()));
            // Skipping repeats needs the transitions on one event to be adjacent, and 0 must not
            // be a visible event's number. With a to 3, a to 5, b to 4 and both events kept, a to
            // 3 and b to 4 remain.
            unsigned int last_event = 0;
            for (; expanding->has_current_after(); expanding->advance_after()) {
                unsigned int const event = expanding->current_after_event();
                if (event == last_event || !kept->member(event))
                    continue;
                last_event = event;
                unsigned int const chased =
                    chase_taus(*chasing, static_cast<IntNode const&>(expanding->current_after()).state());
                unsigned int target;
                if (chased == no_state) {
                    target = divergence();
                } else if (image[chased] == no_state) {
                    work.push_back(chased);
                    target = image[chased] = result.create_node();
                } else {
                    target = image[chased];
                }
                result.add_transition(n, event, target);
            }
            list.push_back(kept);
        } else {
            // One empty set, shared by these states, differs from the empty list given to the
            // divergence state.
            list.push_back(empty);
        }
        acceptances.add_min_acceptances(n, list);
        if (canceller != nullptr && canceller->cancelled())
            return nullptr;
    }
    result.finalise();
    task()->set_status_line(boost::format("Determinisation complete: %s states") % result.state_count());
    return labelled.machine;
}

} // namespace Corvane
