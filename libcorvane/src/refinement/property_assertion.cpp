/*
 * Checks one machine for deadlock or divergence, on local workers or on a cluster. Both ways keep
 * the same order: build an explorer over the explored machine, initialise it from the root,
 * install it, then execute it. Each node checker is handed to its requester as an owned object,
 * while the assertion keeps a plain pointer to it from which progress is gathered. Counterexamples
 * are rebuilt from the installed explorer, so it must still be there when they are asked for.
 */
#include "refinement/property_assertion.h"

#include "cluster/master.h"
#include "lts/compact_machines.h"
#include "lts/semantic_model.h"
#include "refinement/bfs_progress.h"
#include "refinement/btree_explorer_configuration.h"
#include "refinement/cluster_checkers.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/node_checkers.h"
#include "refinement/parallel_divergence_checker.h"
#include "runtime/cancellation.h"

namespace Corvane {

// The root is cloned, so the caller keeps its own node. It comes from the supplied machine and is
// still the starting point when a compact copy replaces explored_machine_ below.
PropertyAssertion::PropertyAssertion(SemanticModel const& model, MachinePtr const& machine, Node const* root)
    : explored_machine_(machine), root_(root != nullptr ? root->clone() : machine->root_node()), machine_(machine),
      model_(model)
{
    // A model with the divergences property keeps the machine as supplied. Otherwise the copy is
    // taken only when exactly one machine comes back; an empty result leaves explored_machine_
    // unchanged.
    if ((model.properties() & Machine::divergences_property) == 0) {
        std::vector<MachinePtr> compacted = compact_machines({machine});
        if (compacted.size() == 1)
            explored_machine_ = compacted.front();
    }
}

PropertyAssertion::~PropertyAssertion() = default;

bool PropertyAssertion::execute_check(Task* task, Canceller* canceller)
{
    BTreeExplorerConfiguration const configuration;
    // Every worker asks whether its states diverge: what the machine's
    // structure tells is found on the check's workers before they start,
    // rather than by the first of them to ask while the others wait.
    if ((model_.properties() & Machine::divergences_property) != 0)
        explored_machine_->divergence_checker().structure(canceller, configuration.bfs_workers());
    // Initialised before it is installed, so that a poll of progress never
    // meets the explorer while it is still adding its workers.
    std::unique_ptr<MachineExplorer> explorer = make_machine_explorer(configuration, *this, explored_machine_);
    // False means that set-up was cancelled: the explorer is never installed, and
    // end_cancelled_set_up supplies the return value.
    if (!set_up_explorer(explorer, [&] { explorer->initialise(*root_, canceller); }))
        return end_cancelled_set_up(task);
    // Ownership leaves the local pointer here, so later code has to reach the explorer through
    // explorer().
    install_explorer(std::move(explorer));
    return execute_using_current_explorer(task, canceller);
}

// Shares the cluster run between the two assertions: they differ only in the tag and in
// `construct`, which is called with one fixed list of arguments and returns the explorer, or null.
template <class Construct>
bool PropertyAssertion::execute_check_on_cluster(Cluster::Master& master, unsigned int tag, Construct const& construct,
                                                 Task* task, Canceller* canceller)
{
    BTreeExplorerConfiguration const configuration;
    // The action returns nothing, so it reports its verdict through this captured variable.
    bool passed = true;
    master.perform_action(tag, [&](Cluster::Configuration const& cluster) {
        std::unique_ptr<MachineExplorer> explorer =
            construct(*this, explored_machine_, configuration.track_counterexamples(), configuration.disk_cache_path(),
                      configuration.file_cache_size(), model_, *this, cluster);
        if (explorer == nullptr)
            throw Cluster::NoClusterPluginError();
        if (!set_up_explorer(explorer, [&] { explorer->initialise(*root_, canceller); })) {
            passed = end_cancelled_set_up(task);
            // Leaves only the action; the verdict already stored in `passed` is returned after
            // perform_action.
            return;
        }
        install_explorer(std::move(explorer));
        passed = execute_using_current_explorer(task, canceller);
    });
    return passed;
}

// The casts are unchecked. They hold because both ways of running a check here install a
// MachineExplorer. The supplied machine_ is passed, not the compact copy that was explored.
std::unique_ptr<Counterexample> PropertyAssertion::reconstruct_counterexample(Counterexample::Reconstructor& record,
                                                                              Canceller* canceller) const
{
    return static_cast<PropertyCounterexample::Reconstructor&>(record).reconstruct(
        *static_cast<MachineExplorer const*>(explorer()), machine_, canceller);
}

DeadlockFreeAssertion::DeadlockFreeAssertion(SemanticModel const& model, MachinePtr const& machine, Node const* root,
                                             unsigned int termination_event)
    : PropertyAssertion(model, machine, root), termination_event_(termination_event)
{}

DeadlockFreeAssertion::~DeadlockFreeAssertion() = default;

std::unique_ptr<Progress> DeadlockFreeAssertion::progress() const
{
    return progress_with_checkers(checkers_);
}

// The caller owns the checker and checkers_ only borrows it, which is why on_explorer_destroyed
// must clear the list. The checker is built before the lock is taken, so explorer_mutex is held
// just for the registration.
std::unique_ptr<MachineExplorer::NodeHandler> DeadlockFreeAssertion::create_node_handler(MachineExplorer& explorer)
{
    auto checker =
        std::make_unique<DeadlockNodeChecker>(explorer, model(), &internal_canceller(), *this, termination_event_);
    std::lock_guard<std::mutex> lock(explorer_mutex());
    checkers_.push_back(checker.get());
    return checker;
}

std::unique_ptr<Counterexample> DeadlockFreeAssertion::reconstruct_counterexample(
    Counterexample::Reconstructor& record, Canceller* canceller) const
{
    return static_cast<PropertyCounterexample::Reconstructor&>(record).reconstruct(
        *static_cast<MachineExplorer const*>(explorer()), machine(), canceller, termination_event_);
}

bool DeadlockFreeAssertion::execute_check_using_cluster(Cluster::Master& master, Task* task, Canceller* canceller)
{
    // Appends the termination event to the common arguments, so that execute_check_on_cluster need
    // not know of it.
    auto const construct = [this](auto&&... arguments) {
        return Cluster::master_construct_cluster_deadlock_freedom_checker(arguments..., termination_event_);
    };
    return execute_check_on_cluster(master, Cluster::deadlock_freedom_check_tag, construct, task, canceller);
}

DivergenceFreeAssertion::~DivergenceFreeAssertion() = default;

std::unique_ptr<Progress> DivergenceFreeAssertion::progress() const
{
    return progress_with_checkers(checkers_);
}

// Registers a borrowed pointer under the lock, as the deadlock version does, but its checker needs
// no termination event.
std::unique_ptr<MachineExplorer::NodeHandler> DivergenceFreeAssertion::create_node_handler(MachineExplorer& explorer)
{
    auto checker = std::make_unique<DivergenceNodeChecker>(explorer, model(), &internal_canceller(), *this);
    std::lock_guard<std::mutex> lock(explorer_mutex());
    checkers_.push_back(checker.get());
    return checker;
}

bool DivergenceFreeAssertion::execute_check_using_cluster(Cluster::Master& master, Task* task, Canceller* canceller)
{
    return execute_check_on_cluster(master, Cluster::divergence_freedom_check_tag,
                                    Cluster::master_construct_cluster_divergence_freedom_checker, task, canceller);
}

} // namespace Corvane
