#pragma once

// The per-worker checker of a refinement check: at each (SPEC, implementation)
// state pair it asks the semantic model for a violation, follows every
// implementation transition in the SPEC side, and reports an implementation
// event the SPEC side cannot perform.

#include <atomic>
#include <cstdint>
#include <memory>

#include "lts/machine_accessor.h"
#include "refinement/counterexamples/counterexample.h"
#include "refinement/machine_pair_explorer.h"

namespace Corvane {

class Canceller;
class SemanticModel;
class StructuralDivergences;

// The first run of a failures-divergences check whose implementation's
// structure leaves its divergences undecided (RefinementAssertion): the
// states are not searched one by one. The internal moves out of undecided
// states are kept instead, and only the implementation states of the pairs
// that such a move reaches after they were met are searched: every cycle of
// internal moves has such a pair. Any failure met, a divergence among them,
// ends the run, which tells only that; the check then runs as without it.
// Shared by the checkers of the run's workers.
class DeferredDivergences : public Counterexample::Handler {
public:
    // `structure` (of the implementation) must be unknown or by state.
    DeferredDivergences(StructuralDivergences const& structure, Canceller& run_canceller);

    // Whether the implementation's state may diverge (is undecided).
    bool may_diverge(Node const& implementation_node) const;
    // Whether an undecided state may be explicitly divergent.
    bool may_be_explicitly_divergent() const { return may_be_explicitly_divergent_; }
    // Ends the run: it met a failure.
    void add_counterexample(std::unique_ptr<Counterexample::Reconstructor>& record) override;
    bool found_failure() const { return found_.load(std::memory_order_acquire); }

private:
    StructuralDivergences const& structure_;
    bool by_state_;
    bool may_be_explicitly_divergent_;
    Canceller& run_canceller_;
    std::atomic<bool> found_{false};
};

// Owned by the explorer and used by one thread at a time, its worker's or one
// that runs a ply for it; so are its accessors. divergence_visited_states may be read from other threads
// (approximately). The SPEC side must be deterministic on visible events, as
// normalisation makes it: only its first transition on an event is followed.
class RefinementNodePairChecker : public MachinePairExplorer::NodePairHandler {
public:
    // With `deferred` (a failures-divergences model), a checker of its run,
    // which hands its failures to it rather than to the handler.
    RefinementNodePairChecker(MachinePairExplorer const& explorer, SemanticModel const& model, Canceller* canceller,
                              Counterexample::Handler& handler, DeferredDivergences* deferred = nullptr);
    ~RefinementNodePairChecker() override;

    void handle_node_pair(MachinePairExplorer::NodePairSink& sink, NodePair const& pair) override;
    void handle_held_internal_target(NodePair const& pair) override;
    // Searches the pair's divergences too: the workers' searches share their verdicts.
    void assist_held_internal_target(NodePair const& pair) override { handle_held_internal_target(pair); }
    std::uint64_t divergence_visited_states() const;

private:
    // handle_node_pair in the run with deferred divergences.
    void handle_deferred_node_pair(MachinePairExplorer::NodePairSink& sink, NodePair const& pair);
    // Puts the successors of the pair the accessors are set up at, the
    // implementation's internal moves through put_kept when keeping them;
    // false when the SPEC side cannot follow an event (a failure, handed over).
    bool put_successors(MachinePairExplorer::NodePairSink& sink, NodePair const& pair, bool keep_internal_moves);

    std::unique_ptr<MachineAccessor> specification_;
    std::unique_ptr<MachineAccessor> implementation_;
    SemanticModel const* model_;
    Canceller* canceller_;
    Counterexample::Handler& handler_;
    DeferredDivergences* deferred_;
};

} // namespace Corvane
