#include "refinement/parallel_divergence_checker.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "lts/events.h"
#include "lts/machine.h"
#include "lts/machine_accessor.h"
#include "lts/node_packer.h"
#include "runtime/cancellation.h"
#include "runtime/random_seed.h"

namespace Corvane {

ParallelDivergenceChecker::ParallelDivergenceChecker(Machine const& machine) : machine_(&machine), cache_(machine)
{}

ParallelDivergenceChecker::~ParallelDivergenceChecker() = default;

std::unique_ptr<MachineAccessor> ParallelDivergenceChecker::new_accessor() const
{
    return machine_->new_accessor(Machine::transitions_property);
}

ParallelDivergenceChecker::NodeStatus ParallelDivergenceChecker::cached(void const* key) const
{
    std::optional<bool> verdict = cache_.lookup(key);
    if (!verdict)
        return undecided;
    return *verdict ? divergent : not_divergent;
}

ParallelDivergenceChecker::Worker::Worker(ParallelDivergenceChecker& checker)
    : checker_(&checker), accessor_(checker.new_accessor()),
      node_for_unpacking_(checker.machine_->node_for_unpacking()), random_(time_and_thread_seed()),
      statuses_(*checker.machine_, checker.store_)
{}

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

bool ParallelDivergenceChecker::Worker::search(Node const& node, bool want_path, Canceller* canceller)
{
    // Without internal transitions a node diverges only explicitly: such a
    // node, the common case, is decided without packing it or keeping it.
    accessor_->setup_for_node(node);
    accessor_->setup_for_event(TAU);
    if (!accessor_->has_current_after() && !checker_->machine_->is_explicitly_divergent(node))
        return false;
    auto entered = statuses_.lookup_or_insert(node, undecided);
    void const* key = entered.packed;
    if (*entered.value == undecided)
        *entered.value = checker_->cached(key);
    // A path is searched for even when the verdict is known, to find the path itself.
    if (!want_path && *entered.value != undecided)
        return *entered.value == divergent;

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
        statuses_[top.node] = not_divergent;
        checker_->cache_.insert(top.node, false);
        stack_.pop_back();
        return false;
    }
    void const* successor = top.successors.back();
    NodeStatus status = status_with_cache(successor);
    if (status == not_divergent) {
        top.successors.pop_back();
        return false;
    }
    if (status == on_stack || (status == divergent && !want_path)) {
        // Internal transitions close a cycle, or lead into a known divergence.
        stack_.push_back(Frame{successor, {}});
        report_divergence(want_path);
        return true;
    }
    top.successors.pop_back();
    checker_->machine_->node_packer().unpack_node(successor, *node_for_unpacking_);
    if (push(successor, *node_for_unpacking_)) {
        report_divergence(want_path);
        return true;
    }
    return false;
}

ParallelDivergenceChecker::NodeStatus ParallelDivergenceChecker::Worker::status_with_cache(void const* key)
{
    NodeStatus& status = statuses_[key];
    // Kept in the status map, so that the next visit needs no lock.
    if (status == undecided)
        status = checker_->cached(key);
    return status;
}

bool ParallelDivergenceChecker::Worker::push(void const* key, Node const& node)
{
    states_visited_.fetch_add(1, std::memory_order_relaxed);
    statuses_[key] = on_stack;
    stack_.push_back(Frame{key, {}});
    if (checker_->machine_->is_explicitly_divergent(node))
        return true;
    std::vector<void const*>& successors = stack_.back().successors;
    accessor_->setup_for_node(node);
    accessor_->setup_for_event(TAU);
    for (; accessor_->has_current_after(); accessor_->advance_after())
        successors.push_back(statuses_.lookup_or_insert(accessor_->current_after(), undecided).packed);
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
            checker_->machine_->node_packer().unpack_node(key, *path_->back());
        }
        checker_->cache_.insert(key, true);
        statuses_[key] = divergent;
        stack_.pop_back();
    }
}

void ParallelDivergenceChecker::Worker::unwind()
{
    // Finished nodes keep their verdicts, which are right.
    for (Frame const& frame : stack_)
        statuses_[frame.node] = undecided;
    stack_.clear();
}

} // namespace Corvane
