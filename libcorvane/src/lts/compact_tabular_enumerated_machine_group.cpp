#include "lts/compact_tabular_enumerated_machine_group.h"

#include <algorithm>

namespace Corvane {

CompactTabularEnumeratedMachineGroup::CompactTabularEnumeratedMachineGroup(
    std::vector<boost::intrusive_ptr<Machine>> const& machines)
    : machines_(machines)
{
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
        first_transitions_.push_back(transition_position);
        first_offsets_.push_back(offset_position);
        if (auto* tabular = machine->view_as_tabular_enumerated_machine()) {
            std::copy(tabular->transitions().begin(), tabular->transitions().end(),
                      transitions_.begin() + transition_position);
            std::copy(tabular->state_offsets().begin(), tabular->state_offsets().end(),
                      offsets_.begin() + offset_position);
            transition_position += static_cast<unsigned int>(tabular->transitions().size());
            offset_position += static_cast<unsigned int>(tabular->state_offsets().size());
        }
    }
}

std::unique_ptr<TabularEnumeratedMachineAccessor>
CompactTabularEnumeratedMachineGroup::new_accessor(unsigned int index, Machine::Properties properties) const
{
    auto const& member = static_cast<TabularEnumeratedMachine const&>(*machines_[index]);
    return std::make_unique<TabularEnumeratedMachineAccessor>(member, transitions_.data() + first_transitions_[index],
                                                              offsets_.data() + first_offsets_[index], properties);
}

} // namespace Corvane
