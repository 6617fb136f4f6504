#include "refinement/parallel_divergence_checker.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "lts/events.h"
#include "lts/machine.h"
#include "lts/machine_accessor.h"
#include "runtime/cancellation.h"
#include "runtime/random_seed.h"

namespace Corvane {

namespace {

std::size_t cache_shard_count()
{
    unsigned int threads = std::thread::hardware_concurrency();
    return threads == 0 ? 64 : 16 * std::size_t{threads};
}

} // namespace

ParallelDivergenceChecker::ParallelDivergenceChecker(Machine const& machine)
    : machine_(&machine), packer_(machine.node_packer())
{
    for (std::size_t i = cache_shard_count(); i > 0; --i)
        shards_.emplace_back(packer_);
}

ParallelDivergenceChecker::~ParallelDivergenceChecker() = default;

std::unique_ptr<MachineAccessor> ParallelDivergenceChecker::new_accessor() const
{
    return machine_->new_accessor(Machine::transitions_property);
}

ParallelDivergenceChecker::Shard& ParallelDivergenceChecker::shard_for(void const* key) const
{
    return shards_[NodePacker::PackedNodeHasher(packer_)(key) % shards_.size()];
}

ParallelDivergenceChecker::NodeStatus ParallelDivergenceChecker::cached(void const* key) const
{
    Shard& shard = shard_for(key);
    std::lock_guard<std::mutex> lock(shard.mutex);
    auto found = shard.results.find(key);
    if (found == shard.results.end())
        return undecided;
    return found->second ? divergent : not_divergent;
}

void ParallelDivergenceChecker::cache(void const* key, bool is_divergent)
{
    Shard& shard = shard_for(key);
    std::lock_guard<std::mutex> lock(shard.mutex);
    shard.results.insert_or_assign(key, is_divergent);
}

ParallelDivergenceChecker::Worker::Worker(ParallelDivergenceChecker& checker)
    : checker_(&checker), accessor_(checker.new_accessor()),
      node_for_unpacking_(checker.machine_->node_for_unpacking()), random_(time_and_thread_seed()),
      statuses_(0, NodePacker::PackedNodeHasher(checker.packer_), NodePacker::PackedNodeComparator(checker.packer_))
{
    std::vector<unsigned int> sizes = checker.packer_.used_array_sizes();
    scratch_.resize(sizes.empty() ? 0 : sizes.back() / sizeof(std::uint64_t));
}

ParallelDivergenceChecker::Worker::~Worker() = default;

bool ParallelDivergenceChecker::Worker::is_divergent(Node const& node, Canceller* canceller)
{
    return search(node, false, canceller);
}

std::unique_ptr<std::vector<std::unique_ptr<Node>>>
ParallelDivergenceChecker::Worker::divergence_path(Node const& node, Canceller* canceller)
{
    if (!search(node, true, canceller)) {
        path_.reset();
        return nullptr;
    }
    std::reverse(path_->begin(), path_->end());
    return std::move(path_);
}

std::pair<void const*, ParallelDivergenceChecker::NodeStatus*>
ParallelDivergenceChecker::Worker::enter(Node const& node)
{
    unsigned int size = checker_->packer_.pack_node(node, scratch_.data());
    auto found = statuses_.find(scratch_.data());
    if (found == statuses_.end()) {
        void* key = checker_->store_.allocate(block_, size);
        std::memcpy(key, scratch_.data(), size);
        found = statuses_.emplace(key, undecided).first;
    }
    return {found->first, &found->second};
}

bool ParallelDivergenceChecker::Worker::search(Node const& node, bool want_path, Canceller* canceller)
{
    auto [key, status] = enter(node);
    if (*status == undecided)
        *status = checker_->cached(key);
    if (!want_path && *status != undecided)
        return *status == divergent;

    if (push(key)) {
        report_divergence(want_path);
        return true;
    }
    while (!stack_.empty()) {
        Frame& top = stack_.back();
        if (top.successors.empty()) {
            statuses_[top.node] = not_divergent;
            checker_->cache(top.node, false);
            stack_.pop_back();
        } else {
            void const* successor = top.successors.back();
            NodeStatus& successor_status = statuses_[successor];
            NodeStatus s = successor_status;
            if (s == undecided) {
                NodeStatus known = checker_->cached(successor);
                if (known == not_divergent)
                    s = not_divergent;
                else if (known == divergent)
                    s = divergent;
            }
            if (s == not_divergent) {
                top.successors.pop_back();
            } else if (s == on_stack || (s == divergent && !want_path)) {
                // Internal transitions close a cycle, or lead into a known divergence.
                stack_.push_back(Frame{successor, {}});
                report_divergence(want_path);
                return true;
            } else {
                top.successors.pop_back();
                if (push(successor)) {
                    report_divergence(want_path);
                    return true;
                }
            }
        }
        if (canceller != nullptr && canceller->cancelled()) {
            for (Frame const& frame : stack_)
                statuses_[frame.node] = undecided;
            stack_.clear();
            return false;
        }
    }
    return false;
}

bool ParallelDivergenceChecker::Worker::push(void const* key)
{
    ++states_visited_;
    statuses_[key] = on_stack;
    stack_.push_back(Frame{key, {}});
    Node& node = *node_for_unpacking_;
    checker_->packer_.unpack_node(key, node);
    if (checker_->machine_->is_explicitly_divergent(node))
        return true;
    std::vector<void const*>& successors = stack_.back().successors;
    accessor_->setup_for_node(node);
    accessor_->setup_for_event(TAU);
    for (; accessor_->has_current_after(); accessor_->advance_after())
        successors.push_back(enter(accessor_->current_after()).first);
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
            checker_->packer_.unpack_node(key, *path_->back());
        }
        checker_->cache(key, true);
        statuses_[key] = divergent;
        stack_.pop_back();
    }
}

} // namespace Corvane
