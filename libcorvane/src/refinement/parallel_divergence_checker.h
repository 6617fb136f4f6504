#pragma once

// The divergence checker shared by every thread that asks one machine whether
// its states diverge: each thread's worker searches the internal (tau)
// transitions depth first, and the verdicts are shared so that a state decided
// by one thread is not searched again by another.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include <sparsehash/dense_hash_set>

#include "lts/packed_node_store.h"
#include "refinement/divergence_checker.h"
#include "refinement/structural_divergences.h"

namespace Corvane {

class Machine;
class MachineAccessor;
class NodePacker;
class TauTargets;

// The divergence checker of one machine, shared by the divergence workers of
// all its accessors. Each worker searches depth first on its own stack; the
// verdicts are shared, so that a state decided by one worker is not searched
// again by another.
//
// Every state that a search meets is entered once, for all workers, in a table
// sharded by hash (each shard under its own lock). Its record in the checker's
// store is an 8-byte header (the verdict byte, the size and the low half of the
// hash) followed by the packed state; a table slot keeps the address of the
// packed bytes with 19 more bits of the hash, so that a probe seldom reads a
// record that does not match, and a table grows without reading its records
// until it is large. The address names the state for every worker,
// so a worker reads and writes a verdict without a lookup; what is on a
// worker's own stack it keeps in a small set of its own. Owned by the machine.
//
// Before any of that, the first question has the machine's structure looked
// at once (StructuralDivergences): a machine that cannot diverge by its
// structure answers every question at once, as does an explicit machine
// whose divergent states its tau transitions give (except for the path of a
// divergent state, which is searched for); no state is visited or entered.
// Where a high-level machine's structure rules out divergence state by state
// (from its leaves' states), such states are answered at once, and the
// searches of the others do not enter them.
class ParallelDivergenceChecker {
public:
    enum NodeStatus : std::uint8_t { undecided = 0, on_stack = 1, divergent = 2, not_divergent = 3 };
    // Whether questions may be answered from the machine's structure, or are
    // always searched (for a comparison with the search).
    enum class Structure { decide, search };

    class Worker;

    // The most states that the breadth-first searches shortening one divergence path visit.
    static constexpr std::size_t default_shortening_states = std::size_t{1} << 18;

    explicit ParallelDivergenceChecker(Machine const& machine, Structure structure = Structure::decide,
                                       std::size_t shortening_states = default_shortening_states);
    virtual ~ParallelDivergenceChecker();

    // What the machine's structure tells about its divergences, found on the
    // first call (on up to `threads` threads) for every worker, which waits
    // meanwhile; null when the canceller stopped that. Unknown with
    // Structure::search. A check or operator that runs several threads asks
    // with their count before they start; a worker asks with one, and so
    // finds it only where nothing asked before. An explicit machine's tau
    // targets, when the caller has them, spare a reading of its table.
    StructuralDivergences const* structure(Canceller* canceller, unsigned int threads = 1,
                                           TauTargets const* tau = nullptr);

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
    struct SlotsDeleter {
        void operator()(std::uint64_t* slots) const;
    };
    // Zeroed slots, from the system's zeroed pages when the block is large.
    static std::unique_ptr<std::uint64_t[], SlotsDeleter> new_slots(std::uint64_t count);

    // One part of the table: open addressing over slots that hold the
    // address of a record's packed bytes and 19 bits of its hash (0: empty),
    // at most three quarters full. A probe compares the hash bits of the
    // slots it passes, most of them on one cache line, and reads a record
    // only where they match; so a fuller table costs the probes little, and
    // its slots, which every lookup reads at random, take less memory.
    struct alignas(64) Shard {
        Shard();
        std::mutex mutex;
        std::unique_ptr<std::uint64_t[], SlotsDeleter> slots;
        std::uint64_t mask = 0;
        std::uint64_t count = 0;
        // The slots and mask as last published, read without the lock to
        // prefetch a slot before it is probed: on a line of their own, which
        // changes only as the shard grows, so that the readers do not contend
        // with the lock's owner.
        alignas(64) std::atomic<std::uintptr_t> prefetch_slots{0};
        std::atomic<std::uint64_t> prefetch_mask{0};
    };

