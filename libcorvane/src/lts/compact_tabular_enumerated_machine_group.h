#pragma once

#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/serialization/access.hpp>
#include <boost/serialization/vector.hpp>

#include "lts/tabular_enumerated_machine.h"
#include "runtime/intrusive_ptr_serialization.h"

namespace Corvane {

// The transition tables of many small explicit machines in one contiguous
// table, so that reading a state of all of them touches one block of memory.
// A member that is not tabular takes no room in the shared table.
class CompactTabularEnumeratedMachineGroup {
public:
    CompactTabularEnumeratedMachineGroup() = default;
    explicit CompactTabularEnumeratedMachineGroup(std::vector<boost::intrusive_ptr<Machine>> const& machines);

    // An accessor for member index, which must be tabular, reading the group's copy of its table.
    std::unique_ptr<TabularEnumeratedMachineAccessor> new_accessor(unsigned int index,
                                                                   Machine::Properties properties) const;

    std::vector<TabularEnumeratedMachine::CompactTransition> const& transitions() const { return transitions_; }
    std::vector<unsigned int> const& offsets() const { return offsets_; }
    std::vector<unsigned int> const& first_transitions() const { return first_transitions_; }
    std::vector<unsigned int> const& first_offsets() const { return first_offsets_; }
    std::vector<boost::intrusive_ptr<Machine>> const& machines() const { return machines_; }

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& archive, unsigned int)
    {
        archive& transitions_;
        archive& offsets_;
        archive& first_transitions_;
        archive& first_offsets_;
        archive& machines_;
        if constexpr (Archive::is_loading::value)
            check_loaded();
    }

    // Refuses a loaded group whose shared table is not its tabular members' own
    // tables, so accessors reading the shared copy stay within it.
    void check_loaded() const;

    std::vector<TabularEnumeratedMachine::CompactTransition> transitions_;
    // Each member's offsets unchanged, still relative to its own first transition.
    std::vector<unsigned int> offsets_;
    std::vector<unsigned int> first_transitions_;
    std::vector<unsigned int> first_offsets_;
    std::vector<boost::intrusive_ptr<Machine>> machines_;
};

} // namespace Corvane
