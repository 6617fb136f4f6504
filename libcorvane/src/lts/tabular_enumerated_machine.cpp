/*
 * Answers questions about an explicit machine straight from its offset and transition arrays,
 * after checking those arrays when they come from an archive. Two adjacent offsets delimit a
 * state's entries, and a binary search by event narrows them. The accessor keeps such a range with
 * a cursor: a state is set up first, an event may then narrow the range, and each of these steps
 * restarts the cursor. Divergence questions go to a separate worker.
 */
#include "lts/tabular_enumerated_machine.h"

#include <algorithm>
#include <string>

#include <boost/serialization/extended_type_info_typeid.hpp>
#include <boost/serialization/singleton.hpp>

namespace Corvane {

std::vector<std::vector<unsigned int>> TabularEnumeratedMachine::node_packed_array_fields() const
{
    // One field with the highest state number: a machine of 5 states gives {{4}}.
    return {{state_count_ - 1}};
}

std::string TabularEnumeratedMachine::archive_name() const
{
    auto const& base = boost::serialization::singleton<
        boost::serialization::extended_type_info_typeid<TabularEnumeratedMachine>>::get_const_instance();
    // Looks up the dynamic type, so a derived machine is reported under its own key. Types without
    // a registered key fall back to the name below.
    auto const* derived = base.get_derived_extended_type_info(*this);
    char const* key = derived != nullptr ? derived->get_key() : nullptr;
    return key != nullptr ? key : "Corvane::TabularEnumeratedMachine";
}

void TabularEnumeratedMachine::check_loaded_table() const
{
    // Throws, so each later check can rely on the ones before it.
    auto refuse = [this](std::string const& fault) { throw ArchiveError(archive_name() + ": " + fault); };
    // The sum is done in 64 bits, since a state count of 0xFFFFFFFF would wrap to 0 in 32. Passing
    // also means offsets_ is not empty, which front() and back() need.
    if (offsets_.size() != std::uint64_t{state_count_} + 1)
        refuse("it has " + std::to_string(offsets_.size()) + " state offsets for " + std::to_string(state_count_) +
               " states");
    if (state_count_ != 0 && root_ >= state_count_)
        refuse("its root " + std::to_string(root_) + " is not one of its " + std::to_string(state_count_) + " states");
    if (offsets_.front() != 0)
        refuse("its first state offset is " + std::to_string(offsets_.front()) + ", not 0");
    // Rising offsets within the table keep every state's range well formed: {0, 3, 2} is refused
    // at state 1, because 2 falls below 3.
    for (std::size_t state = 0; state < state_count_; ++state)
        if (offsets_[state + 1] < offsets_[state] || offsets_[state + 1] > transitions_.size())
            refuse("the offset " + std::to_string(offsets_[state + 1]) + " after state " + std::to_string(state) +
                   " falls below " + std::to_string(offsets_[state]) + " or beyond its " +
                   std::to_string(transitions_.size()) + " transitions");
    // With the first offset 0 and the last equal to the table size, every transition belongs to
    // exactly one state. A machine without states must therefore have no transitions.
    if (offsets_.back() != transitions_.size())
        refuse("its offsets end at " + std::to_string(offsets_.back()) + " but it has " +
               std::to_string(transitions_.size()) + " transitions");
    // Targets are used as state numbers in turn, so one beyond the states would index past the
    // offsets.
    for (CompactTransition const& transition : transitions_)
        if (transition.target >= state_count_)
            refuse("a transition leads to state " + std::to_string(transition.target) + " of " +
                   std::to_string(state_count_));
}

BitSet TabularEnumeratedMachine::alphabet(bool include_tau) const
{
    BitSet events;
    for (CompactTransition const& transition : transitions_)
        events.insert(transition.event);
    if (!include_tau)
        events.remove(TAU);
    return events;
}

BitSet TabularEnumeratedMachine::enumerated_initials(unsigned int state) const
{
    BitSet events;
    for (unsigned int i = offsets_[state]; i != offsets_[state + 1]; ++i)
        events.insert(transitions_[i].event);
    return events;
}

std::set<unsigned int> TabularEnumeratedMachine::enumerated_afters(unsigned int state, unsigned int event) const
{
    std::set<unsigned int> targets;
    auto [first, end] = transitions_range(state, event);
    // The range runs to the end of the state's list, not of the event's entries, so the event is
    // tested at each step. For event 0 the range is the whole list, and the test fails on its
    // first entry.
    for (unsigned int i = first; i != end && transitions_[i].event == event; ++i)
        targets.insert(transitions_[i].target);
    return targets;
}

std::vector<boost::shared_ptr<BitSet>> TabularEnumeratedMachine::enumerated_minimal_acceptances(
    unsigned int state) const
{
    BitSet initials = enumerated_initials(state);
    if (initials.member(TAU))
        return {};
    // A deadlocked state also comes here and yields one empty set, which differs from the empty
    // list of a state with tau.
    return {boost::shared_ptr<BitSet>(new BitSet(std::move(initials)))};
}

std::unique_ptr<EnumeratedMachineAccessor> TabularEnumeratedMachine::new_enumerated_accessor(
    Properties properties) const
{
    return std::make_unique<TabularEnumeratedMachineAccessor>(*this, properties);
}

TabularEnumeratedMachine::Range TabularEnumeratedMachine::transitions_range(CompactTransition const* transitions,
                                                                            unsigned int const* offsets,
                                                                            unsigned int state, unsigned int event)
{
    unsigned int first = offsets[state];
    unsigned int end = offsets[state + 1];
    if (first == end || event == INVALID_EVENT)
        return {first, end};
    // The search depends on the entries being sorted by event. With entries 4 to 7 on events 1, 3,
    // 3, 7, event 3 gives (5, 8); event 5 stops at entry 7, whose event differs, and gives (0, 0).
    CompactTransition const* found =
        std::lower_bound(transitions + first, transitions + end, event,
                         [](CompactTransition const& transition, unsigned int e) { return transition.event < e; });
    if (found != transitions + end && found->event == event)
        return {static_cast<unsigned int>(found - transitions), end};
    return {0, 0};
}

boost::intrusive_ptr<TabularEnumeratedMachine> TabularEnumeratedMachine::clone_without_labels() const
{
    // Creates the base class even when called on a derived machine, so only the members copied
    // here carry over.
    boost::intrusive_ptr<TabularEnumeratedMachine> copy(new TabularEnumeratedMachine());
    copy->offsets_ = offsets_;
    copy->transitions_ = transitions_;
    copy->state_count_ = state_count_;
    copy->root_ = root_;
    return copy;
}

TabularEnumeratedMachineAccessor::TabularEnumeratedMachineAccessor(TabularEnumeratedMachine const& machine,
                                                                   Machine::Properties properties)
    : TabularEnumeratedMachineAccessor(machine, machine.transitions().data(), machine.state_offsets().data(),
                                       properties)
{}

// Keeps raw pointers, so both arrays must stay in place while the accessor is used. The offsets
// are indexed directly by state number and need an entry after the last state.
TabularEnumeratedMachineAccessor::TabularEnumeratedMachineAccessor(
    EnumeratedMachine const& machine, TabularEnumeratedMachine::CompactTransition const* transitions,
    unsigned int const* offsets, Machine::Properties properties)
    : EnumeratedMachineAccessor(machine, properties), transitions_(transitions), offsets_(offsets)
{}

void TabularEnumeratedMachineAccessor::setup_for_node(Node const& node)
{
    MachineAccessor::setup_for_node(node);
    // The cast is unchecked: the node must be an IntNode.
    setup_for_enumerated_node(static_cast<IntNode const&>(node).state());
}

void TabularEnumeratedMachineAccessor::setup_for_enumerated_node(unsigned int state)
{
    range_first_ = offsets_[state];
    range_end_ = offsets_[state + 1];
    current_state_ = state;
    // A filter left from the previous state would end the walk at the first entry on another
    // event.
    event_filter_ = INVALID_EVENT;
    min_acceptance_consumed_ = false;
    initials_cached_ = false;
    // Comes last because it reads the new range and filter to place the cursor and the node after
    // it.
    reset_after();
}

void TabularEnumeratedMachineAccessor::setup_for_event(unsigned int event)
{
    event_filter_ = event;
    // Searches from the state's offsets, not the current range, so events can be set up one after
    // another in any order.
    std::tie(range_first_, range_end_) =
        TabularEnumeratedMachine::transitions_range(transitions_, offsets_, current_state_, event);
    reset_after();
}

BitSet const& TabularEnumeratedMachineAccessor::initials()
{
    // The set is gathered from the current range, so it covers the whole state when first asked
    // for before setup_for_event narrows that range. Later calls reuse it until another state is
    // set up.
    if (!initials_cached_) {
        initials_.clear();
        for (unsigned int i = range_first_; i != range_end_; ++i)
            initials_.insert(transitions_[i].event);
        initials_cached_ = true;
    }
    return initials_;
}

bool TabularEnumeratedMachineAccessor::has_current_min_acceptance()
{
    // A state has at most one minimal acceptance, so this flag serves as the whole cursor.
    if (min_acceptance_consumed_)
        return false;
    // Entries are sorted by event and TAU is the smallest: a first entry that
    // is not TAU means a stable state; no entries at all, a deadlock.
    return range_first_ == range_end_ || transitions_[range_first_].event != TAU;
}

boost::shared_ptr<BitSet> TabularEnumeratedMachineAccessor::current_min_acceptance_copy()
{
    // The copy outlives a move to another state, whereas the reference from initials() then shows
    // the new state's events.
    return boost::shared_ptr<BitSet>(new BitSet(initials()));
}

bool TabularEnumeratedMachineAccessor::is_explicitly_divergent() const
{
    return static_cast<EnumeratedMachine const&>(machine()).enumerated_is_explicitly_divergent(current_state_);
}

bool TabularEnumeratedMachineAccessor::is_divergent(Canceller* canceller) const
{
    // Needs the worker that comes with the divergence property. The state number is wrapped in a
    // node because the worker works on nodes.
    return divergence_worker()->is_divergent(IntNode(current_state_), canceller);
}

std::unique_ptr<std::vector<std::unique_ptr<Node>>> TabularEnumeratedMachineAccessor::divergence_path(
    Canceller* canceller) const
{
    return divergence_worker()->divergence_path(IntNode(current_state_), canceller);
}

} // namespace Corvane
