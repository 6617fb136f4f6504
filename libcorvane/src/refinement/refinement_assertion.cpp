/*
 * Checks whether an implementation refines a specification by exploring pairs of their nodes, on
 * local workers or on a cluster. A local check may first make a run that defers divergences; if
 * that run settles nothing, an ordinary run with a new explorer follows. Each run initialises its
 * explorer before installing and executing it, and the pair checkers made for it are also listed
 * here for progress. The modifying variant lets the base check finish and then rewrites or drops
 * its counterexamples.
 */
#include "refinement/refinement_assertion.h"

#include "cluster/master.h"
#include "lts/compact_machines.h"
#include "lts/semantic_model.h"
#include "refinement/bfs_progress.h"
#include "refinement/btree_explorer_configuration.h"
#include "refinement/cluster_checkers.h"
#include "refinement/counterexamples/refinement_counterexample.h"
#include "refinement/parallel_divergence_checker.h"
#include "refinement/refinement_node_pair_checker.h"
#include "refinement/structural_divergences.h"
#include "runtime/fatal_error.h"
#include "runtime/cancellation.h"

namespace Corvane {

namespace {

// A given root is cloned, so the assertion owns its node in either case; null selects the
// machine's own root.
std::unique_ptr<Node> root_or_own(Node const* root, Machine const& machine)
{
    return root != nullptr ? root->clone() : machine.root_node();
}

} // namespace

RefinementAssertion::RefinementAssertion(SemanticModel const& model, MachinePtr const& specification,
                                         MachinePtr const& implementation, Node const* specification_root,
                                         Node const* implementation_root)
    : explored_specification_(specification), specification_root_(root_or_own(specification_root, *specification)),
      explored_implementation_(implementation), implementation_root_(root_or_own(implementation_root, *implementation)),
      specification_(specification), implementation_(implementation), model_(model)
{
    if ((model.properties() & Machine::divergences_property) == 0) {
        std::vector<MachinePtr> compacted = compact_machines({specification, implementation});
        // Both machines are replaced or neither is. The results are read in the order of the
        // request: index 0 is the specification and index 1 the implementation.
        if (compacted.size() == 2) {
            explored_specification_ = compacted[0];
            explored_implementation_ = compacted[1];
        }
    }
}

RefinementAssertion::~RefinementAssertion() = default;

// Returns a verdict when this run settles the check, and an empty optional when the caller must
// make the ordinary run, either because the conditions are not met or because the run found a
// failure that has to be looked for again.
std::optional<bool> RefinementAssertion::execute_deferring_divergences(
    BTreeExplorerConfiguration const& configuration, Task* task, Canceller* canceller)
{
    if ((model_.properties() & Machine::divergences_property) == 0 ||
        !explored_implementation_->new_accessor(model_.properties())->diverges_by_own_internal_moves())
        return std::nullopt;
    // Found on the check's workers before they start, rather than by the first
    // of them to ask while the others wait.
    StructuralDivergences const* structure =
        explored_implementation_->divergence_checker().structure(canceller, configuration.bfs_workers());
    // Deferral is used only when a single counterexample is wanted and the structure leaves the
    // question open, that is, its kind is unknown or by_state. With two wanted counterexamples,
    // for example, the ordinary run is made at once.
    if (desired_counterexamples() != 1 || structure == nullptr ||
        (structure->kind() != StructuralDivergences::Kind::unknown &&
         structure->kind() != StructuralDivergences::Kind::by_state))
        return std::nullopt;
    // Lives on this stack frame; create_node_pair_handler passes its address to each checker made
    // while deferred_ is set. It must therefore be set before the explorer is initialised.
    DeferredDivergences deferred(*structure, internal_canceller());
    deferred_ = &deferred;
    // Clears deferred_ on every way out, exceptions included, so the checkers of a following
    // ordinary run are given null.
    struct Forget {
        DeferredDivergences*& deferred;
        ~Forget() { deferred = nullptr; }
    } forget{deferred_};
    std::unique_ptr<MachinePairExplorer> explorer =
        make_machine_pair_explorer(configuration, *this, explored_specification_, explored_implementation_);
    auto const initialise = [&] {
        explorer->initialise(*specification_root_, *implementation_root_, canceller);
        // Asked for after initialise, inside the same set-up step. The call stands outside the
        // assertion, so it does not depend on the macro evaluating its argument.
        bool const keeps = explorer->keep_internal_moves();
        CORVANE_ASSERT(keeps);
    };
    if (!set_up_explorer(explorer, initialise))
        return end_cancelled_set_up(task);
    install_explorer(std::move(explorer));
    bool const passed = execute_using_current_explorer(task, canceller);
    // Without a deferred failure the verdict stands. After a cancellation by the caller it is
    // returned too, since a second run would be pointless. Only a failure in a run the caller has
    // not cancelled goes on to the restart below.
    if (!deferred.found_failure() || (canceller != nullptr && canceller->cancelled()))
        return passed;
    // The run that follows starts afresh; a cancellation by the caller that
    // came meanwhile still holds.
    internal_canceller().reset();
    // This test has to come after the reset. If the caller cancels between the test above and the
    // reset, the reset could wipe out that request, and this line puts it back.
    if (canceller != nullptr && canceller->cancelled())
        internal_canceller().cancel();
    // Clears the first run's results before the ordinary run starts, so that the two are not
    // mixed.
    discard_results();
    return std::nullopt;
}

bool RefinementAssertion::execute_check(Task* task, Canceller* canceller)
{
    BTreeExplorerConfiguration const configuration;
    // The condition tests whether a verdict is present, not what it is: an optional holding false
    // enters the branch and returns false, while an empty one falls through to the ordinary run.
    if (std::optional<bool> passed = execute_deferring_divergences(configuration, task, canceller))
        return *passed;
    // Initialised before it is installed, so that a poll of progress never
    // meets the explorer while it is still adding its workers.
    std::unique_ptr<MachinePairExplorer> explorer =
        make_machine_pair_explorer(configuration, *this, explored_specification_, explored_implementation_);
    auto const initialise = [&] { explorer->initialise(*specification_root_, *implementation_root_, canceller); };
    if (!set_up_explorer(explorer, initialise))
        return end_cancelled_set_up(task);
    install_explorer(std::move(explorer));
    return execute_using_current_explorer(task, canceller);
}

// Makes no deferring run: the cluster explorer is built, initialised, installed and executed once,
// all inside the action, and the verdict comes out through `passed`.
bool RefinementAssertion::execute_check_using_cluster(Cluster::Master& master, Task* task, Canceller* canceller)
{
    BTreeExplorerConfiguration const configuration;
    bool passed = true;
    master.perform_action(Cluster::refinement_check_tag, [&](Cluster::Configuration const& cluster) {
        std::unique_ptr<MachinePairExplorer> explorer = Cluster::master_construct_cluster_refinement_checker(
            *this, explored_specification_, explored_implementation_, configuration.track_counterexamples(),
            configuration.disk_cache_path(), configuration.file_cache_size(), model_, *this, cluster);
        // A null explorer means that no cluster plug-in could supply one, so the check ends with
        // an exception instead of a verdict.
        if (explorer == nullptr)
            throw Cluster::NoClusterPluginError();
        auto const initialise = [&] { explorer->initialise(*specification_root_, *implementation_root_, canceller); };
        if (!set_up_explorer(explorer, initialise)) {
            passed = end_cancelled_set_up(task);
            return;
        }
        install_explorer(std::move(explorer));
        passed = execute_using_current_explorer(task, canceller);
    });
    return passed;
}

// Hands the checker to the caller and keeps a borrowed pointer for progress. deferred_ is read at
// this moment, so a checker keeps the mode of the run it was made for.
std::unique_ptr<MachinePairExplorer::NodePairHandler> RefinementAssertion::create_node_pair_handler(
    MachinePairExplorer& explorer)
{
    auto checker =
        std::make_unique<RefinementNodePairChecker>(explorer, model_, &internal_canceller(), *this, deferred_);
    std::lock_guard<std::mutex> lock(explorer_mutex());
    checkers_.push_back(checker.get());
    return checker;
}

std::unique_ptr<Progress> RefinementAssertion::progress() const
{
    return progress_with_checkers(checkers_);
}

// The unchecked casts rely on every run here installing a MachinePairExplorer. The supplied
// machines are passed, not the compact copies that may have been explored.
std::unique_ptr<Counterexample> RefinementAssertion::reconstruct_counterexample(Counterexample::Reconstructor& record,
                                                                                Canceller* canceller) const
{
    return static_cast<RefinementCounterexample::Reconstructor&>(record).reconstruct(
        *static_cast<MachinePairExplorer const*>(explorer()), specification_, implementation_, canceller);
}

ModifyingRefinementAssertion::~ModifyingRefinementAssertion() = default;

bool ModifyingRefinementAssertion::execute_check(Task* task, Canceller* canceller)
{
    return modify_counterexamples(RefinementAssertion::execute_check(task, canceller), task, canceller);
}

bool ModifyingRefinementAssertion::execute_check_using_cluster(Cluster::Master& master, Task* task,
                                                               Canceller* canceller)
{
    return modify_counterexamples(RefinementAssertion::execute_check_using_cluster(master, task, canceller), task,
                                  canceller);
}

// Passes each counterexample of a finished check through modify_counterexample and returns the
// verdict unchanged. When cancelled it returns true with an empty list, so a caller must look at
// the canceller before reading true as a pass.
bool ModifyingRefinementAssertion::modify_counterexamples(bool passed, Task* task, Canceller* canceller)
{
    if (canceller != nullptr && canceller->cancelled()) {
        mutable_counterexamples().clear();
        return true;
    }
    // Collected apart, so the list being walked stays intact until the swap.
    Counterexamples modified;
    for (auto const& counterexample : counterexamples()) {
        std::unique_ptr<Counterexample> result =
            modify_counterexample(static_cast<RefinementCounterexample const&>(*counterexample), task, canceller);
        // Tested after each call because a cancellation may have cut the modification short; its
        // result and those gathered before it are then dropped.
        if (canceller != nullptr && canceller->cancelled()) {
            mutable_counterexamples().clear();
            return true;
        }
        // Null removes a counterexample without touching the verdict: if a failed check has two
        // and one becomes null, one remains and false is still returned.
        if (result != nullptr)
            modified.push_back(std::move(result));
    }
    mutable_counterexamples().swap(modified);
    return passed;
}

} // namespace Corvane
