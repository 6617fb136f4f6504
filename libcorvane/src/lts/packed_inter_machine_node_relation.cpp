/*
 * Stores, for each derived state number, copies of packed original nodes in memory blocks the
 * relation owns. Both insert overloads obtain space from take_storage, write the node there and
 * let append record the pointer. Lookups go from a state number to its pointers, and the original
 * machine's packer turns the bytes back into nodes or compares them.
 */
#include "lts/packed_inter_machine_node_relation.h"

#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "lts/int_node.h"
#include "lts/machine.h"
#include "lts/node_packer.h"
#include "runtime/fatal_error.h"

namespace Corvane {

// The packer is borrowed from the original machine, and machine_ holds the reference that keeps it
// usable.
PackedInterMachineNodeRelation::PackedInterMachineNodeRelation(boost::intrusive_ptr<Machine> const& original)
    : machine_(original), packer_(&original->node_packer())
{
    blocks_.push_back(std::make_unique<MemoryBlock>(1, block_bytes));
}

PackedInterMachineNodeRelation::~PackedInterMachineNodeRelation() = default;

void* PackedInterMachineNodeRelation::take_storage(unsigned int size)
{
    if (size > block_bytes)
        panic("PackedInterMachineNodeRelation: maximum node size exceeded.");
    // A node is never split between blocks. If 64 bytes remain and 72 are wanted, a new block is
    // started and those 64 stay unused.
    if (blocks_.empty() || blocks_.back()->remaining_slots() < size)
        blocks_.push_back(std::make_unique<MemoryBlock>(1, block_bytes));
    return blocks_.back()->take_slots(size);
}

void PackedInterMachineNodeRelation::append(unsigned int derived, void const* packed)
{
    // State numbers may arrive in any order. Inserting for state 5 first creates empty lists for 0
    // to 4, and those need a node of their own before packed_representative_of may be called on
    // them. Widening before adding one keeps the largest number from wrapping to zero.
    if (derived >= lists_.size())
        lists_.resize(std::size_t{derived} + 1);
    lists_[derived].push_back(packed);
}

void PackedInterMachineNodeRelation::insert(unsigned int derived, Node const& original)
{
    void* slot = take_storage(packer_->bytes_required_for_node(original));
    packer_->pack_node(original, slot);
    append(derived, slot);
}

void PackedInterMachineNodeRelation::insert(unsigned int derived, void const* packed)
{
    // The size is read from the packed node itself, so the source must have been packed by this
    // same packer.
    unsigned int size = packer_->bytes_required_for_node(packed);
    void* slot = take_storage(size);
    // Packed sizes are whole words, and every block and slot starts on a word.
    auto* target = static_cast<std::uint64_t*>(slot);
    auto const* source = static_cast<std::uint64_t const*>(packed);
    // A 24-byte node is copied as three words.
    for (unsigned int i = 0; i < size / 8; ++i)
        target[i] = source[i];
    append(derived, slot);
}

// The derived node must be an IntNode, as the cast is unchecked, and its state must have at least
// one inserted node.
void PackedInterMachineNodeRelation::representative_of(Node const& derived, Node& original) const
{
    packer_->unpack_node(packed_representative_of(static_cast<IntNode const&>(derived).state()), original);
}

// Compares packed contents through the packer, since every insert makes its own copy and equal
// nodes have different addresses. The same original node twice in one state's list also gives
// false.
bool PackedInterMachineNodeRelation::is_left_unique() const
{
    std::unordered_set<void const*, NodePacker::PackedNodeHasher, NodePacker::PackedNodeComparator> seen(
        0, NodePacker::PackedNodeHasher(*packer_), NodePacker::PackedNodeComparator(*packer_));
    for (auto const& list : lists_)
        for (void const* packed : list)
            if (!seen.insert(packed).second)
                return false;
    return true;
}

// Each node is unpacked into a fresh object the caller owns, in insertion order, so the
// representative comes first.
std::vector<std::unique_ptr<Node>> PackedInterMachineNodeRelation::all_related_to(Node const& derived) const
{
    std::vector<std::unique_ptr<Node>> nodes;
    for (void const* packed : packed_all_related_to(static_cast<IntNode const&>(derived).state())) {
        std::unique_ptr<Node> node = machine_->node_for_unpacking();
        packer_->unpack_node(packed, *node);
        nodes.push_back(std::move(node));
    }
    return nodes;
}

std::unique_ptr<InterMachineNodeRelation> PackedInterMachineNodeRelation::compose(
    InterMachineEnumeratedNodeRelation const&) const
{
    panic("PackedInterMachineNodeRelation::compose(enumerated): impossible combination of domain and image.");
}

std::unique_ptr<InterMachineNodeRelation> PackedInterMachineNodeRelation::compose(
    PackedInterMachineNodeRelation const&) const
{
    panic("PackedInterMachineNodeRelation::compose(packed): impossible combination of domain and image.");
}

// Second half of a double dispatch: here the type of *this is known, so the call selects left's
// overload for a packed relation. A packed left ends in the panic above.
std::unique_ptr<InterMachineNodeRelation> PackedInterMachineNodeRelation::compose_dispatch(
    InterMachineNodeRelation const& left) const
{
    return left.compose(*this);
}

} // namespace Corvane
