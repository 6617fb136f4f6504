#include "refinement/parallel_divergence_checker.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "lts/events.h"
#include "lts/machine.h"
#include "lts/machine_accessor.h"
#include "lts/node_packer.h"
#include "runtime/cancellation.h"
#include "runtime/hash.h"
#include "runtime/random_seed.h"
#include "runtime/system_resources.h"
#include "storage/key_words.h"

namespace Corvane {

namespace {

// The verdict byte stands this far before a state's packed bytes, which stay
// word-aligned.
constexpr std::uint32_t verdict_bytes = 8;

} // namespace

bool ParallelDivergenceChecker::EntryEqual::operator()(Entry const& a, Entry const& b) const
{
    if (a.packed == b.packed)
        return true;
    if (a.packed == nullptr || b.packed == nullptr || a.hash != b.hash || a.bytes != b.bytes)
        return false;
    return key_words_equal(a.packed, b.packed, a.bytes / 8);
}

ParallelDivergenceChecker::Shard::Shard()
{
    table.set_empty_key(Entry{nullptr, 0, 0});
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
        states += shard->table.size();
    }
    return states;
}

void const* ParallelDivergenceChecker::enter(void const* packed, std::uint32_t bytes, std::uint64_t hash, bool insert,
                                             bool& inserted)
{
    // The shard comes from the high half of the hash, the table's buckets from the low half.
    Shard& shard = *shards_[static_cast<std::uint32_t>(hash >> 32) % shards_.size()];
    Entry const entry{packed, static_cast<std::uint32_t>(hash), bytes};
    std::lock_guard<std::mutex> lock(shard.mutex);
    inserted = false;
    if (!insert) {
        auto const found = shard.table.find(entry);
        return found == shard.table.end() ? nullptr : found->packed;
    }
    auto const result = shard.table.insert(entry);
    inserted = result.second;
    return result.first->packed;
}

std::uint8_t ParallelDivergenceChecker::verdict(void const* packed)
{
    auto* byte = const_cast<std::uint8_t*>(static_cast<std::uint8_t const*>(packed) - verdict_bytes);
    return std::atomic_ref<std::uint8_t>(*byte).load(std::memory_order_relaxed);
}

void ParallelDivergenceChecker::set_verdict(void const* packed, NodeStatus verdict)
{
    auto* byte = const_cast<std::uint8_t*>(static_cast<std::uint8_t const*>(packed) - verdict_bytes);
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

std::uint64_t ParallelDivergenceChecker::Worker::pack(Node const& node, std::uint32_t& bytes)
{
    bytes = checker_->packer_->bytes_required_for_node(node);
    auto* record = static_cast<unsigned char*>(checker_->store_.room_for(block_, verdict_bytes + bytes));
    std::memset(record, 0, verdict_bytes);
    checker_->packer_->pack_node(node, record + verdict_bytes);
    return hash_bytes(record + verdict_bytes, bytes);
}

void const* ParallelDivergenceChecker::Worker::enter(std::uint32_t bytes, std::uint64_t hash, bool insert)
{
    void* record = checker_->store_.room_for(block_, verdict_bytes + bytes);
    bool inserted = false;
    void const* key = checker_->enter(static_cast<unsigned char*>(record) + verdict_bytes, bytes, hash, insert, inserted);
    if (inserted)
        PackedNodeStore::take(*block_, verdict_bytes + bytes);
    return key;
}

void const* ParallelDivergenceChecker::Worker::enter(Node const& node)
{
    std::uint32_t bytes = 0;
    std::uint64_t const hash = pack(node, bytes);
    return enter(bytes, hash, true);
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
    std::uint64_t const hash = pack(node, bytes);
    void const* key = enter(bytes, hash, false);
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
        key = enter(bytes, hash, true);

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
    for (; accessor_->has_current_after(); accessor_->advance_after())
        successors.push_back(enter(accessor_->current_after()));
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
