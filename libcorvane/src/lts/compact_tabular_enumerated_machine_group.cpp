/*
 * Lays the transition and offset tables of the tabular members end to end in two shared arrays,
 * and records per member where its part begins. Accessors then read a member through pointers into
 * those arrays instead of its own tables. The members' tables are duplicated, so check_loaded
 * compares both copies and throws when they disagree.
 */
#include "lts/compact_tabular_enumerated_machine_group.h"

#include <algorithm>
#include <string>

#include "runtime/archive_input.h"

namespace Corvane {

CompactTabularEnumeratedMachineGroup::CompactTabularEnumeratedMachineGroup(
    std::vector<boost::intrusive_ptr<Machine>> const& machines)
    : machines_(machines)
{
    // The totals are summed in 64 bits so that they cannot wrap before the limit checks, which run
    // before either array is sized. Members must not be null here.
    std::uint64_t transition_total = 0;
    std::uint64_t offset_total = 0;
    for (auto const& machine : machines_)
        if (auto* tabular = machine->view_as_tabular_enumerated_machine()) {
            transition_total += tabular->transitions().size();
            offset_total += tabular->state_offsets().size();
        }
    // Positions in the shared table are 32-bit like the members' own.
    check_explicit_machine_limit(transition_total, "transitions");
    check_explicit_machine_limit(offset_total, "states");
    transitions_.resize(transition_total);
    offsets_.resize(offset_total);

    unsigned int transition_position = 0;
    unsigned int offset_position = 0;
    for (auto const& machine : machines_) {
        // Positions are recorded for non-tabular members too, which keeps both position arrays
        // indexed by member. Transition counts of 3, none (not tabular) and 4 give first
        // transitions 0, 3 and 3.
        first_transitions_.push_back(transition_position);
        first_offsets_.push_back(offset_position);
        if (auto* tabular = machine->view_as_tabular_enumerated_machine()) {
            std::copy(tabular->transitions().begin(), tabular->transitions().end(),
                      transitions_.begin() + transition_position);
            // Offset values are copied unchanged, so they still count from the member's own first
            // transition, not from the start of the shared array.
            std::copy(tabular->state_offsets().begin(), tabular->state_offsets().end(),
                      offsets_.begin() + offset_position);
            transition_position += static_cast<unsigned int>(tabular->transitions().size());
            offset_position += static_cast<unsigned int>(tabular->state_offsets().size());
        }
    }
}

// The checks build on each other: the position arrays must match the member count before they are
// indexed, and a member must exist before it is asked for its table.
void CompactTabularEnumeratedMachineGroup::check_loaded() const
{
    auto refuse = [](std::string const& fault) {
        throw ArchiveError("Corvane::CompactTabularEnumeratedMachineGroup: " + fault);
    };
    if (first_transitions_.size() != machines_.size() || first_offsets_.size() != machines_.size())
        refuse("it has " + std::to_string(machines_.size()) + " members but " +
               std::to_string(first_transitions_.size()) + " and " + std::to_string(first_offsets_.size()) +
               " table positions");
    for (std::size_t i = 0; i < machines_.size(); ++i) {
        if (machines_[i] == nullptr)
            refuse("member " + std::to_string(i) + " is missing");
        auto* tabular = machines_[i]->view_as_tabular_enumerated_machine();
        // Members without a table have nothing to compare, so their recorded positions are not
        // examined.
        if (tabular == nullptr)
            continue;
        auto const& transitions = tabular->transitions();
        auto const& offsets = tabular->state_offsets();
        // Both range tests come before the comparisons, which would otherwise read past the shared
        // arrays. The sums are 64-bit because a position of 4294967295 plus 10 transitions would
        // wrap to 9 in 32 bits and pass.
        if (std::uint64_t{first_transitions_[i]} + transitions.size() > transitions_.size() ||
            std::uint64_t{first_offsets_[i]} + offsets.size() > offsets_.size() ||
            !std::equal(offsets.begin(), offsets.end(), offsets_.begin() + first_offsets_[i]) ||
            !std::equal(transitions.begin(), transitions.end(), transitions_.begin() + first_transitions_[i],
                        [](auto const& a, auto const& b) { return a.event == b.event && a.target == b.target; }))
            refuse("its copy of member " + std::to_string(i) + "'s table at transition " +
                   std::to_string(first_transitions_[i]) + " and offset " + std::to_string(first_offsets_[i]) +
                   " differs from the member's own");
    }
}

std::unique_ptr<TabularEnumeratedMachineAccessor> CompactTabularEnumeratedMachineGroup::new_accessor(
    unsigned int index, Machine::Properties properties) const
{
    // The cast is unchecked: index must be below the member count and name a member that is a
    // TabularEnumeratedMachine.
    auto const& member = static_cast<TabularEnumeratedMachine const&>(*machines_[index]);
    return std::make_unique<TabularEnumeratedMachineAccessor>(member, transitions_.data() + first_transitions_[index],
                                                              offsets_.data() + first_offsets_[index], properties);
}

} // namespace Corvane
