#include "refinement/parallel_divergence_checker.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "lts/events.h"
#include "lts/machine.h"
#include "lts/machine_accessor.h"
#include "lts/node_packer.h"
#include "runtime/cancellation.h"
#include "runtime/fatal_error.h"
#include "runtime/hash.h"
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
constexpr std::uint64_t first_shard_slots = 1024;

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

// The slot a probe for the hash reads first.
std::uint64_t first_slot(std::uint32_t low_hash, std::uint64_t mask)
{
    return low_hash & mask;
}

} // namespace

ParallelDivergenceChecker::Shard::Shard()
    : slots(std::make_unique<std::uint64_t[]>(first_shard_slots)), mask(first_shard_slots - 1)
{
    prefetch_slots.store(reinterpret_cast<std::uintptr_t>(slots.get()), std::memory_order_relaxed);
    prefetch_mask.store(mask, std::memory_order_relaxed);
}

ParallelDivergenceChecker::ParallelDivergenceChecker(Machine const& machine)
    : machine_(&machine), packer_(&machine.node_packer())
{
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
    __builtin_prefetch(reinterpret_cast<void const*>(slots + 8 * first_slot(static_cast<std::uint32_t>(hash), mask)));
}

void const* ParallelDivergenceChecker::enter(void const* packed, std::uint32_t bytes, std::uint64_t hash, bool insert,
                                             PackedNodeStore::Block*& block)
{
    Shard& shard = shard_for(hash);
    auto const low_hash = static_cast<std::uint32_t>(hash);
    std::uint64_t const tag = hash & ~address_mask;
    std::lock_guard<std::mutex> lock(shard.mutex);
    std::uint64_t index = first_slot(low_hash, shard.mask);
    for (;; index = (index + 1) & shard.mask) {
        std::uint64_t const slot = shard.slots[index];
        if (slot == 0)
            break;
        if ((slot & ~address_mask) != tag)
            continue;
        auto const* stored = reinterpret_cast<unsigned char const*>(slot & address_mask);
        if (stored_hash(stored) == low_hash && stored_bytes(stored) == bytes &&
            key_words_equal(stored, packed, bytes / 8))
            return stored;
    }
    if (!insert)
        return nullptr;
    auto* record = static_cast<unsigned char*>(store_.allocate(block, header_bytes + bytes));
    record[0] = undecided;
    record[1] = static_cast<unsigned char>(bytes);
    record[2] = static_cast<unsigned char>(bytes >> 8);
    record[3] = static_cast<unsigned char>(bytes >> 16);
    std::memcpy(record + 4, &low_hash, 4);
    std::memcpy(record + header_bytes, packed, bytes);
    auto const address = reinterpret_cast<std::uintptr_t>(record + header_bytes);
    CORVANE_ASSERT((address & ~address_mask) == 0);
    shard.slots[index] = address | tag;
    if (2 * ++shard.count > shard.mask)
        grow(shard);
    return record + header_bytes;
}

