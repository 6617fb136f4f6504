#include "refinement/parallel_divergence_checker.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "lts/events.h"
#include "lts/int_node.h"
#include "lts/machine.h"
#include "lts/machine_accessor.h"
#include "lts/node_packer.h"
#include "runtime/cancellation.h"
#include "runtime/fatal_error.h"
#include "runtime/hash.h"
#include "runtime/out_of_memory.h"
#include "runtime/random_seed.h"
#include "runtime/system_resources.h"
#include "storage/key_words.h"

namespace Corvane {

namespace {

// A record's header stands this far before its packed bytes, which stay
// word-aligned: byte 0 the verdict, bytes 1-3 the packed size, bytes 4-7 the
// low half of the hash.
constexpr std::uint32_t header_bytes = 8;
constexpr std::uint64_t address_mask = (std::uint64_t{1} << 48) - 1;
// Every machine a check reads has a checker of many shards, most of which a
// small check never fills: a shard starts with a cache line of slots and
// doubles as it fills.
constexpr std::uint64_t first_shard_slots = 8;

std::uint32_t stored_bytes(unsigned char const* packed)
{
    return std::uint32_t{packed[-7]} | std::uint32_t{packed[-6]} << 8 | std::uint32_t{packed[-5]} << 16;
}

std::uint32_t stored_hash(unsigned char const* packed)
{
    std::uint32_t hash;
    std::memcpy(&hash, packed - 4, 4);
    return hash;
}

// A slot holds a record's address (8-aligned, below 2^48) with 19 bits of its
// hash: the top 16 above the address and the 3 below them in its low bits.
constexpr std::uint64_t tag_mask = ~address_mask | 7;
constexpr unsigned int slot_tag_bits = 19;

std::uint64_t slot_tag(std::uint64_t hash)
{
    return (hash & ~address_mask) | ((hash >> 45) & 7);
}

void const* slot_address(std::uint64_t slot)
{
    return reinterpret_cast<void const*>(slot & address_mask & ~std::uint64_t{7});
}

// The states of a breadth-first search from the first one reached to the one at `index`: each entry
// holds its state and the index of the entry it was reached from, the first entry standing at 0.
template <class Reached>
auto way_to(std::vector<Reached> const& reached, std::size_t index)
{
    std::vector<decltype(Reached::state)> way;
    for (std::size_t j = index;; j = reached[j].parent) {
        way.push_back(reached[j].state);
        if (j == 0)
            break;
    }
    std::reverse(way.begin(), way.end());
    return way;
}

// The slot a probe for the hash reads first: taken from the 19 bits of the
// hash a slot holds and, for tables of more slots, the low half of the hash
// (kept in the record), so that a table of up to 2^19 slots grows without
// reading its records.
std::uint64_t first_slot(std::uint64_t hash, std::uint64_t mask)
{
    return ((hash >> 45) | (std::uint64_t{static_cast<std::uint32_t>(hash)} << slot_tag_bits)) & mask;
}

// The same from a slot, and the record it names when the table is larger.
std::uint64_t first_slot_of(std::uint64_t slot, std::uint64_t mask)
{
    std::uint64_t const top = (slot >> 48) << 3 | (slot & 7);
    if (mask >> slot_tag_bits == 0)
        return top & mask;
    return (top | std::uint64_t{stored_hash(static_cast<unsigned char const*>(slot_address(slot)))}
                      << slot_tag_bits) &
           mask;
}

} // namespace

void ParallelDivergenceChecker::SlotsDeleter::operator()(std::uint64_t* slots) const
{
    std::free(slots);
}

std::unique_ptr<std::uint64_t[], ParallelDivergenceChecker::SlotsDeleter> ParallelDivergenceChecker::new_slots(
    std::uint64_t count)
{
    auto* slots = static_cast<std::uint64_t*>(std::calloc(count, sizeof(std::uint64_t)));
    if (slots == nullptr)
        throw_out_of_memory("allocate", count * sizeof(std::uint64_t));
    return std::unique_ptr<std::uint64_t[], SlotsDeleter>(slots);
}

ParallelDivergenceChecker::Shard::Shard() : slots(new_slots(first_shard_slots)), mask(first_shard_slots - 1)
{
    prefetch_slots.store(reinterpret_cast<std::uintptr_t>(slots.get()), std::memory_order_relaxed);
    prefetch_mask.store(mask, std::memory_order_relaxed);
}

ParallelDivergenceChecker::ParallelDivergenceChecker(Machine const& machine, Structure structure,
                                                     std::size_t shortening_states)
    : machine_(&machine), packer_(&machine.node_packer()), shortening_states_(shortening_states)
{
    if (structure == Structure::search) {
        structure_.emplace();
        structure_known_.store(true, std::memory_order_release);
    }
    std::size_t const count = shard_count_for(hardware_thread_count());
    shards_.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        shards_.push_back(std::make_unique<Shard>());
}

ParallelDivergenceChecker::~ParallelDivergenceChecker() = default;

std::unique_ptr<MachineAccessor> ParallelDivergenceChecker::new_accessor() const
{
    return machine_->new_accessor(Machine::transitions_property);
}

StructuralDivergences const* ParallelDivergenceChecker::structure(Canceller* canceller, unsigned int threads,
                                                                  TauTargets const* tau)
{
    if (structure_known_.load(std::memory_order_acquire))
        return &*structure_;
    std::lock_guard<std::mutex> lock(structure_mutex_);
    if (!structure_known_.load(std::memory_order_relaxed)) {
        structure_ = StructuralDivergences::of(*machine_, canceller, threads, tau);
        if (!structure_)
            return nullptr;
        structure_known_.store(true, std::memory_order_release);
    }
    return &*structure_;
}

std::uint64_t ParallelDivergenceChecker::entered_states() const
{
    std::uint64_t states = 0;
    for (auto const& shard : shards_) {
        std::lock_guard<std::mutex> lock(shard->mutex);
        states += shard->count;
    }
    return states;
}

void ParallelDivergenceChecker::prefetch(std::uint64_t hash)
{
    Shard const& shard = shard_for(hash);
    // Slots and mask may belong to different sizes of the table while another
    // worker grows it: a prefetch only hints, and never faults.
    std::uintptr_t const slots = shard.prefetch_slots.load(std::memory_order_relaxed);
    std::uint64_t const mask = shard.prefetch_mask.load(std::memory_order_relaxed);
    __builtin_prefetch(reinterpret_cast<void const*>(slots + 8 * first_slot(hash, mask)));
}

bool ParallelDivergenceChecker::holds(void const* stored, void const* packed, std::uint32_t bytes, std::uint64_t hash)
{
    auto const* record = static_cast<unsigned char const*>(stored);
    return stored_hash(record) == static_cast<std::uint32_t>(hash) && stored_bytes(record) == bytes &&
           key_words_equal(record, packed, bytes / 8);
}

void const* ParallelDivergenceChecker::enter(void const* packed, std::uint32_t bytes, std::uint64_t hash, bool insert,
                                             PackedNodeStore::Block*& block)
{
    bool entered = false;
    return look_up(packed, bytes, hash, insert ? Lookup::enter : Lookup::find, block, entered);
}

void const* ParallelDivergenceChecker::probe(void const* packed, std::uint32_t bytes, std::uint64_t hash,
                                             PackedNodeStore::Block*& block, bool& entered)
{
    return look_up(packed, bytes, hash, Lookup::probe, block, entered);
}

void const* ParallelDivergenceChecker::look_up(void const* packed, std::uint32_t bytes, std::uint64_t hash,
                                               Lookup lookup, PackedNodeStore::Block*& block, bool& entered)
{
    Shard& shard = shard_for(hash);
    std::uint64_t const tag = slot_tag(hash);
    std::lock_guard<std::mutex> lock(shard.mutex);
    std::uint64_t index = first_slot(hash, shard.mask);
    for (;; index = (index + 1) & shard.mask) {
        std::uint64_t const slot = shard.slots[index];
        if (slot == 0)
            break;
        if ((slot & tag_mask) != tag)
            continue;
        auto const* stored = static_cast<unsigned char const*>(slot_address(slot));
        if (lookup == Lookup::probe) {
            // The header and the first bytes, which a comparison reads first.
            __builtin_prefetch(stored - header_bytes);
            entered = false;
            return stored;
        }
        if (holds(stored, packed, bytes, hash))
            return stored;
    }
    if (lookup == Lookup::find)
        return nullptr;
    entered = true;
    return insert_at(shard, index, packed, bytes, hash, block);
}

void const* ParallelDivergenceChecker::insert_at(Shard& shard, std::uint64_t index, void const* packed,
                                                 std::uint32_t bytes, std::uint64_t hash,
                                                 PackedNodeStore::Block*& block)
{
    auto const low_hash = static_cast<std::uint32_t>(hash);
    auto* record = static_cast<unsigned char*>(store_.allocate(block, header_bytes + bytes));
    record[0] = undecided;
    record[1] = static_cast<unsigned char>(bytes);
    record[2] = static_cast<unsigned char>(bytes >> 8);
    record[3] = static_cast<unsigned char>(bytes >> 16);
    std::memcpy(record + 4, &low_hash, 4);
    std::memcpy(record + header_bytes, packed, bytes);
    auto const address = reinterpret_cast<std::uintptr_t>(record + header_bytes);
    CORVANE_ASSERT((address & tag_mask) == 0);
    shard.slots[index] = address | slot_tag(hash);
    if (!has_entries_.load(std::memory_order_relaxed))
        has_entries_.store(true, std::memory_order_relaxed);
    if (4 * ++shard.count > 3 * shard.mask)
        grow(shard);
    return record + header_bytes;
}

void ParallelDivergenceChecker::grow(Shard& shard)
{
    std::uint64_t const mask = 2 * shard.mask + 1;
    auto slots = new_slots(mask + 1);
    // Past 2^19 slots each slot's record is read for its hash: the records a
    // few slots ahead start loading first.
    bool const reads_records = mask >> slot_tag_bits != 0;
    constexpr std::uint64_t ahead = 8;
    for (std::uint64_t i = 0; i <= shard.mask; ++i) {
        if (reads_records && i + ahead <= shard.mask && shard.slots[i + ahead] != 0)
            __builtin_prefetch(static_cast<unsigned char const*>(slot_address(shard.slots[i + ahead])) - 4);
        std::uint64_t const slot = shard.slots[i];
        if (slot == 0)
            continue;
        std::uint64_t index = first_slot_of(slot, mask);
        while (slots[index] != 0)
            index = (index + 1) & mask;
        slots[index] = slot;
    }
    shard.slots = std::move(slots);
    shard.mask = mask;
    shard.prefetch_slots.store(reinterpret_cast<std::uintptr_t>(shard.slots.get()), std::memory_order_relaxed);
    shard.prefetch_mask.store(mask, std::memory_order_relaxed);
}

std::uint8_t ParallelDivergenceChecker::verdict(void const* packed)
{
    auto* byte = const_cast<std::uint8_t*>(static_cast<std::uint8_t const*>(packed) - header_bytes);
    return std::atomic_ref<std::uint8_t>(*byte).load(std::memory_order_relaxed);
}

void ParallelDivergenceChecker::set_verdict(void const* packed, NodeStatus verdict)
{
    auto* byte = const_cast<std::uint8_t*>(static_cast<std::uint8_t const*>(packed) - header_bytes);
    std::atomic_ref<std::uint8_t>(*byte).store(verdict, std::memory_order_relaxed);
}

ParallelDivergenceChecker::Worker::Worker(ParallelDivergenceChecker& checker)
    : checker_(&checker), accessor_(checker.new_accessor()),
      node_for_unpacking_(checker.machine_->node_for_unpacking()), random_(time_and_thread_seed())
{
    on_stack_.set_empty_key(nullptr);
    on_stack_.set_deleted_key(reinterpret_cast<void const*>(std::uintptr_t{1}));
}

ParallelDivergenceChecker::Worker::~Worker() = default;

bool ParallelDivergenceChecker::Worker::is_divergent(Node const& node, Canceller* canceller)
{
    return search(node, false, canceller);
}

std::unique_ptr<std::vector<std::unique_ptr<Node>>> ParallelDivergenceChecker::Worker::divergence_path(
    Node const& node, Canceller* canceller)
{
    // The verdict first, searched as for is_divergent: most states asked do
    // not diverge. The path of one that does is searched for in the
    // machine's order, so that the same state always gets the same path.
    if (!search(node, false, canceller))
        return nullptr;
    // Back to the random order however the search ends, a throw included.
    struct InOrder {
        bool& ordered;
        explicit InOrder(bool& flag) : ordered(flag) { ordered = true; }
        ~InOrder() { ordered = false; }
    };
    bool found = false;
    {
        InOrder const in_order(ordered_);
        found = search(node, true, canceller);
    }
    std::vector<Successor> keys = std::move(path_);
    path_.clear();
    if (!found)
        return nullptr;
    std::reverse(keys.begin(), keys.end());
    if (!shorten(keys, canceller))
        return nullptr;
    auto path = std::make_unique<std::vector<std::unique_ptr<Node>>>();
    path->reserve(keys.size());
    for (Successor const& key : keys) {
        path->push_back(checker_->machine_->node_for_unpacking());
        checker_->packer_->unpack_node(key.node, *path->back());
    }
    return path;
}

bool ParallelDivergenceChecker::Worker::shorten(std::vector<Successor>& path, Canceller* canceller)
{
    Machine const& machine = *checker_->machine_;
    // Divergences of fewer moves than the bound are looked for: at first of
    // as few as the path found, then of fewer than the best found.
    std::size_t bound = path.size();
    std::size_t states_left = checker_->shortening_states_;
    bool cancelled = false;
    // Every state within reach of a divergence of fewer moves, breadth first:
    // the first of them that is explicitly divergent or lies on a cycle short
    // enough ends the best divergence. What is visited, and counted against
    // the bound, depends only on the machine and the node: never on verdicts
    // that other searches (random in their order) left in the store.
    struct Reached {
        Successor state;
        std::size_t parent;
        std::size_t moves;
    };
    std::vector<Reached> reached{Reached{path.front(), 0, 0}};
    google::dense_hash_set<void const*> seen;
    seen.set_empty_key(nullptr);
    seen.insert(path.front().node);
    for (std::size_t i = 0; i < reached.size() && reached[i].moves < bound; ++i) {
        if (canceller != nullptr && canceller->cancelled())
            return false;
        std::size_t const moves = reached[i].moves;
        Successor const state = reached[i].state;
        checker_->packer_->unpack_node(state.node, *node_for_unpacking_);
        if (machine.is_explicitly_divergent(*node_for_unpacking_)) {
            // No divergence after it has fewer moves.
            path = way_to(reached, i);
            break;
        }
        if (moves + 1 < bound) {
            std::vector<Successor> cycle = shortest_cycle(state, bound - moves - 1, states_left, canceller, cancelled);
            if (cancelled)
                return false;
            if (!cycle.empty()) {
                path = way_to(reached, i);
                path.insert(path.end(), cycle.begin() + 1, cycle.end());
                bound = path.size() - 1;
            }
        }
        if (moves + 1 >= bound)
            continue;
        checker_->packer_->unpack_node(state.node, *node_for_unpacking_);
        accessor_->setup_for_node(*node_for_unpacking_);
        accessor_->setup_for_event(TAU);
        for (; accessor_->has_current_after(); accessor_->advance_after()) {
            void const* stored = nullptr;
            std::uint64_t hash = 0;
            // Only states that are queued are entered in the store: once the
            // bound is reached, one not stored is new and ends the search.
            if (!may_lead_to_divergence(accessor_->current_after(), states_left > 0, stored, hash))
                continue;
            if (stored == nullptr)
                return true;
            if (!seen.insert(stored).second)
                continue;
            if (states_left == 0)
                return true;
            --states_left;
            reached.push_back(Reached{Successor{stored, hash}, i, moves + 1});
        }
    }
    return true;
}

bool ParallelDivergenceChecker::Worker::may_lead_to_divergence(Node const& node, bool insert, void const*& stored,
                                                               std::uint64_t& hash)
{
    if (by_state_ != nullptr && !by_state_->may_diverge(node))
        return false;
    std::uint32_t bytes = 0;
    hash = pack(node, 0, bytes);
    stored = checker_->enter(scratch_.data(), bytes, hash, insert, block_);
    return true;
}

std::vector<ParallelDivergenceChecker::Worker::Successor> ParallelDivergenceChecker::Worker::shortest_cycle(
    Successor const& from, std::size_t most, std::size_t& states_left, Canceller* canceller, bool& cancelled)
{
    struct Reached {
        Successor state;
        std::size_t parent;
    };
    std::vector<Reached> reached{Reached{from, 0}};
    google::dense_hash_set<void const*> seen;
    seen.set_empty_key(nullptr);
    seen.insert(from.node);
    std::size_t layer = 0;
    for (std::size_t moves = 1; moves <= most && layer < reached.size(); ++moves) {
        std::size_t const layer_end = reached.size();
        for (std::size_t i = layer; i < layer_end; ++i) {
            if (canceller != nullptr && canceller->cancelled()) {
                cancelled = true;
                return {};
            }
            checker_->packer_->unpack_node(reached[i].state.node, *node_for_unpacking_);
            accessor_->setup_for_node(*node_for_unpacking_);
            accessor_->setup_for_event(TAU);
            for (; accessor_->has_current_after(); accessor_->advance_after()) {
                Node const& successor = accessor_->current_after();
                void const* stored = nullptr;
                std::uint64_t hash = 0;
                // Only states that are queued are entered in the store: those
                // of the last layer and the explicitly divergent ones are only
                // compared with `from`, and once the bound is reached, one not
                // stored is new and ends the search.
                bool const queues = moves < most && !checker_->machine_->is_explicitly_divergent(successor);
                if (!may_lead_to_divergence(successor, queues && states_left > 0, stored, hash))
                    continue;
                if (stored == from.node) {
                    std::vector<Successor> cycle = way_to(reached, i);
                    cycle.push_back(from);
                    return cycle;
                }
                if (!queues)
                    continue;
                if (stored == nullptr)
                    return {};
                if (!seen.insert(stored).second)
                    continue;
                if (states_left == 0)
                    return {};
                --states_left;
                reached.push_back(Reached{Successor{stored, hash}, i});
            }
        }
        layer = layer_end;
    }
    return {};
}

std::uint64_t ParallelDivergenceChecker::Worker::pack(Node const& node, std::size_t offset, std::uint32_t& bytes)
{
    bytes = checker_->packer_->bytes_required_for_node(node);
    if (scratch_.size() < offset + bytes / 8)
        scratch_.resize(offset + bytes / 8);
    checker_->packer_->pack_node(node, scratch_.data() + offset);
    return hash_bytes(scratch_.data() + offset, bytes);
}

void ParallelDivergenceChecker::Worker::size_recent()
{
    // The table starts small, so that a worker asked about a few nodes costs
    // little, and doubles (forgetting what it held) while it has fewer entries
    // than the states this worker visited, up to its largest size.
    std::uint64_t const entries = recent_.size();
    if (entries != 0 && (entries >= states_visited_.load(std::memory_order_relaxed) || entries >= recent_entries))
        return;
    std::uint64_t const next = entries == 0 ? 64 : 2 * entries;
    for (Recent& entry : recent_)
        entry.stored = 0;
    recent_.resize(next);
    recent_mask_ = next - 1;
}

ParallelDivergenceChecker::Worker::Recent const* ParallelDivergenceChecker::Worker::recall(void const* packed,
                                                                                         std::uint32_t bytes,
                                                                                         std::uint64_t hash)
{
    if (recent_.empty())
        return nullptr;
    Recent const& entry = recent_entry(hash);
    if (entry.stored == 0 || entry.hash != hash ||
        !holds(reinterpret_cast<void const*>(entry.stored & ~std::uintptr_t{3}), packed, bytes, hash))
        return nullptr;
    return &entry;
}

void ParallelDivergenceChecker::Worker::remember(void const* stored, std::uint64_t hash, NodeStatus known)
{
    auto const address = reinterpret_cast<std::uintptr_t>(stored);
    if (recent_.empty() || (address & 3) != 0)
        return;
    Recent& entry = recent_entry(hash);
    entry.hash = hash;
    entry.stored = address | known;
}

namespace {

void const* recent_address(std::uintptr_t stored)
{
    return reinterpret_cast<void const*>(stored & ~std::uintptr_t{3});
}

} // namespace

void ParallelDivergenceChecker::Worker::decide(Successor const& node, NodeStatus verdict)
{
    set_verdict(node.node, verdict);
    if (recent_.empty())
        return;
    Recent& entry = recent_entry(node.hash);
    if (entry.stored != 0 && recent_address(entry.stored) == node.node)
        entry.stored = reinterpret_cast<std::uintptr_t>(node.node) | verdict;
}

ParallelDivergenceChecker::NodeStatus ParallelDivergenceChecker::Worker::status(Successor const& successor)
{
    if (on_stack_.find(successor.node) != on_stack_.end())
        return on_stack;
    if (!recent_.empty()) {
        Recent& entry = recent_entry(successor.hash);
        if (entry.stored != 0 && recent_address(entry.stored) == successor.node) {
            auto const known = static_cast<NodeStatus>(entry.stored & 3);
            if (known == divergent || known == not_divergent)
                return known;
            // Another worker may have decided it since.
            auto const now = static_cast<NodeStatus>(verdict(successor.node));
            entry.stored = reinterpret_cast<std::uintptr_t>(successor.node) | now;
            return now;
        }
    }
    return static_cast<NodeStatus>(verdict(successor.node));
}

bool ParallelDivergenceChecker::Worker::search(Node const& node, bool want_path, Canceller* canceller)
{
    // What the structure decides needs no search and no table.
    by_state_ = nullptr;
    if (StructuralDivergences const* known = checker_->structure(canceller)) {
        if (known->kind() == StructuralDivergences::Kind::none)
            return false;
        if (known->kind() == StructuralDivergences::Kind::explicitly) {
            bool const diverges = known->diverges(static_cast<IntNode const&>(node).state());
            if (!diverges || !want_path)
                return diverges;
        }
        if (known->kind() == StructuralDivergences::Kind::by_state) {
            if (!known->may_diverge(node))
                return false;
            by_state_ = known;
        }
    }
    // A node that any worker decided costs one lookup, or none when this
    // worker met it lately. A node without internal transitions diverges only
    // explicitly: such a node, the common case, is decided without keeping it.
    // A node known not to diverge has no path; the path of a divergent one is
    // searched for, since only the verdict is kept.
    auto const decided = [want_path](void const* key) {
        std::uint8_t const known = verdict(key);
        return known == not_divergent || (known == divergent && !want_path);
    };
    std::uint32_t bytes = 0;
    std::uint64_t hash = 0;
    void const* key = nullptr;
    bool const has_entries = checker_->has_entries_.load(std::memory_order_relaxed);
    if (has_entries) {
        hash = pack(node, 0, bytes);
        // Its slot loads while the recent nodes are asked.
        checker_->prefetch(hash);
        if (Recent const* met = recall(scratch_.data(), bytes, hash))
            key = recent_address(met->stored);
        else
            key = checker_->enter(scratch_.data(), bytes, hash, false, block_);
    }
    if (key != nullptr && decided(key))
        return verdict(key) == divergent;
    accessor_->setup_for_node(node);
    accessor_->setup_for_event(TAU);
    if (!accessor_->has_current_after() && !checker_->machine_->is_explicitly_divergent(node))
        return false;
    if (key == nullptr) {
        if (!has_entries)
            hash = pack(node, 0, bytes);
        key = checker_->enter(scratch_.data(), bytes, hash, true, block_);
        // Another worker may have entered and decided it meanwhile.
        if (decided(key))
            return verdict(key) == divergent;
    }

    if (push(Successor{key, hash}, node)) {
        report_divergence(want_path);
        return true;
    }
    while (!stack_.empty()) {
        if (step(want_path))
            return true;
        if (canceller != nullptr && canceller->cancelled()) {
            unwind();
            return false;
        }
    }
    return false;
}

bool ParallelDivergenceChecker::Worker::step(bool want_path)
{
    Frame const& top = stack_.back();
    if (pending_.size() == top.first_pending) {
        decide(top.node, not_divergent);
        on_stack_.erase(top.node.node);
        stack_.pop_back();
        return false;
    }
    Successor const successor = pending_.back();
    NodeStatus const successor_status = status(successor);
    if (successor_status == not_divergent) {
        pending_.pop_back();
        return false;
    }
    if (successor_status == on_stack || (successor_status == divergent && !want_path)) {
        // Internal transitions close a cycle, or lead into a known divergence.
        stack_.push_back(Frame{successor, pending_.size()});
        report_divergence(want_path);
        return true;
    }
    pending_.pop_back();
    checker_->packer_->unpack_node(successor.node, *node_for_unpacking_);
    accessor_->setup_for_node(*node_for_unpacking_);
    accessor_->setup_for_event(TAU);
    if (push(successor, *node_for_unpacking_)) {
        report_divergence(want_path);
        return true;
    }
    return false;
}

bool ParallelDivergenceChecker::Worker::push(Successor const& key, Node const& node)
{
    states_visited_.fetch_add(1, std::memory_order_relaxed);
    size_recent();
    on_stack_.insert(key.node);
    std::size_t const first = pending_.size();
    stack_.push_back(Frame{key, first});
    if (checker_->machine_->is_explicitly_divergent(node))
        return true;
    // A successor this worker lately met is recognised without looking it up,
    // and one it then knew not to diverge is dropped at once.
    // The others are packed and their slots in the table prefetched, all
    // before the first is probed; then each slot is probed and the record it
    // names starts loading; then the records are compared. So the loads
    // overlap.
    missed_.clear();
    std::size_t offset = 0;
    for (; accessor_->has_current_after(); accessor_->advance_after()) {
        Node const& successor = accessor_->current_after();
        // A successor that its leaves' states keep from diverging is not searched.
        if (by_state_ != nullptr && !by_state_->may_diverge(successor))
            continue;
        std::uint32_t bytes = 0;
        std::uint64_t const hash = pack(successor, offset, bytes);
        // (In the machine's order, every successor takes its turn below.)
        if (Recent const* met = ordered_ ? nullptr : recall(scratch_.data() + offset, bytes, hash)) {
            if ((met->stored & 3) != not_divergent)
                pending_.push_back(Successor{recent_address(met->stored), hash});
            continue;
        }
        checker_->prefetch(hash);
        missed_.push_back(Missed{offset, bytes, hash, false, nullptr});
        offset += bytes / 8;
    }
    for (Missed& successor : missed_)
        successor.stored = checker_->probe(scratch_.data() + successor.offset, successor.bytes, successor.hash, block_,
                                           successor.entered);
    for (Missed& successor : missed_) {
        void const* packed = scratch_.data() + successor.offset;
        if (!successor.entered && !holds(successor.stored, packed, successor.bytes, successor.hash))
            successor.stored = checker_->enter(packed, successor.bytes, successor.hash, true, block_);
        auto const known = static_cast<NodeStatus>(verdict(successor.stored));
        remember(successor.stored, successor.hash, known);
        if (known != not_divergent)
            pending_.push_back(Successor{successor.stored, successor.hash});
    }
    // Taken from the back: the first in the machine's order is tried first.
    if (ordered_) {
        std::reverse(pending_.begin() + static_cast<std::ptrdiff_t>(first), pending_.end());
        return false;
    }
    // Each worker tries the internal successors in its own random order.
    for (std::size_t i = first + 1; i < pending_.size(); ++i) {
        std::uniform_int_distribution<std::size_t> draw(first, i);
        std::swap(pending_[i], pending_[draw(random_)]);
    }
    return false;
}

void ParallelDivergenceChecker::Worker::report_divergence(bool want_path)
{
    path_.clear();
    // Every node on the stack reaches the divergence through internal transitions.
    while (!stack_.empty()) {
        Successor const key = stack_.back().node;
        if (want_path)
            path_.push_back(key);
        decide(key, divergent);
        stack_.pop_back();
    }
    pending_.clear();
    on_stack_.clear_no_resize();
}

void ParallelDivergenceChecker::Worker::unwind()
{
    // Finished nodes keep their verdicts, which are right.
    stack_.clear();
    pending_.clear();
    on_stack_.clear_no_resize();
}

} // namespace Corvane
