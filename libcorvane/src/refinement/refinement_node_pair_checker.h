#pragma once

// The per-worker checker of a refinement check: at each (SPEC, implementation)
// state pair it asks the semantic model for a violation, follows every
// implementation transition in the SPEC side, and reports an implementation
// event the SPEC side cannot perform.

#include <cstdint>
#include <memory>

#include "lts/machine_accessor.h"
#include "refinement/counterexamples/counterexample.h"
#include "refinement/machine_pair_explorer.h"

namespace Corvane {

class Canceller;
class SemanticModel;

// Owned by the explorer and used by one worker thread; its accessors belong to
// that thread. divergence_visited_states may be read from other threads
// (approximately). The SPEC side must be deterministic on visible events, as
// normalisation makes it: only its first transition on an event is followed.
class RefinementNodePairChecker : public MachinePairExplorer::NodePairHandler {
public:
    RefinementNodePairChecker(MachinePairExplorer const& explorer, SemanticModel const& model, Canceller* canceller,
                              Counterexample::Handler& handler);
    ~RefinementNodePairChecker() override;

    void handle_node_pair(MachinePairExplorer::NodePairSink& sink, NodePair const& pair) override;
    std::uint64_t divergence_visited_states() const;

private:
    std::unique_ptr<MachineAccessor> specification_;
    std::unique_ptr<MachineAccessor> implementation_;
    SemanticModel const* model_;
    Canceller* canceller_;
    Counterexample::Handler& handler_;
};

} // namespace Corvane
