#pragma once

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include <boost/variant.hpp>

#include "lts/tabular_enumerated_machine.h"

namespace Corvane {

// Builds a tabular machine on one thread: number the states with create_node,
// add transitions in any order (duplicates allowed), then finalise once.
class MutableEnumeratedMachine : public TabularEnumeratedMachine {
public:
    // An item of the literal constructor: transitions, divergent states, or a
    // state with its acceptance sets.
    using AcceptanceSets = std::pair<unsigned int, std::vector<std::vector<unsigned int>>>;
    using LiteralItem = boost::variant<std::vector<EnumeratedMachine::Transition>, std::vector<int>, AcceptanceSets>;

    MutableEnumeratedMachine() = default;
    // The transitions, sorted and without duplicates; as many states as the
    // largest source or target needs; root 0. finalise still has to be called.
    MutableEnumeratedMachine(std::initializer_list<EnumeratedMachine::Transition> const& transitions);
    // Applies the items in order; refuses divergent states and acceptance sets.
    MutableEnumeratedMachine(std::initializer_list<LiteralItem> const& items);

    // Moves the transitions into the table and frees the pending list.
    // Transitions whose source is not below the state count are dropped.
    virtual void finalise();

    unsigned int create_node()
    {
        unsigned int state = state_count_;
        take_new_node();
        return state;
    }
    void take_new_node()
    {
        check_explicit_machine_limit(std::uint64_t{state_count_} + 1, "states");
        ++state_count_;
    }
    unsigned int next_new_node() const { return state_count_; }
    void set_enumerated_root(unsigned int state) { root_ = state; }
    void add_transition(unsigned int source, unsigned int event, unsigned int target)
    {
        pending_.push_back(Transition{source, event, target});
    }
    // The (event, target) pairs of one state's transitions, in any order,
    // duplicates allowed.
    using StateTransitions = std::vector<std::pair<unsigned int, unsigned int>>;
    // Finalises a machine whose transitions are all at hand, state by state,
    // writing them straight into the table without a pending list: for each
    // state, transitions_of(state, list) appends the state's transitions to
    // the (empty) list. It is called from up to the given number of threads
    // at once, twice for each state, and must give the same list both times.
    // A caller that knows how many distinct transitions each state has gives
    // count_of(state), called once for each state (from up to the given number
    // of threads), and transitions_of is then called once for each state,
    // after count_of has returned for every state.
    // No transition may be pending.
    void finalise_state_by_state(std::function<void(unsigned int, StateTransitions&)> const& transitions_of,
                                 unsigned int threads,
                                 std::function<unsigned int(unsigned int)> const& count_of = nullptr);

    // Pending transitions (duplicates included) while building, then the table's.
    std::size_t transition_count() const override
    {
        return pending_.empty() ? TabularEnumeratedMachine::transition_count() : pending_.size();
    }

protected:
    // Applies literal items in order; a (state, sets) item goes to the handler.
    void apply_literal_items(std::initializer_list<LiteralItem> const& items,
                             std::function<void(AcceptanceSets const&)> const& on_acceptance_sets);

private:
    // One more than the largest source or target of the pending list (1 when empty).
    void count_states_of_pending();
    // The two ways finalise builds the table: from a pending list already in
    // the table's order, and from one in any order.
    void take_sorted_pending();
    void take_pending_by_source();

    // A mutable machine is saved as its finished table.
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& archive, unsigned int)
    {
        archive& boost::serialization::base_object<TabularEnumeratedMachine>(*this);
    }

    std::vector<Transition> pending_;
};

} // namespace Corvane

BOOST_CLASS_EXPORT_KEY2(Corvane::MutableEnumeratedMachine, "Corvane::MutableEnumeratedMachine")
