#pragma once

// The divergence checker shared by every thread that asks one machine whether
// its states diverge: each thread's worker searches the internal (tau)
// transitions depth first, and the verdicts are shared so that a state decided
// by one thread is not searched again by another.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include <sparsehash/dense_hash_set>

#include "lts/packed_node_store.h"
#include "refinement/divergence_checker.h"

namespace Corvane {

class Machine;
class MachineAccessor;
class NodePacker;

// The divergence checker of one machine, shared by the divergence workers of
// all its accessors. Each worker searches depth first on its own stack; the
// verdicts are shared, so that a state decided by one worker is not searched
// again by another.
//
// Every state that a search meets is entered once, for all workers, in a table
// sharded by hash (each shard under its own lock): its record in the checker's
// store is a verdict byte (8 bytes with padding) followed by the packed state,
// and the table keeps the record's address with the state's hash. The address
// of the packed bytes names the state for every worker, so a worker reads and
// writes a verdict without a lookup; what is on a worker's own stack it keeps
// in a small set of its own. Owned by the machine.
class ParallelDivergenceChecker {
public:
    enum NodeStatus : std::uint8_t { undecided = 0, on_stack = 1, divergent = 2, not_divergent = 3 };

    class Worker;

    explicit ParallelDivergenceChecker(Machine const& machine);
    virtual ~ParallelDivergenceChecker();

    // A transitions-only accessor of the machine, owned by the caller.
    virtual std::unique_ptr<MachineAccessor> new_accessor() const;

    // Sixteen shards per hardware thread; 64 when the system cannot tell.
    static std::size_t shard_count_for(unsigned int hardware_threads)
    {
        return hardware_threads == 0 ? 64 : 16 * std::size_t{hardware_threads};
    }
    std::size_t shard_count() const { return shards_.size(); }
    // The states entered so far by all workers.
    std::uint64_t entered_states() const;

private:
    // A packed state in the table: the address of its bytes in the store, the
    // low half of its hash and its size in bytes.
    struct Entry {
        void const* packed;
        std::uint32_t hash;
        std::uint32_t bytes;
    };
    struct EntryHash {
        std::size_t operator()(Entry const& entry) const { return entry.hash; }
    };
    struct EntryEqual {
        bool operator()(Entry const& a, Entry const& b) const;
    };
    struct Shard {
        Shard();
        std::mutex mutex;
        google::dense_hash_set<Entry, EntryHash, EntryEqual> table;
    };

    // The stored bytes of the state whose packed bytes (with room for its
    // verdict before them) a worker has just written at `packed`, when the
    // table holds it; else, with `insert`, `packed` itself, entered with an
    // undecided verdict (the caller then keeps the bytes: `inserted`), and
    // without, null.
    void const* enter(void const* packed, std::uint32_t bytes, std::uint64_t hash, bool insert, bool& inserted);
    static std::uint8_t verdict(void const* packed);
    static void set_verdict(void const* packed, NodeStatus verdict);

    Machine const* machine_;
    NodePacker const* packer_;
    // Verdicts and packed states, for the life of the checker.
    PackedNodeStore store_;
    std::vector<std::unique_ptr<Shard>> shards_;
};

// One thread's searcher over a shared checker; owned by one accessor and used
// by one thread at a time. A state any worker decided is answered with one
// lookup, without a search (except that divergence_path searches again to
// build the path of a divergent state).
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
    // Packs the node into this worker's room in the store; its hash.
    std::uint64_t pack(Node const& node, std::uint32_t& bytes);
    // The stored bytes of the node just packed, entered when new and `insert`
    // (else null when new).
    void const* enter(std::uint32_t bytes, std::uint64_t hash, bool insert);
    // The stored bytes of the node, entered when new.
    void const* enter(Node const& node);
    // Pushes the node, whose stored bytes are given and at which the accessor
    // is set up for internal moves; true when it is explicitly divergent. Its
    // internal successors become the frame's list, shuffled.
    bool push(void const* key, Node const& node);
    void report_divergence(bool want_path);
    // Empties the stack, leaving its nodes undecided.
    void unwind();
    NodeStatus status(void const* key) const;

    std::atomic<std::uint64_t> states_visited_{0};
    ParallelDivergenceChecker* checker_;
    std::unique_ptr<MachineAccessor> accessor_;
    // The node each push unpacks into and sets the accessor up at.
    std::unique_ptr<Node> node_for_unpacking_;
    std::unique_ptr<std::vector<std::unique_ptr<Node>>> path_;
    std::minstd_rand0 random_;
    // This worker's place in the checker's store.
    PackedNodeStore::Block* block_ = nullptr;
    // The stored bytes of the nodes on the stack.
    google::dense_hash_set<void const*> on_stack_;
    std::deque<Frame> stack_;
};

} // namespace Corvane