    Shard& shard_for(std::uint64_t hash) { return *shards_[static_cast<std::uint32_t>(hash >> 32) % shards_.size()]; }
    // Starts loading the slot that a probe for the hash reads first.
    void prefetch(std::uint64_t hash);
    // The stored packed bytes of the state whose packed bytes are at `packed`
    // (outside the store), when the table holds it; else, with `insert`, a
    // copy kept in the store through `block`, entered undecided, and without,
    // null.
    void const* enter(void const* packed, std::uint32_t bytes, std::uint64_t hash, bool insert,
                      PackedNodeStore::Block*& block);
    // The first half of a lookup that enters the state: when the probe meets
    // a slot whose hash bits match, the record there (not yet compared, and
    // loading, so that the records of several lookups load together), and
    // `entered` false; else the state's new record, and `entered` true.
    void const* probe(void const* packed, std::uint32_t bytes, std::uint64_t hash, PackedNodeStore::Block*& block,
                      bool& entered);
    // Whether the record found by probe holds the state. Records never move
    // and their bytes never change, so no lock is needed.
    static bool holds(void const* stored, void const* packed, std::uint32_t bytes, std::uint64_t hash);
    enum class Lookup { find, enter, probe };
    // The one probe behind enter (find: without inserting) and probe.
    void const* look_up(void const* packed, std::uint32_t bytes, std::uint64_t hash, Lookup lookup,
                        PackedNodeStore::Block*& block, bool& entered);
    // Adds a record for the state at the empty slot `index` of the locked shard.
    void const* insert_at(Shard& shard, std::uint64_t index, void const* packed, std::uint32_t bytes,
                          std::uint64_t hash, PackedNodeStore::Block*& block);
    static void grow(Shard& shard);
    static std::uint8_t verdict(void const* packed);
    static void set_verdict(void const* packed, NodeStatus verdict);

    Machine const* machine_;
    NodePacker const* packer_;
    std::size_t shortening_states_;
    // Set once, under the mutex; published by structure_known_.
    std::mutex structure_mutex_;
    std::optional<StructuralDivergences> structure_;
    std::atomic<bool> structure_known_{false};
    // Records of every entered state, for the life of the checker.
    PackedNodeStore store_;
    std::vector<std::unique_ptr<Shard>> shards_;
    // Whether any state was entered: a machine without internal transitions
    // never enters one, and its workers then ask nothing of the table (whose
    // few shards all workers would otherwise lock for every question).
    std::atomic<bool> has_entries_{false};
};

// One thread's searcher over a shared checker; owned by one accessor and used
// by one thread at a time. A state any worker decided is answered with one
// lookup, without a search (except that divergence_path searches again to
// build the path of a divergent state). The path is searched for in the
// machine's order of transitions, never in a worker's random order, and the
// verdicts of other searches only spare it states that no divergence passes
// through; its shortening reads no verdicts. So a state's path is the same
// whatever was asked before and by whichever worker, even where the
// shortening runs out of its bound of states.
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
    // A stored node and the hash of its packed bytes (which picks its shard
    // of the table and its entry among the recent nodes).
    struct Successor {
        void const* node;
        std::uint64_t hash;
    };
    // A node on the stack, and where its successors not yet tried begin in
    // the pending list: they run to where the next frame's begin, or to the
    // end for the top frame, and are taken from the back.
    struct Frame {
        Successor node;
        std::size_t first_pending;
    };
    // A node this worker lately met: the hash of its packed bytes, and its
    // stored address with the verdict last seen in the low bits (0: the entry
    // is empty). The stored bytes, lately read or written, tell whether the
    // entry holds a node.
    struct Recent {
        std::uint64_t hash = 0;
        std::uintptr_t stored = 0;
    };
    // A successor not found among the recent nodes, packed into the scratch
    // words, while its slot in the table loads.
    struct Missed {
        std::size_t offset;
        std::uint32_t bytes;
        std::uint64_t hash;
        bool entered;
        void const* stored;
    };

    // The most entries of the table of recent nodes.
    static constexpr std::uint64_t recent_entries = 16384;

