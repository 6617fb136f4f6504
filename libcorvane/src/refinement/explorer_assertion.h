#pragma once

// The engine assertions that a state-space explorer decides: the explorer run
// they share (progress task, search, reconstruction of the failure records into
// counterexamples, the final progress snapshot) and the choice of explorer by
// the storage option. Deadlock and divergence freedom (property_assertion.h)
// and refinement (refinement_assertion.h) build on it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "refinement/assertion.h"
#include "refinement/bfs_progress.h"
#include "refinement/machine_explorer.h"
#include "refinement/machine_pair_explorer.h"
#include "runtime/cancellation.h"

namespace Corvane {

class BTreeExplorerConfiguration;

// The explorer exists only during a run and belongs to the assertion; the
// explorer lock guards it, the final progress and the checker lists of the
// subclasses, so progress() may be polled from any thread. The explorer lock
// and the counterexample lock are never held together.
class ExplorerAssertion : public Assertion {
public:
    ExplorerAssertion();
    ~ExplorerAssertion() override;

    // The live snapshot during a run, a copy of the final one after it, null before.
    std::unique_ptr<Progress> progress() const override;
    std::pair<std::uint32_t, std::uint32_t> per_node_storage() const override { return per_node_storage_; }

protected:
    // Turns one failure record into a counterexample with the installed
    // explorer's path reconstruction; null when none can be made.
    virtual std::unique_ptr<Counterexample> reconstruct_counterexample(Counterexample::Reconstructor& record,
                                                                       Canceller* canceller) const = 0;

    // Installs the explorer of the next run, replacing any other.
    void install_explorer(std::unique_ptr<Explorer> explorer);
    Explorer* explorer() const { return explorer_.get(); }
    // Runs the installed, initialised explorer and rebuilds the counterexamples;
    // returns whether the check passed. Destroys the explorer at the end, under
    // the explorer lock, where on_explorer_destroyed empties the checker lists.
    bool execute_using_current_explorer(Task* task, Canceller* canceller);
    // The end of a check whose explorer's set-up a cancellation stopped (its initialise threw
    // CancelledException): as a cancelled run ends, its task says "Cancelled" and nothing was found.
    bool end_cancelled_set_up(Task* task);
    // Runs `initialise`, the set-up of `explorer`; false when a cancellation stopped it. An explorer whose
    // set-up stops (cancelled or failed) is never installed and goes here. Its node handlers joined the
    // checker lists as they were made: on_explorer_destroyed empties them first, under the explorer lock,
    // so that no later poll of progress reads a checker that has gone.
    template <class SetUpExplorer, class Initialise>
    bool set_up_explorer(std::unique_ptr<SetUpExplorer>& explorer, Initialise const& initialise)
    {
        try {
            initialise();
            return true;
        } catch (CancelledException const&) {
            discard_explorer(std::move(explorer));
            return false;
        } catch (...) {
            discard_explorer(std::move(explorer));
            throw;
        }
    }
    // Called under the explorer lock when the run's explorer goes.
    virtual void on_explorer_destroyed() {}

    std::mutex& explorer_mutex() const { return explorer_mutex_; }
    // progress() with the divergence searches of the run's checkers added to a
    // breadth-first snapshot; the checker list is read under the explorer lock.
    template <class Checker>
    std::unique_ptr<Progress> progress_with_checkers(std::vector<Checker*> const& checkers) const
    {
        std::unique_ptr<Progress> progress = ExplorerAssertion::progress();
        if (progress == nullptr || progress->kind() != 0)
            return progress;
        std::uint64_t visited = 0;
        {
            std::lock_guard<std::mutex> lock(explorer_mutex_);
            for (Checker const* checker : checkers)
                visited += checker->divergence_visited_states();
        }
        static_cast<BFSProgress&>(*progress).set_divergence_visited_states(visited);
        return progress;
    }

    // The explorers of a local run, chosen by the configured storage type.
    static std::unique_ptr<MachineExplorer> make_machine_explorer(BTreeExplorerConfiguration const& configuration,
                                                                  MachineExplorer::NodeHandlerFactory& factory,
                                                                  MachinePtr const& machine);
    static std::unique_ptr<MachinePairExplorer> make_machine_pair_explorer(
        BTreeExplorerConfiguration const& configuration, MachinePairExplorer::NodePairHandlerFactory& factory,
        MachinePtr const& specification, MachinePtr const& implementation);

private:
    // Starts the task of a run under the caller's task.
    void start_task(Task* task);
    void finish_task(bool cancelled);
    // Finishes the run's task as cancelled, with no counterexamples.
    void finish_cancelled_task();
    // Destroys an explorer that was never installed, its checkers let go first (see set_up_explorer).
    void discard_explorer(std::unique_ptr<Explorer> explorer);

    mutable std::mutex explorer_mutex_;
    std::unique_ptr<Explorer> explorer_;
    Task* check_task_ = nullptr;
    std::pair<std::uint32_t, std::uint32_t> per_node_storage_{0, 0};
    std::unique_ptr<Progress> final_progress_;
};

} // namespace Corvane
