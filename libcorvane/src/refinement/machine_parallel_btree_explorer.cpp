/*
 * Lets the breadth-first engine, which knows only packed keys, explore the nodes of one machine.
 * The root is packed as the first key, and each worker then turns new keys into a node for its
 * handler and packs what the handler puts, with the expanded state's tag as parent. Nodes carry no
 * tag, so a path is found by packing the node again and looking up its key.
 */
#include "refinement/machine_parallel_btree_explorer.h"

#include "refinement/packing_buffer.h"
#include "storage/lsm_tree.h"
#include "storage/merging_btree_buffer.h"
#include "storage/merging_lsm_tree_buffer.h"

namespace Corvane {

// Unpacks each new key into its node and hands it to the handler; is the
// handler's sink, packing each successor with the expanded state's tag as parent.
template <typename LevelStore, typename LevelBuffer>
class MachineParallelBTreeExplorer<LevelStore, LevelBuffer>::Worker : public Engine::Worker,
                                                                      public MachineExplorer::NodeSink {
public:
    // Needs owner.explorer_ to be set already, which holds because the engine asks for workers
    // during initialise and not in its constructor.
    Worker(MachineParallelBTreeExplorer& owner, std::uint32_t index)
        : Engine::Worker(*owner.explorer_, index), node_(owner.machine()->node_for_unpacking()), owner_(&owner),
          handler_(owner.factory_.create_node_handler(owner)), packing_buffer_(owner.packed_size_)
    {}

    void handle_new_key(void const* key, std::uint64_t tag) override
    {
        // Reuses one node for all keys, so a handler's reference to it shows the next state after
        // the next call.
        owner_->node_packer_->unpack_node(key, *node_);
        // Stored apart from the node and before the handler runs, since put takes the parent from
        // here.
        current_tag_ = tag;
        handler_->handle_node(*this, *node_);
    }

    void put(Node const& node) override
    {
        // Packing goes to a separate buffer, so the node being expanded stays intact while its
        // successors are put one after another.
        std::uint32_t const size = owner_->node_packer_->pack_node(node, packing_buffer_.data());
        Engine::Worker::put(current_tag_, size, packing_buffer_.data());
    }

private:
    std::unique_ptr<Node> node_;
    std::uint64_t current_tag_ = 0;
    MachineParallelBTreeExplorer* owner_;
    std::unique_ptr<MachineExplorer::NodeHandler> handler_;
    PackingBuffer packing_buffer_;
};

// node_packer_ is borrowed from the machine. The base class holds a reference to that machine and
// is destroyed after the members here, so the packer is still there while the engine and its
// workers are torn down.
template <typename LevelStore, typename LevelBuffer>
MachineParallelBTreeExplorer<LevelStore, LevelBuffer>::MachineParallelBTreeExplorer(
    NodeHandlerFactory& factory, boost::intrusive_ptr<Machine> const& machine, bool track_counterexamples,
    std::string const& disk_path, std::uint64_t cache_bytes)
    : MachineExplorer(factory, machine), node_packer_(&machine->node_packer()),
      packed_size_(node_packer_->used_array_sizes().back()),
      explorer_(std::make_unique<Engine>(node_packer_->used_array_sizes(), track_counterexamples, disk_path,
                                         cache_bytes, *this))
{}

template <typename LevelStore, typename LevelBuffer>
MachineParallelBTreeExplorer<LevelStore, LevelBuffer>::~MachineParallelBTreeExplorer() = default;

template <typename LevelStore, typename LevelBuffer>
void MachineParallelBTreeExplorer<LevelStore, LevelBuffer>::initialise(Node const& root, Canceller* canceller)
{
    // A temporary buffer serves for the root, because the workers and their buffers do not exist
    // until the engine's initialise makes them.
    PackingBuffer key(packed_size_);
    std::uint32_t const size = node_packer_->pack_node(root, key.data());
    explorer_->initialise(size, key.data(), canceller);
}

template <typename LevelStore, typename LevelBuffer>
std::unique_ptr<typename MachineParallelBTreeExplorer<LevelStore, LevelBuffer>::Engine::Worker>
MachineParallelBTreeExplorer<LevelStore, LevelBuffer>::allocate_worker(std::uint32_t index)
{
    return std::make_unique<Worker>(*this, index);
}

template <typename LevelStore, typename LevelBuffer>
std::unique_ptr<std::vector<std::unique_ptr<Node>>> MachineParallelBTreeExplorer<LevelStore, LevelBuffer>::path_to_node(
    Node const& node, std::vector<std::unique_ptr<Node>>*, Canceller* canceller) const
{
    std::unique_ptr<typename Engine::KeyPath> keys;
    {
        // The lookup works only if packing the node again yields the same key that was stored
        // during the search. The inner block releases the buffer before the path is built.
        PackingBuffer key(packed_size_);
        std::uint32_t const size = node_packer_->pack_node(node, key.data());
        keys = explorer_->path_to_key(size, key.data(), canceller);
    }
    if (keys == nullptr)
        return nullptr;
    auto path = std::make_unique<std::vector<std::unique_ptr<Node>>>();
    path->reserve(keys->size());
    for (auto const& key : *keys) {
        std::unique_ptr<Node> step = machine_->node_for_unpacking();
        // A key of size 0 leaves its step as node_for_unpacking made it, but still takes its place
        // in the path.
        if (key.size() != 0)
            node_packer_->unpack_node(key.bytes(), *step);
        path->push_back(std::move(step));
    }
    return path;
}

template class MachineParallelBTreeExplorer<BTree, MergingBTreeBuffer>;
template class MachineParallelBTreeExplorer<LSMTree, MergingLSMTreeBuffer>;

} // namespace Corvane
