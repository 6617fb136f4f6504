#include "lts/mutable_enumerated_machine.h"

#include <algorithm>

namespace Corvane {

namespace {

void sort_and_drop_duplicates(std::vector<EnumeratedMachine::Transition>& transitions)
{
    std::sort(transitions.begin(), transitions.end());
    transitions.erase(std::unique(transitions.begin(), transitions.end()), transitions.end());
}

} // namespace

MutableEnumeratedMachine::MutableEnumeratedMachine(std::initializer_list<Transition> const& transitions)
    : pending_(transitions)
{
    sort_and_drop_duplicates(pending_);
    count_states_of_pending();
}

MutableEnumeratedMachine::MutableEnumeratedMachine(std::initializer_list<LiteralItem> const& items)
{
    apply_literal_items(items, [](AcceptanceSets const&) { throw CantHandleMinaccs(); });
}

void MutableEnumeratedMachine::apply_literal_items(std::initializer_list<LiteralItem> const& items,
                                                   std::function<void(AcceptanceSets const&)> const& on_acceptance_sets)
{
    struct Apply : boost::static_visitor<> {
        MutableEnumeratedMachine& machine;
        std::function<void(AcceptanceSets const&)> const& on_acceptance_sets;

        Apply(MutableEnumeratedMachine& m, std::function<void(AcceptanceSets const&)> const& on_sets)
            : machine(m), on_acceptance_sets(on_sets)
        {}
        void operator()(std::vector<Transition> const& transitions) const { machine.pending_ = transitions; }
        void operator()(std::vector<int> const&) const { throw CantHandleDivergences(); }
        void operator()(AcceptanceSets const& sets) const { on_acceptance_sets(sets); }
    };
    Apply apply(*this, on_acceptance_sets);
    for (LiteralItem const& item : items)
        boost::apply_visitor(apply, item);
    count_states_of_pending();
    root_ = 0;
}

void MutableEnumeratedMachine::count_states_of_pending()
{
    std::uint64_t largest = 0;
    for (Transition const& transition : pending_)
        largest = std::max<std::uint64_t>({largest, transition.source, transition.target});
    check_explicit_machine_limit(largest + 1, "states");
    state_count_ = static_cast<unsigned int>(largest + 1);
}

void MutableEnumeratedMachine::finalise()
{
    sort_and_drop_duplicates(pending_);
    // Sorted by source: the transitions that are kept form a prefix.
    std::size_t kept = static_cast<std::size_t>(
        std::lower_bound(pending_.begin(), pending_.end(), Transition{state_count_, 0, 0}) - pending_.begin());
    check_explicit_machine_limit(transitions_.size() + kept, "transitions");

    offsets_.clear();
    offsets_.reserve(std::size_t{state_count_} + 1);
    transitions_.reserve(transitions_.size() + kept);
    std::size_t next = 0;
    for (std::uint64_t state = 0; state <= state_count_; ++state) {
        for (; next < kept && pending_[next].source < state; ++next)
            transitions_.push_back(CompactTransition{pending_[next].event, pending_[next].target});
        offsets_.push_back(static_cast<unsigned int>(transitions_.size()));
    }
    std::vector<Transition>().swap(pending_);
}

} // namespace Corvane
