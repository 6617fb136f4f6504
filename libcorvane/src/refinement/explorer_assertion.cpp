/*
 * Runs a state-space search for an assertion and turns its failure records into counterexamples
 * and a verdict. An initialised explorer is installed first, then execute_using_current_explorer
 * runs it under a progress task, rebuilds the records and swaps the explorer for a final progress
 * snapshot. When a cancellation stops the set-up instead, end_cancelled_set_up gives the same
 * result without a search. The explorer lock guards both the explorer pointer and the snapshot, so
 * progress can be polled from another thread throughout.
 */
#include "refinement/explorer_assertion.h"

#include "refinement/btree_explorer_configuration.h"
#include "refinement/machine_pair_parallel_btree_explorer.h"
#include "refinement/machine_parallel_btree_explorer.h"
#include "refinement/progress.h"
#include "runtime/task.h"
#include "storage/btree.h"
#include "storage/lsm_tree.h"
#include "storage/merging_btree_buffer.h"
#include "storage/merging_lsm_tree_buffer.h"

namespace Corvane {

ExplorerAssertion::ExplorerAssertion() = default;

// A task still held here belongs to a run that ended in an exception.
ExplorerAssertion::~ExplorerAssertion()
{
    if (check_task_ != nullptr)
        finish_task(true);
    final_progress_.reset();
    explorer_.reset();
}

std::unique_ptr<Progress> ExplorerAssertion::progress() const
{
    std::lock_guard<std::mutex> lock(explorer_mutex_);
    if (explorer_ != nullptr)
        return explorer_->progress();
    return final_progress_ == nullptr ? nullptr : final_progress_->clone();
}

void ExplorerAssertion::install_explorer(std::unique_ptr<Explorer> explorer)
{
    // Declared before the lock, so it is destroyed after the lock is released and tearing down the
    // old explorer does not block a poll of progress.
    std::unique_ptr<Explorer> previous;
    std::lock_guard<std::mutex> lock(explorer_mutex_);
    previous = std::move(explorer_);
    explorer_ = std::move(explorer);
}

void ExplorerAssertion::start_task(Task* task)
{
    if (check_task_ != nullptr)
        finish_task(true);
    check_task_ = new Task("Checking refinement", task, false);
}

void ExplorerAssertion::finish_task(bool cancelled)
{
    // The member is cleared before the task is finished, so neither the destructor nor a later
    // start_task can finish the same task twice.
    Task* task = check_task_;
    check_task_ = nullptr;
    task->mark_as_finished(cancelled);
}

void ExplorerAssertion::finish_cancelled_task()
{
    check_task_->set_status_line("Cancelled");
    mutable_counterexamples().clear();
    finish_task(true);
}

void ExplorerAssertion::discard_explorer(std::unique_ptr<Explorer> explorer)
{
    {
        std::lock_guard<std::mutex> lock(explorer_mutex_);
        on_explorer_destroyed();
    }
    explorer.reset();
}

bool ExplorerAssertion::end_cancelled_set_up(Task* task)
{
    start_task(task);
    finish_cancelled_task();
    // A cancelled check counts as passed, as it does in execute_using_current_explorer.
    return true;
}

bool ExplorerAssertion::execute_using_current_explorer(Task* task, Canceller* canceller)
{
    start_task(task);
    // Copied because per_node_storage() must still answer after the explorer has gone.
    per_node_storage_ = explorer_->per_node_storage();
    explorer_->run(check_task_, &internal_canceller());

    bool passed = true;
    // The search listens to the internal canceller, but only the caller's canceller makes the run
    // count as cancelled. A search stopped through the internal one alone still has its records
    // rebuilt.
    if (canceller != nullptr && canceller->cancelled()) {
        finish_cancelled_task();
    } else {
        check_task_->set_status_line("Reconstructing counterexamples");
        // The verdict depends on the records, not on what can be rebuilt from them: with two
        // records of which one yields null, the check fails with a single counterexample.
        passed = reconstructors().empty();
        for (auto const& record : reconstructors()) {
            std::unique_ptr<Counterexample> counterexample = reconstruct_counterexample(*record, canceller);
            if (canceller != nullptr && canceller->cancelled())
                break;
            if (counterexample != nullptr)
                mutable_counterexamples().push_back(std::move(counterexample));
        }
        bool const cancelled = canceller != nullptr && canceller->cancelled();
        if (cancelled) {
            // A cancellation halfway through leaves a partial list, which is dropped so that the
            // outcome matches a search that was cancelled.
            mutable_counterexamples().clear();
            passed = true;
        }
        finish_task(cancelled);
    }

    // Taken while the explorer is still installed, and outside the block below because progress()
    // locks the same non-recursive mutex.
    std::unique_ptr<Progress> final_progress = progress();
    std::unique_ptr<Explorer> explorer;
    {
        std::lock_guard<std::mutex> lock(explorer_mutex_);
        final_progress_ = std::move(final_progress);
        // Snapshot and explorer change hands under one lock, so a poll sees one or the other. The
        // local then destroys the explorer after the lock is released.
        explorer = std::move(explorer_);
        on_explorer_destroyed();
    }
    return passed;
}

std::unique_ptr<MachineExplorer> ExplorerAssertion::make_machine_explorer(
    BTreeExplorerConfiguration const& configuration, MachineExplorer::NodeHandlerFactory& factory,
    MachinePtr const& machine)
{
    // The storage type is a template argument, so the run-time option needs a branch; a value
    // other than LSMTree selects the B-tree.
    if (configuration.next_level_storage_type() == StorageType::LSMTree)
        return std::make_unique<MachineParallelBTreeExplorer<LSMTree, MergingLSMTreeBuffer>>(
            factory, machine, configuration.track_counterexamples(), configuration.disk_cache_path(),
            configuration.file_cache_size());
    return std::make_unique<MachineParallelBTreeExplorer<BTree, MergingBTreeBuffer>>(
        factory, machine, configuration.track_counterexamples(), configuration.disk_cache_path(),
        configuration.file_cache_size());
}

std::unique_ptr<MachinePairExplorer> ExplorerAssertion::make_machine_pair_explorer(
    BTreeExplorerConfiguration const& configuration, MachinePairExplorer::NodePairHandlerFactory& factory,
    MachinePtr const& specification, MachinePtr const& implementation)
{
    if (configuration.next_level_storage_type() == StorageType::LSMTree)
        return std::make_unique<MachinePairParallelBTreeExplorer<LSMTree, MergingLSMTreeBuffer>>(
            factory, specification, implementation, configuration.track_counterexamples(),
            configuration.disk_cache_path(), configuration.file_cache_size());
    return std::make_unique<MachinePairParallelBTreeExplorer<BTree, MergingBTreeBuffer>>(
        factory, specification, implementation, configuration.track_counterexamples(), configuration.disk_cache_path(),
        configuration.file_cache_size());
}

} // namespace Corvane
