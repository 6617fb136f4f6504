#include "lts/mutable_enumerated_machine.h"

#include <algorithm>
#include <tuple>

#include "runtime/fatal_error.h"
#include "runtime/run_in_parts.h"
#include "runtime/system_resources.h"

namespace Corvane {

namespace {

// Below this many states per thread, finalising state by state keeps to one thread.
constexpr unsigned int states_per_finalising_thread = 4096;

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
    if (std::is_sorted(pending_.begin(), pending_.end()))
        take_sorted_pending();
    else
        take_pending_by_source();
    std::vector<Transition>().swap(pending_);
}

void MutableEnumeratedMachine::finalise_state_by_state(
    std::function<void(unsigned int, StateTransitions&)> const& transitions_of, unsigned int threads,
    std::function<unsigned int(unsigned int)> const& count_of)
{
    // A state's list, sorted and without repeats.
    auto const list_of = [&transitions_of](unsigned int state, StateTransitions& list) {
        list.clear();
        transitions_of(state, list);
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    };
    // Each thread takes a range of states: first it counts their
    // transitions, so that every state's offset is known, then it writes them
    // into the table (making each range's memory its own).
    unsigned int const parts = parts_for_count(state_count_, states_per_finalising_thread, threads);
    auto const first_state = [&](unsigned int part) {
        return static_cast<unsigned int>(part_bounds(state_count_, part, parts).first);
    };
    std::size_t const base = transitions_.size();
    offsets_.assign(std::size_t{state_count_} + 1, 0);
    run_in_parts(parts, [&](unsigned int part) {
        StateTransitions list;
        for (unsigned int state = first_state(part); state < first_state(part + 1); ++state) {
            if (count_of) {
                offsets_[state + 1] = count_of(state);
                continue;
            }
            list_of(state, list);
            offsets_[state + 1] = static_cast<unsigned int>(list.size());
        }
    });
    std::uint64_t total = base;
    offsets_[0] = static_cast<unsigned int>(base);
    for (unsigned int state = 0; state < state_count_; ++state) {
        total += offsets_[state + 1];
        check_explicit_machine_limit(total, "transitions");
        offsets_[state + 1] = static_cast<unsigned int>(total);
    }
    transitions_.resize(total);
    // Written by many threads at once and read in no order afterwards.
    advise_huge_pages(transitions_.data() + base, (total - base) * sizeof(CompactTransition));
    run_in_parts(parts, [&](unsigned int part) {
        StateTransitions list;
        for (unsigned int state = first_state(part); state < first_state(part + 1); ++state) {
            list_of(state, list);
            if (list.size() != offsets_[state + 1] - offsets_[state])
                panic("A state's transitions do not fill the room counted for them");
            CompactTransition* place = transitions_.data() + offsets_[state];
            for (auto const& [event, target] : list)
                *place++ = CompactTransition{event, target};
        }
    });
}

void MutableEnumeratedMachine::take_sorted_pending()
{
    // Sorted by source: the transitions that are kept form a prefix.
    auto const kept_end = std::lower_bound(pending_.begin(), pending_.end(), Transition{state_count_, 0, 0});
    check_explicit_machine_limit(transitions_.size() + static_cast<std::size_t>(kept_end - pending_.begin()),
                                 "transitions");
    offsets_.clear();
    offsets_.reserve(std::size_t{state_count_} + 1);
    transitions_.reserve(transitions_.size() + static_cast<std::size_t>(kept_end - pending_.begin()));
    auto next = pending_.begin();
    for (std::uint64_t state = 0; state <= state_count_; ++state) {
        for (; next != kept_end && next->source < state; ++next)
            if (next == pending_.begin() || !(*(next - 1) == *next))
                transitions_.push_back(CompactTransition{next->event, next->target});
        offsets_.push_back(static_cast<unsigned int>(transitions_.size()));
    }
}

void MutableEnumeratedMachine::take_pending_by_source()
{
    // Each state's transitions go to its range of the table by counting, in
    // one pass over the pending list; then each range is sorted by event and
    // target and loses its duplicates. This is the order a sort of the whole
    // list by source, event and target gives, at a cost linear in the list.
    std::size_t const base = transitions_.size();
    offsets_.assign(std::size_t{state_count_} + 1, 0);
    std::size_t kept = 0;
    for (Transition const& transition : pending_)
        if (transition.source < state_count_) {
            ++offsets_[transition.source];
            ++kept;
        }
    check_explicit_machine_limit(base + kept, "transitions");
    // Each state's offset is the end of its range; placing a transition
    // moves it back, so that it ends at the range's start.
    std::size_t end = base;
    for (unsigned int state = 0; state < state_count_; ++state) {
        end += offsets_[state];
        offsets_[state] = static_cast<unsigned int>(end);
    }
    offsets_[state_count_] = static_cast<unsigned int>(end);
    transitions_.resize(base + kept);
    for (Transition const& transition : pending_)
        if (transition.source < state_count_)
            transitions_[--offsets_[transition.source]] = CompactTransition{transition.event, transition.target};

    auto const less = [](CompactTransition const& a, CompactTransition const& b) {
        return std::tie(a.event, a.target) < std::tie(b.event, b.target);
    };
    auto const equal = [](CompactTransition const& a, CompactTransition const& b) {
        return a.event == b.event && a.target == b.target;
    };
    std::size_t written = base;
    for (unsigned int state = 0; state < state_count_; ++state) {
        auto const first = transitions_.begin() + offsets_[state];
        auto const last = transitions_.begin() + offsets_[state + 1];
        std::sort(first, last, less);
        offsets_[state] = static_cast<unsigned int>(written);
        auto const kept_end = std::unique(first, last, equal);
        auto const to = transitions_.begin() + static_cast<std::ptrdiff_t>(written);
        // Until a duplicate has been dropped the state's transitions already stand where they go.
        written = static_cast<std::size_t>((to == first ? kept_end : std::move(first, kept_end, to)) -
                                           transitions_.begin());
    }
    offsets_[state_count_] = static_cast<unsigned int>(written);
    if (written != transitions_.size()) {
        transitions_.resize(written);
        transitions_.shrink_to_fit();
    }
}

} // namespace Corvane
