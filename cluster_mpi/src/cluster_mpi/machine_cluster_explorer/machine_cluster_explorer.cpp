/*
 * Explores a machine's nodes through a cluster explorer that handles them as packed keys.
 * initialise packs the root and hands it over; a Worker then unpacks each new key, runs the node
 * handler on it and packs the successors that the handler puts. path_to_node packs the node asked
 * for and unpacks the keys of the path that comes back.
 */
#include "cluster_mpi/machine_cluster_explorer/machine_cluster_explorer.h"

#include <algorithm>

#include "refinement/packing_buffer.h"

namespace Corvane::Cluster::MPI {

// Unpacks each new key into the current node for the handler; is the
// handler's sink, packing each successor with the handled node's tag as its parent.
class MachineClusterExplorer::Worker : public ClusterExplorer::Worker, public MachineExplorer::NodeSink {
public:
    Worker(MachineClusterExplorer& owner, std::uint32_t local_index)
        : ClusterExplorer::Worker(*owner.explorer_, local_index), node_(owner.machine()->node_for_unpacking()),
          owner_(owner), handler_(owner.factory_.create_node_handler(owner)), scratch_(owner.largest_packed_size_)
    {}

    void handle_new_key(void const* key, std::uint64_t tag) override
    {
        // The one node_ is overwritten for each key. tag_ must be set before the handler runs,
        // because put reads it as the parent of each successor.
        owner_.packer_->unpack_node(key, *node_);
        tag_ = tag;
        handler_->handle_node(*this, *node_);
    }

    void put(Node const& node) override
    {
        std::uint32_t const size = owner_.packer_->pack_node(node, scratch_.data());
        ClusterExplorer::Worker::put(tag_, size, scratch_.data());
    }

private:
    std::unique_ptr<Node> node_;
    std::uint64_t tag_ = 0;
    MachineClusterExplorer& owner_;
    std::unique_ptr<MachineExplorer::NodeHandler> handler_;
    PackingBuffer scratch_;
};

MachineClusterExplorer::MachineClusterExplorer(NodeHandlerFactory& factory, MachinePtr const& machine, bool tracking,
                                               std::string const& disk_cache_path, std::uint64_t file_cache_bytes,
                                               Cluster::Configuration const& configuration)
    : MachineExplorer(factory, machine), packer_(&machine->node_packer())
{
    std::vector<unsigned int> const sizes = packer_->used_array_sizes();
    // Sizes of 16, 40 and 24 give 40, so a scratch buffer fits a key of any listed size. The list
    // must not be empty.
    largest_packed_size_ = *std::max_element(sizes.begin(), sizes.end());
    // A Worker's constructor dereferences explorer_, so allocate_worker may be called only after
    // this assignment.
    explorer_ =
        std::make_unique<ClusterExplorer>(sizes, tracking, disk_cache_path, file_cache_bytes, *this, configuration);
}

MachineClusterExplorer::~MachineClusterExplorer()
{
    // Destroyed before the other members, whatever their order of declaration, because Workers
    // reach the packer through their owner.
    explorer_.reset();
}

void MachineClusterExplorer::initialise(Node const& root, Canceller*)
{
    PackingBuffer key(largest_packed_size_);
    std::uint32_t const size = packer_->pack_node(root, key.data());
    explorer_->initialise(size, key.data());
}

std::unique_ptr<ClusterExplorer::Worker> MachineClusterExplorer::allocate_worker(std::uint32_t local_index)
{
    return std::make_unique<Worker>(*this, local_index);
}

std::unique_ptr<std::vector<std::unique_ptr<Node>>> MachineClusterExplorer::path_to_node(
    Node const& node, std::vector<std::unique_ptr<Node>>*, Canceller* canceller) const
{
    std::unique_ptr<ClusterExplorer::KeyPath> keys;
    {
        PackingBuffer key(largest_packed_size_);
        std::uint32_t const size = packer_->pack_node(node, key.data());
        keys = explorer_->path_to_key(size, key.data(), canceller);
    }
    // Null is passed on as it is, so a caller can tell it from a path without steps.
    if (keys == nullptr)
        return nullptr;
    auto path = std::make_unique<std::vector<std::unique_ptr<Node>>>();
    path->reserve(keys->size());
    for (ClusterExplorer::OwnedKey const& key : *keys) {
        // Each step gets a node of its own, since the returned path owns them all; a Worker can
        // reuse a single one.
        std::unique_ptr<Node> step = machine_->node_for_unpacking();
        packer_->unpack_node(key.bytes(), *step);
        path->push_back(std::move(step));
    }
    return path;
}

} // namespace Corvane::Cluster::MPI
