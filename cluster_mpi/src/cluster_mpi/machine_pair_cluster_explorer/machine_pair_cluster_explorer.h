#pragma once

// The explorer of a refinement check on the cluster: pairs of a specification
// node and an implementation node, packed with the engine's pair packer and
// explored by the cluster explorer, which it owns. Each worker unpacks every
// new pair, hands it with its tag to the node-pair handler, and packs the
// successor pairs the handler puts, with the handled pair's tag as their
// parent. Paths of reported pairs are rebuilt from their tags.

#include <cstdint>
#include <memory>
#include <string>

#include "cluster_mpi/cluster_explorer.h"
#include "lts/node_pair_packer.h"
#include "refinement/machine_pair_explorer.h"

namespace Corvane::Cluster::MPI {

// Made on every rank for one check (rank 0: the checker entry; the others: the
// action handler) and used on the thread that started MPI.
class MachinePairClusterExplorer : public MachinePairExplorer,
                                   public Counterexample::Handler,
                                   public ClusterExplorer::WorkerFactory {
public:
    MachinePairClusterExplorer(NodePairHandlerFactory& factory, MachinePtr const& specification,
                               MachinePtr const& implementation, bool tracking, std::string const& disk_cache_path,
                               std::uint64_t file_cache_bytes, Cluster::Configuration const& configuration);
    ~MachinePairClusterExplorer() override;

    void run(Task* task, Canceller* canceller) override { explorer_->run(task, canceller); }
    std::unique_ptr<Progress> progress() const override { return explorer_->progress(); }
    std::pair<std::uint32_t, std::uint32_t> per_node_storage() const override { return explorer_->per_node_storage(); }
    // Rank 0: the roots.
    void initialise(Node const& specification_root, Node const& implementation_root,
                    Canceller* canceller = nullptr) override;
    void add_counterexample(std::unique_ptr<Counterexample::Reconstructor>& record) override
    {
        explorer_->add_counterexample(record);
    }
    // Rank 0: the pair must be the NodePairWithTag a handler received (or a clone).
    std::unique_ptr<std::vector<std::unique_ptr<NodePair>>> path_to_node_pair(
        NodePair const& pair, std::vector<std::unique_ptr<Node>>* divergence_path, Canceller* canceller) const override;
    std::unique_ptr<ClusterExplorer::Worker> allocate_worker(std::uint32_t local_index) override;

    void master_initialise(Counterexample::Handler& handler) { explorer_->master_initialise(handler); }
    void slave_initialise() { explorer_->slave_initialise(); }
    void slave_process_reconstruction_requests(Canceller* canceller)
    {
        explorer_->slave_process_reconstruction_requests(canceller);
    }

private:
    class Worker;

    std::unique_ptr<NodePairPacker> packer_;
    std::uint32_t largest_packed_size_;
    std::unique_ptr<ClusterExplorer> explorer_;
};

} // namespace Corvane::Cluster::MPI