    bool search(Node const& node, bool want_path, Canceller* canceller);
    // Replaces the divergence path (the keys of its states, from the node
    // asked about) by the divergence of fewest internal moves from the same
    // node, explicit or a cycle, found breadth first in the machine's order of
    // transitions: of those, the one that reaches its cycle or its explicitly
    // divergent state first. Stops with the best found when the searches have
    // queued the checker's shortening_states_ states; only the states they
    // queue are entered in the store (the others met are only looked up), so
    // that bounds what they add to it too. False when cancelled.
    bool shorten(std::vector<Successor>& path, Canceller* canceller);
    // One step of the search from the top frame: returns true when it found a
    // divergence (already reported).
    bool step(bool want_path);
    // The states of a shortest cycle of internal moves from `from` back to it
    // (`from` first and last), of at most `most` moves, found breadth first in
    // the machine's order of transitions, through no explicitly divergent
    // state; empty when there is none, when more than `states_left` further
    // states would be queued (each one queued counts against it), or when
    // cancelled (which sets `cancelled`).
    std::vector<Successor> shortest_cycle(Successor const& from, std::size_t most, std::size_t& states_left,
                                          Canceller* canceller, bool& cancelled);
    // Whether the node, a successor met while shortening a path, may lie on a
    // divergence: not ruled out by its leaves' states (which depends on the
    // node alone, never on other searches' verdicts). Gives, when it may, the
    // hash of its packed bytes and its stored bytes: entered when `insert`,
    // else found (null when the store does not hold it).
    bool may_lead_to_divergence(Node const& node, bool insert, void const*& stored, std::uint64_t& hash);
    // Packs the node into the scratch words at `offset`; the hash of its packed bytes.
    std::uint64_t pack(Node const& node, std::size_t offset, std::uint32_t& bytes);
    // Pushes the node, whose stored bytes are given and at which the accessor
    // is set up for internal moves; true when it is explicitly divergent. Its
    // internal successors not known to be free of divergence become the
    // frame's pending successors, shuffled (or, when ordered_, to be tried in
    // the machine's order).
    bool push(Successor const& key, Node const& node);
    void report_divergence(bool want_path);
    // Empties the stack, leaving its nodes undecided.
    void unwind();
    NodeStatus status(Successor const& successor);
    // Sets the verdict of a stored node, in its record and among the recent nodes.
    void decide(Successor const& node, NodeStatus verdict);

    // Makes or doubles the table of recent nodes as the search grows.
    void size_recent();
    // The entry of the table of recent nodes that the hash of a node's packed bytes selects.
    Recent& recent_entry(std::uint64_t hash) { return recent_[hash & recent_mask_]; }
    // The entry that holds the node packed at `packed`, when the table of
    // recent nodes does; else null.
    Recent const* recall(void const* packed, std::uint32_t bytes, std::uint64_t hash);
    void remember(void const* stored, std::uint64_t hash, NodeStatus known);

    std::atomic<std::uint64_t> states_visited_{0};
    ParallelDivergenceChecker* checker_;
    // During a search of a machine whose structure decides states one by
    // one, that structure: successors it rules out are not searched.
    StructuralDivergences const* by_state_ = nullptr;
    std::unique_ptr<MachineAccessor> accessor_;
    // The node each push unpacks into and sets the accessor up at.
    std::unique_ptr<Node> node_for_unpacking_;
    // The divergence last found by a search that wants its path: the stack
    // from its top down.
    std::vector<Successor> path_;
    std::minstd_rand0 random_;
    // Whether the search tries internal successors in the machine's order
    // (when it looks for a path) rather than in this worker's random order.
    bool ordered_ = false;
    // This worker's place in the checker's store.
    PackedNodeStore::Block* block_ = nullptr;
    // Nodes packed before they are looked up: the node asked about, or the
    // internal successors of a node not met lately, all at once, so that
    // their slots load together.
    std::vector<std::uint64_t> scratch_;
    std::vector<Missed> missed_;
    // The nodes this worker lately met, direct-mapped by the hash of their
    // packed bytes. Most internal successors of a node were met a little
    // before (the successors of its siblings): they are recognised against
    // their stored bytes, lately read and so near at hand, and their verdicts
    // read, without a probe of the shared table.
    std::vector<Recent> recent_;
    std::uint64_t recent_mask_ = 0;
    // The stored bytes of the nodes on the stack.
    google::dense_hash_set<void const*> on_stack_;
    std::vector<Frame> stack_;
    std::vector<Successor> pending_;
};

} // namespace Corvane
