#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <unordered_map>
#include <vector>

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
    struct NodeHash {
        std::size_t operator()(Node const* node) const { return node->hash_code(); }
    };
    struct NodeEqual {
        bool operator()(Node const* a, Node const* b) const { return *a == *b; }
    };
    using NodeTable = std::unordered_map<Node const*, bool, NodeHash, NodeEqual>;
    struct Shard {
        std::mutex mutex;
        NodeTable results;
    };

    // Copies the node into the shared store; the copy lives as long as the checker.
    Node const* store(Node const& node);
    Shard& shard_for(Node const* key) const;
    // The cached answer for the key: not_divergent, divergent, or undecided.
    NodeStatus cached(Node const* key) const;
    void cache(Node const* key, bool divergent);

    Machine const* machine_;
    std::mutex store_mutex_;
    std::deque<std::unique_ptr<Node>> store_;
    std::unique_ptr<Shard[]> shards_;
    std::size_t shard_count_;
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
        Node const* node;
        std::vector<Node const*> successors; // not yet tried; taken from the back
    };

    bool search(Node const& node, bool want_path, Canceller* canceller);
    // Enters the node in the status map (undecided when new) and returns its key there.
    std::pair<Node const*, NodeStatus*> enter(Node const& node);
    bool push(Node const* key, Node const& node);
    void report_divergence(bool want_path);

    std::uint64_t states_visited_ = 0;
    ParallelDivergenceChecker* checker_;
    std::unique_ptr<MachineAccessor> accessor_;
    std::unique_ptr<std::vector<std::unique_ptr<Node>>> path_;
    std::minstd_rand0 random_;
    std::unordered_map<Node const*, NodeStatus, NodeHash, NodeEqual> statuses_;
    std::deque<Frame> stack_;
};

} // namespace Corvane
