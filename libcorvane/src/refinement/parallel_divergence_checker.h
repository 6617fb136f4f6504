#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <unordered_map>
#include <vector>

#include "lts/node_packer.h"
#include "lts/packed_node_store.h"
#include "refinement/divergence_checker.h"

namespace Corvane {

class Machine;
class MachineAccessor;

// The divergence checker of one machine, shared by the divergence workers of
// all its accessors. Each worker searches depth first on its own stack; the
// results are shared through a sharded cache, so that a state decided by one
// worker is not searched again by another. Owned by the machine.
class ParallelDivergenceChecker {
public:
    enum NodeStatus : std::uint8_t { undecided = 0, on_stack = 1, divergent = 2, not_divergent = 3 };

    class Worker;

    explicit ParallelDivergenceChecker(Machine const& machine);
    virtual ~ParallelDivergenceChecker();

    // A transitions-only accessor of the machine, owned by the caller.
    virtual std::unique_ptr<MachineAccessor> new_accessor() const;

private:
    // Packed nodes keyed by their bytes, which live in the checker's store.
    template <typename Value>
    using PackedNodeTable = std::unordered_map<void const*, Value, NodePacker::PackedNodeHasher,
                                               NodePacker::PackedNodeComparator>;
    struct Shard {
        explicit Shard(NodePacker const& packer)
            : results(0, NodePacker::PackedNodeHasher(packer), NodePacker::PackedNodeComparator(packer))
        {
        }
        std::mutex mutex;
        PackedNodeTable<bool> results;
    };

    Shard& shard_for(void const* key) const;
    // The cached answer for the key: not_divergent, divergent, or undecided.
    NodeStatus cached(void const* key) const;
    void cache(void const* key, bool divergent);

    Machine const* machine_;
    NodePacker const& packer_;
    PackedNodeStore store_;
    mutable std::deque<Shard> shards_;
};

// One thread's searcher over a shared checker; owned by one accessor.
class ParallelDivergenceChecker::Worker : public DivergenceChecker {
public:
    explicit Worker(ParallelDivergenceChecker& checker);
    ~Worker() override;

    bool is_divergent(Node const& node, Canceller* canceller) override;
    std::unique_ptr<std::vector<std::unique_ptr<Node>>> divergence_path(Node const& node,
                                                                        Canceller* canceller) override;
    std::uint64_t states_visited() const override { return states_visited_; }

private:
    struct Frame {
        void const* node;
        std::vector<void const*> successors; // not yet tried; taken from the back
    };

    bool search(Node const& node, bool want_path, Canceller* canceller);
    // Enters the node in the status map (undecided when new) and returns its
    // packed key in the checker's store with its status.
    std::pair<void const*, NodeStatus*> enter(Node const& node);
    // Pushes the node whose key is given; true when it is explicitly divergent.
    bool push(void const* key);
    void report_divergence(bool want_path);

    std::uint64_t states_visited_ = 0;
    ParallelDivergenceChecker* checker_;
    std::unique_ptr<MachineAccessor> accessor_;
    // The node each push unpacks into and sets the accessor up at.
    std::unique_ptr<Node> node_for_unpacking_;
    std::unique_ptr<std::vector<std::unique_ptr<Node>>> path_;
    std::minstd_rand0 random_;
    PackedNodeTable<NodeStatus> statuses_;
    std::deque<Frame> stack_;
    std::vector<std::uint64_t> scratch_;
    PackedNodeStore::Block* block_ = nullptr;
};

} // namespace Corvane