void ParallelDivergenceChecker::grow(Shard& shard)
{
    std::uint64_t const mask = 2 * shard.mask + 1;
    auto slots = std::make_unique<std::uint64_t[]>(mask + 1);
    for (std::uint64_t i = 0; i <= shard.mask; ++i) {
        std::uint64_t const slot = shard.slots[i];
        if (slot == 0)
            continue;
        std::uint64_t index = first_slot(stored_hash(reinterpret_cast<unsigned char const*>(slot & address_mask)), mask);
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
    if (!search(node, true, canceller)) {
        path_.reset();
        return nullptr;
    }
    std::reverse(path_->begin(), path_->end());
    return std::move(path_);
}

std::uint64_t ParallelDivergenceChecker::Worker::pack(Node const& node, std::size_t offset, std::uint32_t& bytes)
{
    bytes = checker_->packer_->bytes_required_for_node(node);
    scratch_.resize(offset + bytes / 8);
    checker_->packer_->pack_node(node, scratch_.data() + offset);
    return hash_bytes(scratch_.data() + offset, bytes);
}

ParallelDivergenceChecker::NodeStatus ParallelDivergenceChecker::Worker::status(void const* key) const
{
    if (on_stack_.find(key) != on_stack_.end())
        return on_stack;
    return static_cast<NodeStatus>(verdict(key));
}

bool ParallelDivergenceChecker::Worker::search(Node const& node, bool want_path, Canceller* canceller)
{
    // A node that any worker decided costs one lookup. A node without
    // internal transitions diverges only explicitly: such a node, the common
    // case, is decided without keeping it.
    std::uint32_t bytes = 0;
    std::uint64_t const hash = pack(node, 0, bytes);
    void const* key = checker_->enter(scratch_.data(), bytes, hash, false, block_);
    if (key != nullptr) {
        std::uint8_t const known = verdict(key);
        // A node known not to diverge has no path; the path of a divergent
        // one is searched for, since only the verdict is kept.
        if (known == not_divergent || (known == divergent && !want_path))
            return known == divergent;
    }
    accessor_->setup_for_node(node);
    accessor_->setup_for_event(TAU);
    if (!accessor_->has_current_after() && !checker_->machine_->is_explicitly_divergent(node))
        return false;
    if (key == nullptr)
        key = checker_->enter(scratch_.data(), bytes, hash, true, block_);

    if (push(key, node)) {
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
    Frame& top = stack_.back();
    if (top.successors.empty()) {
        set_verdict(top.node, not_divergent);
        on_stack_.erase(top.node);
        stack_.pop_back();
        return false;
    }
    void const* successor = top.successors.back();
    NodeStatus const successor_status = status(successor);
    if (successor_status == not_divergent) {
        top.successors.pop_back();
        return false;
    }
    if (successor_status == on_stack || (successor_status == divergent && !want_path)) {
        // Internal transitions close a cycle, or lead into a known divergence.
        stack_.push_back(Frame{successor, {}});
        report_divergence(want_path);
        return true;
    }
    top.successors.pop_back();
    checker_->packer_->unpack_node(successor, *node_for_unpacking_);
    accessor_->setup_for_node(*node_for_unpacking_);
    accessor_->setup_for_event(TAU);
    if (push(successor, *node_for_unpacking_)) {
        report_divergence(want_path);
        return true;
    }
    return false;
}

bool ParallelDivergenceChecker::Worker::push(void const* key, Node const& node)
{
    states_visited_.fetch_add(1, std::memory_order_relaxed);
    on_stack_.insert(key);
    stack_.push_back(Frame{key, {}});
    if (checker_->machine_->is_explicitly_divergent(node))
        return true;
    std::vector<void const*>& successors = stack_.back().successors;
    // Every successor is packed and its slot prefetched before the first is
    // looked up, so that the loads of their slots overlap.
    packed_.clear();
    std::size_t offset = 0;
    for (; accessor_->has_current_after(); accessor_->advance_after()) {
        std::uint32_t bytes = 0;
        std::uint64_t const hash = pack(accessor_->current_after(), offset, bytes);
        checker_->prefetch(hash);
        packed_.push_back(Packed{offset, bytes, hash});
        offset += bytes / 8;
    }
    successors.reserve(packed_.size());
    for (Packed const& successor : packed_)
        successors.push_back(
            checker_->enter(scratch_.data() + successor.offset, successor.bytes, successor.hash, true, block_));
    // Each worker tries the internal successors in its own random order.
    for (std::size_t i = 1; i < successors.size(); ++i) {
        std::uniform_int_distribution<std::size_t> draw(0, i);
        std::swap(successors[i], successors[draw(random_)]);
    }
    return false;
}

void ParallelDivergenceChecker::Worker::report_divergence(bool want_path)
{
    if (want_path)
        path_ = std::make_unique<std::vector<std::unique_ptr<Node>>>();
    // Every node on the stack reaches the divergence through internal transitions.
    while (!stack_.empty()) {
        void const* key = stack_.back().node;
        if (want_path) {
            path_->push_back(checker_->machine_->node_for_unpacking());
            checker_->packer_->unpack_node(key, *path_->back());
        }
        set_verdict(key, divergent);
        stack_.pop_back();
    }
    on_stack_.clear_no_resize();
}

void ParallelDivergenceChecker::Worker::unwind()
{
    // Finished nodes keep their verdicts, which are right.
    stack_.clear();
    on_stack_.clear_no_resize();
}

} // namespace Corvane
