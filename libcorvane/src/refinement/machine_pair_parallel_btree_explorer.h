#pragma once

// The parallel breadth-first explorer of the product of a SPEC process and an
// implementation machine (refinement, determinism and has-trace checks): packs
// node pairs into keys, supplies the workers that unpack every new key into the
// pair handed to the worker's handler, and rebuilds paths of pairs.

#include <cstdint>
#include <memory>
#include <string>

#include "lts/node_pair_packer.h"
#include "refinement/machine_pair_explorer.h"
#include "refinement/parallel_btree_explorer.h"

namespace Corvane {

// Instantiated for <BTree, MergingBTreeBuffer> and <LSMTree, MergingLSMTreeBuffer>.
// Owned by an assertion; same calling rules as MachinePairExplorer.
template <typename LevelStore, typename LevelBuffer>
class MachinePairParallelBTreeExplorer : public MachinePairExplorer,
                                         public ParallelBTreeExplorer<LevelStore, LevelBuffer>::WorkerFactory {
public:
    using Engine = ParallelBTreeExplorer<LevelStore, LevelBuffer>;

    MachinePairParallelBTreeExplorer(NodePairHandlerFactory& factory,
                                     boost::intrusive_ptr<Machine> const& specification,
                                     boost::intrusive_ptr<Machine> const& implementation, bool track_counterexamples,
                                     std::string const& disk_path, std::uint64_t cache_bytes);
    ~MachinePairParallelBTreeExplorer() override;

    void run(Task* task, Canceller* canceller) override { explorer_->run(task, canceller); }
    std::unique_ptr<Progress> progress() const override { return explorer_->progress(); }
    std::pair<std::uint32_t, std::uint32_t> per_node_storage() const override { return explorer_->per_node_storage(); }
    void initialise(Node const& specification_root, Node const& implementation_root,
                    Canceller* canceller = nullptr) override;
    bool keep_internal_moves() override
    {
        explorer_->keep_internal_moves();
        return true;
    }
    // pair must be a NodePairWithTag (or a clone of one) that a handler received.
    std::unique_ptr<std::vector<std::unique_ptr<NodePair>>> path_to_node_pair(
        NodePair const& pair, std::vector<std::unique_ptr<Node>>* divergence_path, Canceller* canceller) const override;
    std::unique_ptr<typename Engine::Worker> allocate_worker(std::uint32_t index) override;

    Engine const& explorer() const { return *explorer_; }

private:
    class Worker;

    // Declared before the engine, so that the engine and its workers go first.
    NodePairPacker packer_;
    std::uint32_t packed_size_;
    std::unique_ptr<Engine> explorer_;
};

} // namespace Corvane
