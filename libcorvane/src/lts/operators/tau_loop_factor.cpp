/*
 * Collapses each tau cycle of a tabular machine into one output state, in two passes. The first,
 * find_sccs, walks the tau graph depth first, numbers the components as they complete and records
 * the labels the model needs for each. The second, construct_machine, runs only if the first was
 * not cancelled, and rewrites the transitions in component numbers. Both share
 * component_of_state_, which outlives the run so that create_enumerated_node_map can read it
 * afterwards.
 */
#include "lts/operators/tau_loop_factor.h"

#include <algorithm>

#include <boost/format.hpp>

#include "lts/events.h"
#include "lts/inter_machine_enumerated_node_relation.h"
#include "lts/operators/labelled_result.h"
#include "lts/semantic_model.h"
#include "runtime/cancellation.h"
#include "runtime/fatal_error.h"
#include "runtime/task.h"

namespace Corvane {

namespace {

constexpr unsigned int tau_loop_status_interval = 1000;

} // namespace

TauLoopFactor::~TauLoopFactor() = default;

bool TauLoopFactor::cancelled() const
{
    return canceller_ != nullptr && canceller_->cancelled();
}

boost::intrusive_ptr<Machine> TauLoopFactor::execute_on_enumerated(TabularEnumeratedMachine* machine, bool,
                                                                   Canceller* canceller)
{
    input_ = machine;
    canceller_ = canceller;
    Machine::Properties const properties = model().properties();
    divergences_needed_ = (properties & Machine::divergences_property) != 0;
    acceptances_needed_ = divergences_needed_ || (properties & Machine::min_acceptances_property) != 0;
    Machine::Properties accessor_properties = Machine::transitions_property;
    if (divergences_needed_)
        accessor_properties = 7;
    else if (acceptances_needed_)
        accessor_properties = 3;
    accessor_ = machine->new_enumerated_accessor(accessor_properties);

    LabelledResult labelled(acceptances_needed_, divergences_needed_);
    output_ = labelled.machine;
    output_acceptances_ = labelled.with_acceptances;
    output_divergences_ = labelled.with_divergences;

    find_sccs();
    boost::intrusive_ptr<Machine> result;
    // After a cancelled search some states may still have INVALID_STATE as their component, which
    // construct_machine would use as a node number; the result then stays null.
    if (!cancelled()) {
        construct_machine();
        result = output_;
    }
    // Only component_of_state_ is kept. A cancelled search can leave states on the component
    // stack, and find_sccs does not empty it, so it is cleared here.
    output_.reset();
    output_acceptances_ = nullptr;
    output_divergences_ = nullptr;
    accessor_.reset();
    index_ = {};
    lowlink_ = {};
    on_stack_ = {};
    divergent_ = {};
    component_stack_.clear();
    return result;
}

void TauLoopFactor::find_sccs()
{
    unsigned int const states = input_->state_count();
    visit_counter_ = 0;
    component_counter_ = 0;
    index_.assign(states, INVALID_STATE);
    lowlink_.assign(states, INVALID_STATE);
    component_of_state_.assign(states, INVALID_STATE);
    on_stack_.assign(states, false);
    divergent_.assign(states, false);
    for (unsigned int state = 0; state < states; ++state) {
        if (index_[state] == INVALID_STATE)
            visit_node(state);
        if (cancelled())
            return;
    }
}

// Expects an unvisited root. With 0 -tau-> 1 and 1 -tau-> 0, the states get indices 0 and 1; the
// edge back to 0 lowers lowlink_[1] to 0, so 1 closes no component. Once 0 has no more tau
// transitions its lowlink still equals its index, and both are popped as one component.
void TauLoopFactor::visit_node(unsigned int root)
{
    auto const& offsets = input_->state_offsets();
    auto const& transitions = input_->transitions();
    WorkStack work;
    if (!push_onto_stack(root, work))
        return;
    while (!work.empty()) {
        // Copied, not referenced: push_onto_stack may reallocate the work stack, and pop_back
        // removes this entry.
        auto const [v, i] = work.back();
        unsigned int const w = transitions[i].target;
        // When w is new and has tau transitions, this entry stays below w's and is looked at again
        // once w is done, to take over its lowlink or divergence.
        if (index_[w] == INVALID_STATE && push_onto_stack(w, work)) {
            if (cancelled())
                return;
            continue;
        }
        // w has been visited: either before, or just now as a finished component.
        work.pop_back();
        // A w off the stack lies in a finished component, so it cannot lower the lowlink; only its
        // divergence passes back.
        if (on_stack_[w])
            lowlink_[v] = std::min(lowlink_[v], lowlink_[w]);
        else if (divergent_[w] && !divergent_[v])
            mark_stack_divergent();
        if (i + 1 < offsets[v + 1] && transitions[i + 1].event == TAU) {
            work.emplace_back(v, i + 1);
        } else if (lowlink_[v] == index_[v]) {
            // Another state above v on the stack means the component has several states, and so a
            // tau cycle. This has to be read before the popping starts.
            bool const divergent = component_stack_.back() != v || divergent_on_its_own(v);
            start_scc(divergent);
            while (!component_stack_.empty()) {
                bool const last = component_stack_.back() == v;
                pop_to_scc();
                if (last)
                    break;
            }
            finalise_scc();
        }
        if (cancelled())
            return;
    }
}

bool TauLoopFactor::push_onto_stack(unsigned int state, WorkStack& work)
{
    index_[state] = lowlink_[state] = visit_counter_++;
    component_stack_.push_back(state);
    on_stack_[state] = true;
    auto const [first, end] = input_->transitions_range(state, TAU);
    if (first != end && input_->transitions()[first].event == TAU) {
        work.emplace_back(state, first);
        return true;
    }
    // A state without tau transitions completes at once, before the state that led to it. With 0
    // -tau-> 1 and 1 explicitly divergent, 1 becomes component 0, and start_scc marks 0 as well
    // while both are still on the stack.
    start_scc(divergent_on_its_own(state));
    pop_to_scc();
    finalise_scc();
    return false;
}

bool TauLoopFactor::divergent_on_its_own(unsigned int state) const
{
    if (divergent_[state] || input_->enumerated_is_explicitly_divergent(state))
        return true;
    auto const& transitions = input_->transitions();
    for (auto [i, end] = input_->transitions_range(state, TAU); i < end && transitions[i].event == TAU; ++i)
        if (transitions[i].target == state)
            return true;
    return false;
}

void TauLoopFactor::mark_stack_divergent()
{
    for (auto place = component_stack_.rbegin(); place != component_stack_.rend() && !divergent_[*place]; ++place)
        divergent_[*place] = true;
}

void TauLoopFactor::start_scc(bool divergent)
{
    if (acceptances_needed_)
        component_acceptances_ = std::make_unique<std::vector<boost::shared_ptr<BitSet>>>();
    component_divergent_ = divergent;
    if (divergent)
        mark_stack_divergent();
}

void TauLoopFactor::pop_to_scc()
{
    unsigned int const state = component_stack_.back();
    component_stack_.pop_back();
    on_stack_[state] = false;
    component_of_state_[state] = component_counter_;
    // A component that is not divergent has exactly one state, so the acceptances gathered here
    // come from that state alone.
    if (acceptances_needed_ && !component_divergent_) {
        accessor_->setup_for_enumerated_node(state);
        for (accessor_->reset_min_acceptance(); accessor_->has_current_min_acceptance();
             accessor_->advance_min_acceptance())
            component_acceptances_->push_back(accessor_->current_min_acceptance_copy());
    }
}

void TauLoopFactor::finalise_scc()
{
    if (divergences_needed_ && component_divergent_)
        output_divergences_->mark_as_divergent(component_counter_);
    if (acceptances_needed_) {
        minimise_acceptance_set(*component_acceptances_);
        output_acceptances_->add_min_acceptances(component_counter_, component_acceptances_);
    }
    ++component_counter_;
    if (component_counter_ % tau_loop_status_interval == 0)
        task()->set_status_line(boost::format("Constructed %i states") % component_counter_);
}

void TauLoopFactor::construct_machine()
{
    task()->set_status_line(boost::format("Reduced %i states to %i states") % input_->state_count() %
                            component_counter_);
    // Component numbers serve as node numbers below, so one node per component is taken before any
    // transition is added.
    for (unsigned int c = 0; c < component_counter_; ++c)
        output_->take_new_node();
    auto const& offsets = input_->state_offsets();
    auto const& transitions = input_->transitions();
    for (unsigned int s = 0; s < input_->state_count(); ++s) {
        unsigned int const from = component_of_state_[s];
        for (unsigned int i = offsets[s]; i < offsets[s + 1]; ++i) {
            unsigned int const to = component_of_state_[transitions[i].target];
            // Only tau inside a component is dropped. A visible event between two states of one
            // component stays, as a self-loop on the output state.
            if (transitions[i].event != TAU || from != to)
                output_->add_transition(from, transitions[i].event, to);
        }
    }
    // A machine without states has no root to translate.
    if (input_->state_count() > 0)
        output_->set_enumerated_root(component_of_state_[input_->enumerated_root_node()]);
    output_->finalise();
}

std::unique_ptr<InterMachineNodeRelation> TauLoopFactor::create_enumerated_node_map(
    boost::intrusive_ptr<Machine> const&)
{
    auto relation = std::make_unique<InterMachineEnumeratedNodeRelation>();
    for (unsigned int s = 0; s < component_of_state_.size(); ++s)
        relation->insert(component_of_state_[s], s);
    return relation;
}

} // namespace Corvane
