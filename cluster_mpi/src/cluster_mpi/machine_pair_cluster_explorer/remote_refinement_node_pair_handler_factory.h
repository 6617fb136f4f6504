#pragma once

// The node-pair handlers of a refinement check on a rank other than 0: the
// engine's refinement checker, reporting its counterexamples to the rank's
// explorer, which forwards them to rank 0.

#include <memory>

#include "lts/machine.h"
#include "refinement/machine_pair_explorer.h"
#include "refinement/refinement_node_pair_checker.h"
#include "runtime/fatal_error.h"

namespace Corvane::Cluster::MPI {

// Lives for one check handler call and outlives every handler it made.
class RemoteRefinementNodePairHandlerFactory : public MachinePairExplorer::NodePairHandlerFactory {
public:
    RemoteRefinementNodePairHandlerFactory(MachinePtr specification, MachinePtr implementation,
                                           SemanticModel const& model, Canceller* canceller)
        : specification_(std::move(specification)), implementation_(std::move(implementation)), model_(model),
          canceller_(canceller)
    {}

    // Set once the explorer exists, before its workers ask for handlers.
    void set_counterexample_handler(Counterexample::Handler& handler) { handler_ = &handler; }

    std::unique_ptr<MachinePairExplorer::NodePairHandler> create_node_pair_handler(
        MachinePairExplorer& explorer) override
    {
        CORVANE_ASSERT(handler_ != nullptr);
        return std::make_unique<RefinementNodePairChecker>(explorer, model_, canceller_, *handler_);
    }

private:
    MachinePtr specification_;
    MachinePtr implementation_;
    SemanticModel const& model_;
    Canceller* canceller_;
    Counterexample::Handler* handler_ = nullptr;
};

} // namespace Corvane::Cluster::MPI
