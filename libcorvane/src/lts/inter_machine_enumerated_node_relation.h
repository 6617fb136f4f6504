#pragma once

// The node relation between two explicit machines: derived state numbers to
// original state numbers.

#include <cstdint>
#include <vector>

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/vector.hpp>

#include "lts/inter_machine_node_relation.h"

namespace Corvane {

// For every derived state number, the original state numbers it stands for, in
// insertion order (duplicates kept); the first is the representative. Built on
// one thread by insert, then read by any number of threads.
class InterMachineEnumeratedNodeRelation final : public InterMachineNodeRelation {
public:
    InterMachineEnumeratedNodeRelation() = default;

    // Appends original to the list of derived, growing the lists as needed.
    void insert(unsigned int derived, unsigned int original);

    std::vector<std::uint32_t> const& enumerated_all_related_to(unsigned int const& derived) const
    {
        return lists_[derived];
    }
    unsigned int enumerated_representative_of(unsigned int const& derived) const { return lists_[derived].front(); }
    // The number of lists: one more than the largest derived number inserted.
    std::size_t derived_count() const { return lists_.size(); }

    void representative_of(Node const& derived, Node& original) const override;
    bool is_left_unique() const override;
    std::vector<std::unique_ptr<Node>> all_related_to(Node const& derived) const override;

    using InterMachineNodeRelation::compose;
    std::unique_ptr<InterMachineNodeRelation> compose(InterMachineEnumeratedNodeRelation const& other) const override;
    std::unique_ptr<InterMachineNodeRelation> compose(PackedInterMachineNodeRelation const& other) const override;
    std::unique_ptr<InterMachineNodeRelation> compose_dispatch(InterMachineNodeRelation const& left) const override;

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& archive, unsigned int)
    {
        archive& boost::serialization::base_object<InterMachineNodeRelation>(*this);
        archive& lists_;
    }

    std::vector<std::vector<std::uint32_t>> lists_;
};

} // namespace Corvane

BOOST_CLASS_EXPORT_KEY2(Corvane::InterMachineEnumeratedNodeRelation, "Corvane::InterMachineEnumeratedNodeRelation")
