#pragma once

// The refinement check: a SPEC machine is refined by an implementation machine
// in a semantic model when no reachable state pair of their product violates
// the model. Also the base of the checks that reduce to a refinement of
// transformed machines and map their counterexamples back afterwards.

#include <memory>
#include <optional>
#include <vector>

#include "lts/machine.h"
#include "lts/node.h"
#include "refinement/explorer_assertion.h"
#include "refinement/machine_pair_explorer.h"

namespace Corvane {

class BTreeExplorerConfiguration;
class DeferredDivergences;
class RefinementCounterexample;
class RefinementNodePairChecker;
class SemanticModel;

// Explores the product of the two machines; the SPEC side should be normalised.
// In the traces and failures models the explorer gets compact copies of both
// machines when they can be made; counterexamples always name the machines as
// supplied. Calling rules as ExplorerAssertion; create_node_pair_handler runs
// on the thread that initialises the explorer.
class RefinementAssertion : public ExplorerAssertion, public MachinePairExplorer::NodePairHandlerFactory {
public:
    // A null root means the machine's own root.
    RefinementAssertion(SemanticModel const& model, MachinePtr const& specification, MachinePtr const& implementation,
                        Node const* specification_root, Node const* implementation_root);
    ~RefinementAssertion() override;

    int kind() const override { return 2; }
    std::unique_ptr<Progress> progress() const override;
    std::unique_ptr<MachinePairExplorer::NodePairHandler> create_node_pair_handler(
        MachinePairExplorer& explorer) override;

    MachinePtr const& specification() const { return specification_; }
    MachinePtr const& implementation() const { return implementation_; }
    SemanticModel const& model() const { return model_; }
    // The machines the explorer is given: the supplied ones or their compact copies.
    MachinePtr const& explored_specification() const { return explored_specification_; }
    MachinePtr const& explored_implementation() const { return explored_implementation_; }

protected:
    bool execute_check(Task* task, Canceller* canceller) override;
    bool execute_check_using_cluster(Cluster::Master& master, Task* task, Canceller* canceller) override;
    std::unique_ptr<Counterexample> reconstruct_counterexample(Counterexample::Reconstructor& record,
                                                               Canceller* canceller) const override;
    void on_explorer_destroyed() override { checkers_.clear(); }

private:
    // The check of the failures-divergences model with deferred divergences
    // (refinement_node_pair_checker.h), where it applies: its result when
    // the run found no failure or was cancelled, else nothing, and the check
    // is to run as without it. Applies only to a local check for one
    // counterexample whose implementation's structure leaves its divergences
    // undecided and whose accessor answers them by its own internal moves.
    std::optional<bool> execute_deferring_divergences(BTreeExplorerConfiguration const& configuration, Task* task,
                                                      Canceller* canceller);

    MachinePtr explored_specification_;
    std::unique_ptr<Node> specification_root_;
    MachinePtr explored_implementation_;
    std::unique_ptr<Node> implementation_root_;
    MachinePtr specification_;
    MachinePtr implementation_;
    SemanticModel const& model_;
    std::vector<RefinementNodePairChecker*> checkers_;
    // During the run with deferred divergences, what its checkers share.
    DeferredDivergences* deferred_ = nullptr;
};

// A refinement of machines built for another check: after the run every
// counterexample is mapped back to what the user asked about. A counterexample
// that maps to nothing is dropped; the result stays as the refinement found it.
class ModifyingRefinementAssertion : public RefinementAssertion {
public:
    using RefinementAssertion::RefinementAssertion;
    ~ModifyingRefinementAssertion() override;

    // Maps the counterexamples; returns the final result (true when the caller cancelled).
    bool modify_counterexamples(bool passed, Task* task, Canceller* canceller);

protected:
    bool execute_check(Task* task, Canceller* canceller) override;
    bool execute_check_using_cluster(Cluster::Master& master, Task* task, Canceller* canceller) override;
    // The counterexample of the check itself for one refinement counterexample; null for none.
    virtual std::unique_ptr<Counterexample> modify_counterexample(RefinementCounterexample const& counterexample,
                                                                  Task* task, Canceller* canceller) const = 0;
};

} // namespace Corvane
