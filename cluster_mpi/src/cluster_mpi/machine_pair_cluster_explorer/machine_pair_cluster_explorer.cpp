/*
 * Explores pairs of nodes by translating between the engine's node objects and the packed keys of
 * the cluster explorer. The root pair is packed once; after that a worker unpacks a key, the
 * handler examines the pair, and its successors are packed and put back under the tag of the pair
 * being handled. These parent tags are what later lets a reported pair be traced back to the root.
 * Workers share the owner's packer, but each has its own pair, handler and scratch buffer.
 */
#include "cluster_mpi/machine_pair_cluster_explorer/machine_pair_cluster_explorer.h"

#include <algorithm>

#include "lts/node_pair.h"
#include "refinement/packing_buffer.h"

namespace Corvane::Cluster::MPI {

// Unpacks each new key into the current pair and hands it, tagged, to the
// handler; is the handler's sink, packing each successor pair with the
// handled pair's tag as its parent.
class MachinePairClusterExplorer::Worker : public ClusterExplorer::Worker, public MachinePairExplorer::NodePairSink {
public:
    // Dereferences the owner's explorer_ and reads largest_packed_size_, so a worker can be made
    // only after the owner's constructor has set both.
    Worker(MachinePairClusterExplorer& owner, std::uint32_t local_index)
        : ClusterExplorer::Worker(*owner.explorer_, local_index),
          pair_(*owner.specification()->node_for_unpacking(), *owner.implementation()->node_for_unpacking(), 0),
          owner_(owner), handler_(owner.factory_.create_node_pair_handler(owner)), scratch_(owner.largest_packed_size_)
    {}

    // Reuses one pair for every key, so a handler that wants to keep the pair must clone it. The
    // tag is set before the handler runs because put reads it as the parent.
    void handle_new_key(void const* key, std::uint64_t tag) override
    {
        owner_.packer_->unpack_nodes(key, *pair_.first, *pair_.second);
        pair_.tag = tag;
        handler_->handle_node_pair(*this, pair_);
    }

    // Valid only while handle_new_key is running, when pair_.tag is the tag of the pair whose
    // successors are being put.
    void put(Node const& specification_node, Node const& implementation_node) override
    {
        // The buffer has room for the largest key, but only the returned size is passed on: a key
        // of size 24 in a buffer of 40 is put as 24.
        std::uint32_t const size = owner_.packer_->pack_nodes(specification_node, implementation_node, scratch_.data());
        ClusterExplorer::Worker::put(pair_.tag, size, scratch_.data());
    }

private:
    NodePairWithTag pair_;
    MachinePairClusterExplorer& owner_;
    std::unique_ptr<MachinePairExplorer::NodePairHandler> handler_;
    PackingBuffer scratch_;
};

MachinePairClusterExplorer::MachinePairClusterExplorer(NodePairHandlerFactory& factory, MachinePtr const& specification,
                                                       MachinePtr const& implementation, bool tracking,
                                                       std::string const& disk_cache_path,
                                                       std::uint64_t file_cache_bytes,
                                                       Cluster::Configuration const& configuration)
    : MachinePairExplorer(factory, specification, implementation),
      packer_(std::make_unique<NodePairPacker>(*specification, *implementation))
{
    std::vector<unsigned int> const sizes = packer_->used_array_sizes();
    // One buffer size then fits every key: sizes of 24, 40 and 32 give 40. The list must not be
    // empty, since the result of max_element is dereferenced.
    largest_packed_size_ = *std::max_element(sizes.begin(), sizes.end());
    explorer_ =
        std::make_unique<ClusterExplorer>(sizes, tracking, disk_cache_path, file_cache_bytes, *this, configuration);
}

// The cluster explorer goes first (on rank 0 it releases the other ranks),
// then the packer; the base releases the machines last.
MachinePairClusterExplorer::~MachinePairClusterExplorer()
{
    explorer_.reset();
    packer_.reset();
}

// Packs the roots in the same format as the workers' successors, so that a root reached again has
// the same form of key. The canceller is not used.
void MachinePairClusterExplorer::initialise(Node const& specification_root, Node const& implementation_root,
                                            Canceller*)
{
    PackingBuffer key(largest_packed_size_);
    std::uint32_t const size = packer_->pack_nodes(specification_root, implementation_root, key.data());
    explorer_->initialise(size, key.data());
}

std::unique_ptr<ClusterExplorer::Worker> MachinePairClusterExplorer::allocate_worker(std::uint32_t local_index)
{
    return std::make_unique<Worker>(*this, local_index);
}

// Looks the path up by tag alone; the nodes inside the given pair are not read. The divergence
// path argument is ignored.
std::unique_ptr<std::vector<std::unique_ptr<NodePair>>> MachinePairClusterExplorer::path_to_node_pair(
    NodePair const& pair, std::vector<std::unique_ptr<Node>>*, Canceller* canceller) const
{
    auto const* tagged = dynamic_cast<NodePairWithTag const*>(&pair);
    CORVANE_ASSERT(tagged != nullptr);
    std::unique_ptr<ClusterExplorer::KeyPath> const keys = explorer_->path_to_tag(tagged->tag, canceller);
    // Without a key path there is nothing to unpack, and the caller gets null rather than an empty
    // path.
    if (keys == nullptr)
        return nullptr;
    auto path = std::make_unique<std::vector<std::unique_ptr<NodePair>>>();
    path->reserve(keys->size());
    for (ClusterExplorer::OwnedKey const& key : *keys) {
        // Each step gets a NodePair of its own, unlike in the worker, because all the steps are
        // returned together.
        auto step =
            std::make_unique<NodePair>(*specification_->node_for_unpacking(), *implementation_->node_for_unpacking());
        packer_->unpack_nodes(key.bytes(), *step->first, *step->second);
        path->push_back(std::move(step));
    }
    return path;
}

} // namespace Corvane::Cluster::MPI
