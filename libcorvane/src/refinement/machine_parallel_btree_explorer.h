#pragma once

// The parallel breadth-first explorer of one machine (deadlock and divergence
// checks): packs nodes into keys with the machine's node packer, supplies the
// workers that unpack every new key into a node for the worker's handler, and
// turns keys back into nodes when a path is rebuilt.

#include <cstdint>
#include <memory>
#include <string>

#include "lts/node_packer.h"
#include "refinement/machine_explorer.h"
#include "refinement/parallel_btree_explorer.h"

namespace Corvane {

// Instantiated for <BTree, MergingBTreeBuffer> and <LSMTree, MergingLSMTreeBuffer>.
// Owned by an assertion; same calling rules as MachineExplorer.
template <typename LevelStore, typename LevelBuffer>
class MachineParallelBTreeExplorer : public MachineExplorer,
                                     public ParallelBTreeExplorer<LevelStore, LevelBuffer>::WorkerFactory {
public:
    using Engine = ParallelBTreeExplorer<LevelStore, LevelBuffer>;

    MachineParallelBTreeExplorer(NodeHandlerFactory& factory, boost::intrusive_ptr<Machine> const& machine,
                                 bool track_counterexamples, std::string const& disk_path, std::uint64_t cache_bytes);
    ~MachineParallelBTreeExplorer() override;

    void run(Task* task, Canceller* canceller) override { explorer_->run(task, canceller); }
    std::unique_ptr<Progress> progress() const override { return explorer_->progress(); }
    std::pair<std::uint32_t, std::uint32_t> per_node_storage() const override { return explorer_->per_node_storage(); }
    void initialise(Node const& root, Canceller* canceller = nullptr) override;
    std::unique_ptr<std::vector<std::unique_ptr<Node>>> path_to_node(
        Node const& node, std::vector<std::unique_ptr<Node>>* divergence_path, Canceller* canceller) const override;
    // Called by the engine during initialise, on the caller's thread.
    std::unique_ptr<typename Engine::Worker> allocate_worker(std::uint32_t index) override;

    Engine const& explorer() const { return *explorer_; }

private:
    class Worker;

    NodePacker const* node_packer_;
    std::uint32_t packed_size_;
    std::unique_ptr<Engine> explorer_;
};

} // namespace Corvane
