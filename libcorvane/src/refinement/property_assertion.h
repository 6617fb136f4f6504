#pragma once

// The checks of a property of one machine, decided by exploring its states
// breadth first: deadlock freedom (no reachable state refuses every event) and
// divergence freedom (no reachable state starts an unbounded run of taus). The
// per-worker node checkers that test each state are in node_checkers.h.

#include <memory>
#include <vector>

#include "lts/events.h"
#include "lts/machine.h"
#include "lts/node.h"
#include "refinement/explorer_assertion.h"
#include "refinement/machine_explorer.h"

namespace Corvane {

class DeadlockNodeChecker;
class DivergenceNodeChecker;
class SemanticModel;

// The machine, its root and the model of a property check. In the traces and
// failures models the explorer gets a compact copy of the machine when one can
// be made; counterexamples always name the machine as supplied. Calling rules
// as ExplorerAssertion; create_node_handler runs on the thread that initialises
// the explorer.
class PropertyAssertion : public ExplorerAssertion, public MachineExplorer::NodeHandlerFactory {
public:
    // A null root means the machine's own root.
    PropertyAssertion(SemanticModel const& model, MachinePtr const& machine, Node const* root);
    ~PropertyAssertion() override;

    int kind() const override { return 1; }
    MachinePtr const& machine() const { return machine_; }
    SemanticModel const& model() const { return model_; }

protected:
    bool execute_check(Task* task, Canceller* canceller) override;
    std::unique_ptr<Counterexample> reconstruct_counterexample(Counterexample::Reconstructor& record,
                                                               Canceller* canceller) const override;
    // The cluster run of the check with the tag and the plug-in's constructor.
    template <class Construct>
    bool execute_check_on_cluster(Cluster::Master& master, unsigned int tag, Construct const& construct, Task* task,
                                  Canceller* canceller);

    MachinePtr const& explored_machine() const { return explored_machine_; }
    Node const& root() const { return *root_; }

private:
    MachinePtr explored_machine_;
    std::unique_ptr<Node> root_;
    MachinePtr machine_;
    SemanticModel const& model_;
};

// Passes when no reachable state can refuse every event; in the
// failures-divergences model a divergent state fails it first. A process that
// has terminated is not deadlocked: with a termination event, only states that
// a path without it reaches are tested (and explored).
class DeadlockFreeAssertion : public PropertyAssertion {
public:
    // `termination_event`: the machine's event of successful termination,
    // INVALID_EVENT when it has none.
    DeadlockFreeAssertion(SemanticModel const& model, MachinePtr const& machine, Node const* root,
                          unsigned int termination_event = INVALID_EVENT);
    ~DeadlockFreeAssertion() override;

    unsigned int termination_event() const { return termination_event_; }

    std::unique_ptr<Progress> progress() const override;
    std::unique_ptr<MachineExplorer::NodeHandler> create_node_handler(MachineExplorer& explorer) override;

protected:
    bool execute_check_using_cluster(Cluster::Master& master, Task* task, Canceller* canceller) override;
    void on_explorer_destroyed() override { checkers_.clear(); }
    // A counterexample's trace (a deadlock's or a divergence's) takes no step by termination.
    std::unique_ptr<Counterexample> reconstruct_counterexample(Counterexample::Reconstructor& record,
                                                               Canceller* canceller) const override;

private:
    unsigned int termination_event_;
    std::vector<DeadlockNodeChecker*> checkers_;
};

// Passes when no reachable state can perform taus forever.
class DivergenceFreeAssertion : public PropertyAssertion {
public:
    using PropertyAssertion::PropertyAssertion;
    ~DivergenceFreeAssertion() override;

    std::unique_ptr<Progress> progress() const override;
    std::unique_ptr<MachineExplorer::NodeHandler> create_node_handler(MachineExplorer& explorer) override;

protected:
    bool execute_check_using_cluster(Cluster::Master& master, Task* task, Canceller* canceller) override;
    void on_explorer_destroyed() override { checkers_.clear(); }

private:
    std::vector<DivergenceNodeChecker*> checkers_;
};

} // namespace Corvane
