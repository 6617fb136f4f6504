/*
 * Keeps a list of original numbers for each derived state number, and answers queries and
 * compositions from those lists. Node arguments are cast unchecked to IntNode and indexing is
 * unchecked, so queries need explicit states below derived_count(). Composition chains through a
 * middle machine: this relation's originals serve as the other's derived numbers.
 */
#include "lts/inter_machine_enumerated_node_relation.h"

#include "lts/bit_set.h"
#include "lts/int_node.h"
#include "lts/packed_inter_machine_node_relation.h"

namespace Corvane {

void InterMachineEnumeratedNodeRelation::insert(unsigned int derived, unsigned int original)
{
    // Inserting derived 5 into an empty relation creates six lists, 0 to 4 empty; widening before
    // adding 1 avoids wraparound.
    if (derived >= lists_.size())
        lists_.resize(std::size_t{derived} + 1);
    lists_[derived].push_back(original);
}

void InterMachineEnumeratedNodeRelation::representative_of(Node const& derived, Node& original) const
{
    // The list must not be empty, as the representative is its front.
    static_cast<IntNode&>(original).set_state(
        enumerated_representative_of(static_cast<IntNode const&>(derived).state()));
}

bool InterMachineEnumeratedNodeRelation::is_left_unique() const
{
    BitSet seen;
    for (auto const& list : lists_)
        for (std::uint32_t original : list) {
            // An original repeated within one list also gives false.
            if (seen.member(original))
                return false;
            seen.insert(original);
        }
    return true;
}

std::vector<std::unique_ptr<Node>> InterMachineEnumeratedNodeRelation::all_related_to(Node const& derived) const
{
    std::vector<std::unique_ptr<Node>> nodes;
    for (std::uint32_t original : enumerated_all_related_to(static_cast<IntNode const&>(derived).state()))
        nodes.push_back(std::make_unique<IntNode>(original));
    return nodes;
}

std::unique_ptr<InterMachineNodeRelation> InterMachineEnumeratedNodeRelation::compose(
    InterMachineEnumeratedNodeRelation const& other) const
{
    auto result = std::make_unique<InterMachineEnumeratedNodeRelation>();
    result->lists_.resize(lists_.size());
    for (std::size_t i = 0; i < lists_.size(); ++i)
        for (std::uint32_t middle : lists_[i]) {
            // With lists_[0] = {2, 1}, and other mapping 2 to {7} and 1 to {4, 7}, result list 0
            // is {7, 4, 7}.
            auto const& image = other.lists_[middle];
            result->lists_[i].insert(result->lists_[i].end(), image.begin(), image.end());
        }
    return result;
}

std::unique_ptr<InterMachineNodeRelation> InterMachineEnumeratedNodeRelation::compose(
    PackedInterMachineNodeRelation const& other) const
{
    auto result = std::make_unique<PackedInterMachineNodeRelation>(other.to_machine());
    for (std::size_t i = 0; i < lists_.size(); ++i)
        for (std::uint32_t middle : lists_[i])
            for (void const* packed : other.packed_all_related_to(middle))
                result->insert(static_cast<unsigned int>(i), packed);
    return result;
}

std::unique_ptr<InterMachineNodeRelation> InterMachineEnumeratedNodeRelation::compose_dispatch(
    InterMachineNodeRelation const& left) const
{
    // Here *this has its concrete type, so the enumerated overload runs, with left as the first
    // step.
    return left.compose(*this);
}

} // namespace Corvane
