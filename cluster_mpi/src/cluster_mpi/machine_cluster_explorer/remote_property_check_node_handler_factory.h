#pragma once

// The node handlers of a deadlock-freedom (Checker = DeadlockNodeChecker) or
// divergence-freedom (DivergenceNodeChecker) check on a rank other than 0:
// the engine's checker, reporting its counterexamples to the rank's explorer,
// which forwards them to rank 0. A deadlock checker is given the check's
// termination event.

#include <memory>
#include <type_traits>

#include "lts/machine.h"
#include "refinement/machine_explorer.h"
#include "refinement/node_checkers.h"
#include "runtime/fatal_error.h"

namespace Corvane::Cluster::MPI {

// Lives for one check handler call and outlives every handler it made.
template <class Checker>
class RemotePropertyCheckNodeHandlerFactory : public MachineExplorer::NodeHandlerFactory {
public:
    RemotePropertyCheckNodeHandlerFactory(MachinePtr machine, SemanticModel const& model, Canceller* canceller,
                                          unsigned int termination_event)
        : machine_(std::move(machine)), model_(model), canceller_(canceller), termination_event_(termination_event)
    {}

    // Set once the explorer exists, before its workers ask for handlers.
    void set_counterexample_handler(Counterexample::Handler& handler) { handler_ = &handler; }

    std::unique_ptr<MachineExplorer::NodeHandler> create_node_handler(MachineExplorer& explorer) override
    {
        CORVANE_ASSERT(handler_ != nullptr);
        if constexpr (std::is_same_v<Checker, DeadlockNodeChecker>)
            return std::make_unique<Checker>(explorer, model_, canceller_, *handler_, termination_event_);
        else
            return std::make_unique<Checker>(explorer, model_, canceller_, *handler_);
    }

private:
    MachinePtr machine_;
    SemanticModel const& model_;
    Canceller* canceller_;
    unsigned int termination_event_;
    Counterexample::Handler* handler_ = nullptr;
};

} // namespace Corvane::Cluster::MPI
