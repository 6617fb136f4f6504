#pragma once

// The divergence checker shared by every thread that asks one machine whether
// its states diverge: each thread's worker searches the internal (tau)
// transitions depth first, and the verdicts are shared so that a state decided
// by one thread is not searched again by another.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "lts/packed_node_store.h"
#include "refinement/divergence_checker.h"
#include "storage/hash_table_node_map.h"
#include "storage/sharded_hash_table_node_map.h"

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
    // The verdict the cache holds for the key: divergent, not_divergent, or undecided.
    NodeStatus cached(void const* key) const;

    Machine const* machine_;
    // The packed keys of every worker's status map.
    PackedNodeStore store_;
    // Verdicts keyed by packed nodes in the store: true when divergent.
    ShardedHashTableNodeMap<bool> cache_;
};

// One thread's searcher over a shared checker; owned by one accessor and used
// by one thread at a time. Its status map lives across queries, so a node it
// decided once is answered without a search.
class ParallelDivergenceChecker::Worker : public DivergenceChecker {
public:
    explicit Worker(ParallelDivergenceChecker& checker);
    ~Worker() override;

    bool is_divergent(Node const& node, Canceller* canceller) override;
    std::unique_ptr<std::vector<std::unique_ptr<Node>>> divergence_path(Node const& node,
                                                                        Canceller* canceller) override;
    // May be read from other threads while the worker searches (progress polls).
    std::uint64_t states_visited() const override { return states_visited_.load(std::memory_order_relaxed); }

private:
    struct Frame {
        void const* node;
        std::vector<void const*> successors; // not yet tried; taken from the back
    };

    bool search(Node const& node, bool want_path, Canceller* canceller);
    // One step of the search from the top frame: returns true when it found a
    // divergence (already reported).
    bool step(bool want_path);
    // The node's status, read from the cache when this worker has not decided it.
    NodeStatus status_with_cache(void const* key);
    // Pushes the node, whose packed key is given; true when it is explicitly
    // divergent. Its internal successors become the frame's list, shuffled.
    bool push(void const* key, Node const& node);
    void report_divergence(bool want_path);
    // Empties the stack, leaving its nodes undecided.
    void unwind();

    std::atomic<std::uint64_t> states_visited_{0};
    ParallelDivergenceChecker* checker_;
    std::unique_ptr<MachineAccessor> accessor_;
    // The node each push unpacks into and sets the accessor up at.
    std::unique_ptr<Node> node_for_unpacking_;
    std::unique_ptr<std::vector<std::unique_ptr<Node>>> path_;
    std::minstd_rand0 random_;
    // Keys packed into the checker's store.
    HashTableNodeMap<NodeStatus> statuses_;
    std::deque<Frame> stack_;
};

} // namespace Corvane
