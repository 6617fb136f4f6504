/*
 * Translates between pairs of nodes and the packed keys that the breadth-first engine stores. The
 * two roots are packed into the first key; after that the engine hands new keys to a worker, which
 * unpacks them for its handler, and the handler's puts return through the same worker as packed
 * successors. The tag travels with the pair: it is the parent of those successors and later the
 * starting point for rebuilding a path. Workers share the packer, but each has its own nodes,
 * handler and buffer, so nothing mutable in this layer is shared between them.
 */
#include "refinement/machine_pair_parallel_btree_explorer.h"

#include "refinement/packing_buffer.h"
#include "runtime/fatal_error.h"
#include "storage/lsm_tree.h"
#include "storage/merging_btree_buffer.h"
#include "storage/merging_lsm_tree_buffer.h"

namespace Corvane {

// Unpacks each new key into the current pair and hands it, tagged, to the
// handler; is the handler's sink, packing each successor pair with the
// expanded pair's tag as parent.
template <typename LevelStore, typename LevelBuffer>
class MachinePairParallelBTreeExplorer<LevelStore, LevelBuffer>::Worker : public Engine::Worker,
                                                                          public MachinePairExplorer::NodePairSink {
public:
    // Dereferences owner.explorer_, so it can run only once the owner's constructor has stored the
    // engine. The tag 0 is a placeholder that handle_new_key replaces before the handler sees the
    // pair.
    Worker(MachinePairParallelBTreeExplorer& owner, std::uint32_t index)
        : Engine::Worker(*owner.explorer_, index),
          pair_(*owner.specification()->node_for_unpacking(), *owner.implementation()->node_for_unpacking(), 0),
          held_(*owner.specification()->node_for_unpacking(), *owner.implementation()->node_for_unpacking()),
          owner_(&owner), handler_(owner.factory_.create_node_pair_handler(owner)), packing_buffer_(owner.packed_size_)
    {}

    void handle_new_key(void const* key, std::uint64_t tag) override
    {
        // Every key is unpacked into the same two nodes, so the previous pair's contents are lost
        // here.
        owner_->packer_.unpack_nodes(key, *pair_.first, *pair_.second);
        // Must be set before the handler is called, because put and put_kept read it while the
        // handler runs.
        pair_.tag = tag;
        handler_->handle_node_pair(*this, pair_);
    }

    void put(Node const& specification_node, Node const& implementation_node) override
    {
        // The buffer is as long as the last entry of used_array_sizes, so no packed pair may be
        // longer than that. The next put overwrites it.
        std::uint32_t const size =
            owner_->packer_.pack_nodes(specification_node, implementation_node, packing_buffer_.data());
        // The qualified name is needed: the two-argument put of this class hides the engine's
        // three-argument one.
        Engine::Worker::put(pair_.tag, size, packing_buffer_.data());
    }

    void put_kept(Node const& specification_node, Node const& implementation_node) override
    {
        std::uint32_t const size =
            owner_->packer_.pack_nodes(specification_node, implementation_node, packing_buffer_.data());
        Engine::Worker::put_kept(pair_.tag, size, packing_buffer_.data());
    }

    void take_held_internal_target(void const* key) override
    {
        // Uses held_ and not pair_, which leaves the current pair and its tag untouched. held_ has
        // no tag, so a handler cannot pass it to path_to_node_pair.
        owner_->packer_.unpack_nodes(key, *held_.first, *held_.second);
        handler_->handle_held_internal_target(held_);
    }

    void assist_held_internal_target(void const* key) override
    {
        // Shares held_ with take_held_internal_target, so one worker must not run both at the same
        // time; the worker being assisted unpacks into its own held_.
        owner_->packer_.unpack_nodes(key, *held_.first, *held_.second);
        handler_->assist_held_internal_target(held_);
    }

private:
    NodePairWithTag pair_;
    NodePair held_;
    MachinePairParallelBTreeExplorer* owner_;
    std::unique_ptr<MachinePairExplorer::NodePairHandler> handler_;
    PackingBuffer packing_buffer_;
};

// The initialisers build on one another in the order the members are declared: the packer gives
// the sizes, and their last entry gives packed_size_ (sizes 12, 20 and 28 would give 28). The
// engine receives *this as its worker factory while explorer_ is still unset, so it must not ask
// for a worker before initialise.
template <typename LevelStore, typename LevelBuffer>
MachinePairParallelBTreeExplorer<LevelStore, LevelBuffer>::MachinePairParallelBTreeExplorer(
    NodePairHandlerFactory& factory, boost::intrusive_ptr<Machine> const& specification,
    boost::intrusive_ptr<Machine> const& implementation, bool track_counterexamples, std::string const& disk_path,
    std::uint64_t cache_bytes)
    : MachinePairExplorer(factory, specification, implementation), packer_(*specification, *implementation),
      packed_size_(packer_.used_array_sizes().back()),
      explorer_(
          std::make_unique<Engine>(packer_.used_array_sizes(), track_counterexamples, disk_path, cache_bytes, *this))
{}

template <typename LevelStore, typename LevelBuffer>
MachinePairParallelBTreeExplorer<LevelStore, LevelBuffer>::~MachinePairParallelBTreeExplorer() = default;

template <typename LevelStore, typename LevelBuffer>
void MachinePairParallelBTreeExplorer<LevelStore, LevelBuffer>::initialise(Node const& specification_root,
                                                                           Node const& implementation_root,
                                                                           Canceller* canceller)
{
    PackingBuffer key(packed_size_);
    std::uint32_t const size = packer_.pack_nodes(specification_root, implementation_root, key.data());
    explorer_->initialise(size, key.data(), canceller);
}

template <typename LevelStore, typename LevelBuffer>
std::unique_ptr<typename MachinePairParallelBTreeExplorer<LevelStore, LevelBuffer>::Engine::Worker>
MachinePairParallelBTreeExplorer<LevelStore, LevelBuffer>::allocate_worker(std::uint32_t index)
{
    return std::make_unique<Worker>(*this, index);
}

template <typename LevelStore, typename LevelBuffer>
std::unique_ptr<std::vector<std::unique_ptr<NodePair>>> MachinePairParallelBTreeExplorer<
    LevelStore, LevelBuffer>::path_to_node_pair(NodePair const& pair, std::vector<std::unique_ptr<Node>>*,
                                                Canceller* canceller) const
{
    // The path is found from the tag alone and the nodes are not looked at. A plain NodePair fails
    // this cast.
    auto const* tagged = dynamic_cast<NodePairWithTag const*>(&pair);
    CORVANE_ASSERT(tagged != nullptr);
    std::unique_ptr<typename Engine::KeyPath> keys = explorer_->path_to_tag(tagged->tag, canceller);
    if (keys == nullptr)
        return nullptr;
    auto path = std::make_unique<std::vector<std::unique_ptr<NodePair>>>();
    path->reserve(keys->size());
    for (auto const& key : *keys) {
        auto step =
            std::make_unique<NodePair>(*specification_->node_for_unpacking(), *implementation_->node_for_unpacking());
        // An empty key has nothing to unpack, so its step keeps the nodes as node_for_unpacking
        // made them. The step is still added, which keeps positions aligned: three keys with the
        // second one empty give three pairs.
        if (key.size() != 0)
            packer_.unpack_nodes(key.bytes(), *step->first, *step->second);
        path->push_back(std::move(step));
    }
    return path;
}

// The member templates are defined in this source file, so another store and buffer combination
// needs its own instantiation here to link.
template class MachinePairParallelBTreeExplorer<BTree, MergingBTreeBuffer>;
template class MachinePairParallelBTreeExplorer<LSMTree, MergingLSMTreeBuffer>;

} // namespace Corvane
