#pragma once

// The explorer of a deadlock-freedom or divergence-freedom check on the
// cluster: the nodes of one machine, packed with the machine's node packer and
// explored by the cluster explorer, which it owns. Each worker unpacks every
// new node for the node handler and packs the successors it puts, with the
// handled node's tag as their parent. A reported node's path is found from
// its packed key, whose tag its owner rank looks up.

#include <cstdint>
#include <memory>
#include <string>

#include "cluster_mpi/cluster_explorer.h"
#include "lts/node_packer.h"
#include "refinement/machine_explorer.h"

namespace Corvane::Cluster::MPI {

// Made on every rank for one check and used on the thread that started MPI.
class MachineClusterExplorer : public MachineExplorer,
                               public ClusterExplorer::WorkerFactory,
                               public Counterexample::Handler {
public:
    MachineClusterExplorer(NodeHandlerFactory& factory, MachinePtr const& machine, bool tracking,
                           std::string const& disk_cache_path, std::uint64_t file_cache_bytes,
                           Cluster::Configuration const& configuration);
    ~MachineClusterExplorer() override;

    void run(Task* task, Canceller* canceller) override { explorer_->run(task, canceller); }
    std::unique_ptr<Progress> progress() const override { return explorer_->progress(); }
    std::pair<std::uint32_t, std::uint32_t> per_node_storage() const override { return explorer_->per_node_storage(); }
    // Rank 0: the root.
    void initialise(Node const& root, Canceller* canceller = nullptr) override;
    void add_counterexample(std::unique_ptr<Counterexample::Reconstructor>& record) override
    {
        explorer_->add_counterexample(record);
    }
    // Rank 0.
    std::unique_ptr<std::vector<std::unique_ptr<Node>>> path_to_node(
        Node const& node, std::vector<std::unique_ptr<Node>>* divergence_path, Canceller* canceller) const override;
    std::unique_ptr<ClusterExplorer::Worker> allocate_worker(std::uint32_t local_index) override;

    void master_initialise(Counterexample::Handler& handler) { explorer_->master_initialise(handler); }
    void slave_initialise() { explorer_->slave_initialise(); }
    void slave_process_reconstruction_requests(Canceller* canceller)
    {
        explorer_->slave_process_reconstruction_requests(canceller);
    }

private:
    class Worker;

    NodePacker const* packer_;
    std::uint32_t largest_packed_size_;
    std::unique_ptr<ClusterExplorer> explorer_;
};

} // namespace Corvane::Cluster::MPI
