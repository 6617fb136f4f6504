#pragma once

// The node relation from an explicit machine's state numbers to nodes of any
// machine, kept packed with that machine's node packer (the enumeration of a
// high-level machine makes one). It has no archive form: archiving a machine
// that holds one fails with the archive library's unregistered-class error.

#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "lts/inter_machine_node_relation.h"
#include "lts/memory_block.h"

namespace Corvane {

class Machine;
class NodePacker;

// For every derived state number, packed original nodes in insertion order; the
// first is the representative. Packed nodes live in 16 KiB blocks that are only
// freed with the relation, so the pointers to them stay valid. Keeps the
// original machine alive. Built on one thread, then read by any number.
class PackedInterMachineNodeRelation final : public InterMachineNodeRelation {
public:
    // The largest packed node the relation stores: one block.
    static constexpr unsigned int block_bytes = 16384;

    explicit PackedInterMachineNodeRelation(boost::intrusive_ptr<Machine> const& original);
    ~PackedInterMachineNodeRelation() override;

    // Packs the original node and appends it to the list of derived.
    void insert(unsigned int derived, Node const& original);
    // Copies an already packed node of the original machine and appends it.
    void insert(unsigned int derived, void const* packed);

    std::vector<void const*> const& packed_all_related_to(unsigned int derived) const { return lists_[derived]; }
    void const* packed_representative_of(unsigned int derived) const { return lists_[derived].front(); }
    NodePacker const& node_packer() const { return *packer_; }
    boost::intrusive_ptr<Machine> const& to_machine() const { return machine_; }

    void representative_of(Node const& derived, Node& original) const override;
    bool is_left_unique() const override;
    std::vector<std::unique_ptr<Node>> all_related_to(Node const& derived) const override;

    using InterMachineNodeRelation::compose;
    // A packed image cannot be the domain of another relation: both panic.
    std::unique_ptr<InterMachineNodeRelation> compose(InterMachineEnumeratedNodeRelation const& other) const override;
    std::unique_ptr<InterMachineNodeRelation> compose(PackedInterMachineNodeRelation const& other) const override;
    std::unique_ptr<InterMachineNodeRelation> compose_dispatch(InterMachineNodeRelation const& left) const override;

private:
    // size bytes of storage for one packed node, in the last block or a new one.
    void* take_storage(unsigned int size);
    void append(unsigned int derived, void const* packed);

    boost::intrusive_ptr<Machine> machine_;
    NodePacker const* packer_;
    std::vector<std::unique_ptr<MemoryBlock>> blocks_;
    std::vector<std::vector<void const*>> lists_;
};

} // namespace Corvane
