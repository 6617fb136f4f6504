#pragma once

// The per-worker checkers of the property checks: each tests the states one
// explorer worker owns, hands the failures it finds to the assertion, and puts
// the successors of the states that pass into the explorer.

#include <cstdint>
#include <memory>

#include "lts/events.h"
#include "lts/machine_accessor.h"
#include "refinement/counterexamples/counterexample.h"
#include "refinement/machine_explorer.h"

namespace Corvane {

class Canceller;
class HighLevelMachineAccessor;
class SemanticModel;

// Finds states that can refuse every event (an empty minimal acceptance) and,
// in the failures-divergences model, divergent states before that. A process
// that has terminated is not deadlocked: the targets of transitions on the
// termination event are not explored, so a state is tested only when some
// path without termination reaches it (a state that termination and another
// event both lead to is still a deadlock after the other event). Owned by the
// explorer and used by one thread at a time, its worker's or one that runs a
// ply for it; divergence_visited_states may be read from other threads
// (approximately).
class DeadlockNodeChecker : public MachineExplorer::NodeHandler {
public:
    // `termination_event` is the machine's event of successful termination,
    // INVALID_EVENT when it has none.
    DeadlockNodeChecker(MachineExplorer const& explorer, SemanticModel const& model, Canceller* canceller,
                        Counterexample::Handler& handler, unsigned int termination_event = INVALID_EVENT);
    ~DeadlockNodeChecker() override;

    void handle_node(MachineExplorer::NodeSink& sink, Node const& node) override;
    std::uint64_t divergence_visited_states() const { return accessor_->divergence_visited_states(); }

private:
    std::unique_ptr<MachineAccessor> accessor_;
    // The accessor when it is a high-level machine's (the usual case), else null.
    HighLevelMachineAccessor* high_level_accessor_;
    bool divergence_test_;
    unsigned int termination_event_;
    Canceller* canceller_;
    Counterexample::Handler& handler_;
};

// Finds states from which taus can go on forever. Same ownership and threads
// as DeadlockNodeChecker.
class DivergenceNodeChecker : public MachineExplorer::NodeHandler {
public:
    DivergenceNodeChecker(MachineExplorer const& explorer, SemanticModel const& model, Canceller* canceller,
                          Counterexample::Handler& handler);
    ~DivergenceNodeChecker() override;

    void handle_node(MachineExplorer::NodeSink& sink, Node const& node) override;
    std::uint64_t divergence_visited_states() const { return accessor_->divergence_visited_states(); }

private:
    std::unique_ptr<MachineAccessor> accessor_;
    Canceller* canceller_;
    Counterexample::Handler& handler_;
};

// Hands a record to the handler; a record it does not keep is destroyed.
inline void hand_over(Counterexample::Handler& handler, std::unique_ptr<Counterexample::Reconstructor> record)
{
    handler.add_counterexample(record);
}

} // namespace Corvane
