/*
 * Takes the product apart one state pair at a time: both accessors are set up at the pair, the
 * model looks for a violation there, then the implementation's transitions are matched with SPEC
 * successors and put in the sink. An ordinary run reports to the handler it was given. A run with
 * deferred divergences goes another way: it marks internal moves for keeping and searches for
 * divergence at the targets handed back later. Its checkers share one DeferredDivergences, which
 * turns a failure met by one of them into the end of the run.
 */
#include "refinement/refinement_node_pair_checker.h"

#include "lts/events.h"
#include "lts/node_pair.h"
#include "lts/semantic_model.h"
#include "refinement/counterexamples/trace_counterexample.h"
#include "refinement/structural_divergences.h"
#include "runtime/cancellation.h"

namespace Corvane {

// Holds the structure and the canceller by reference, so both must outlive this object. For the
// two kinds allowed the flags are opposites: unknown gives by_state_ false and explicit divergence
// possible, by_state the reverse.
DeferredDivergences::DeferredDivergences(StructuralDivergences const& structure, Canceller& run_canceller)
    : structure_(structure), by_state_(structure.kind() == StructuralDivergences::Kind::by_state),
      // Divergence marks leave the structure unknown.
      may_be_explicitly_divergent_(structure.kind() == StructuralDivergences::Kind::unknown),
      run_canceller_(run_canceller)
{}

bool DeferredDivergences::may_diverge(Node const& implementation_node) const
{
    // With an unknown structure no state is decided, so each counts as possibly divergent. The
    // structure is asked only when it is by state, as its answer casts the node to a high-level
    // one without a check.
    return !by_state_ || structure_.may_diverge(implementation_node);
}

void DeferredDivergences::add_counterexample(std::unique_ptr<Counterexample::Reconstructor>& record)
{
    record.reset();
    // Set before the cancel: in the other order the run could be seen as cancelled while no
    // failure was recorded yet.
    found_.store(true, std::memory_order_release);
    run_canceller_.cancel();
}

// Each checker makes accessors of its own, so setting them up does not disturb another worker's.
// With `deferred`, handler_ is bound to it, and the code below reports through handler_ in the
// same way in both runs.
RefinementNodePairChecker::RefinementNodePairChecker(MachinePairExplorer const& explorer, SemanticModel const& model,
                                                     Canceller* canceller, Counterexample::Handler& handler,
                                                     DeferredDivergences* deferred)
    : specification_(explorer.specification()->new_accessor(model.properties())),
      implementation_(explorer.implementation()->new_accessor(model.properties())), model_(&model),
      canceller_(canceller), handler_(deferred != nullptr ? *deferred : handler), deferred_(deferred)
{}

RefinementNodePairChecker::~RefinementNodePairChecker()
{
    implementation_.reset();
    specification_.reset();
}

std::uint64_t RefinementNodePairChecker::divergence_visited_states() const
{
    return implementation_->divergence_visited_states() + specification_->divergence_visited_states();
}

void RefinementNodePairChecker::handle_node_pair(MachinePairExplorer::NodePairSink& sink, NodePair const& pair)
{
    if (deferred_ != nullptr) {
        handle_deferred_node_pair(sink, pair);
        return;
    }
    specification_->setup_for_node(*pair.first);
    implementation_->setup_for_node(*pair.second);
    bool explore_successors = true;
    std::unique_ptr<Counterexample::Reconstructor> record =
        model_->check_node_pair(canceller_, pair, *specification_, *implementation_, explore_successors);
    if (!explore_successors)
        return;

    // The loop of put_successors, written out here: called, it costs the
    // checks that keep no moves a few instructions a pair.
    unsigned int last_event = INVALID_EVENT;
    // Neighbouring transitions on one event share one SPEC lookup: for the moves a, a, b the SPEC
    // accessor is set up for an event twice and three pairs are put.
    Node const* specification_successor = nullptr;
    for (; implementation_->has_current_after(); implementation_->advance_after()) {
        unsigned int const event = implementation_->current_after_event();
        if (event != last_event) {
            if (event == TAU) {
                // An internal move is the implementation's alone, so the SPEC side stays at its
                // node.
                specification_successor = pair.first.get();
            } else {
                specification_->setup_for_event(event);
                // The trace to this pair, extended by the event, is one the SPEC side lacks. It is
                // handed over in place of the model's record, and successors already put for
                // earlier events stay in the sink.
                if (!specification_->has_current_after()) {
                    std::unique_ptr<Counterexample::Reconstructor> trace =
                        std::make_unique<TraceCounterexample::Reconstructor>(pair);
                    handler_.add_counterexample(trace);
                    return;
                }
                specification_successor = &specification_->current_after();
            }
            last_event = event;
        }
        sink.put(*specification_successor, implementation_->current_after());
    }
    // Handed over once the successors are out, so a violation the model finds here does not by
    // itself keep them from being explored.
    if (record != nullptr)
        handler_.add_counterexample(record);
}

void RefinementNodePairChecker::handle_deferred_node_pair(MachinePairExplorer::NodePairSink& sink,
                                                          NodePair const& pair)
{
    specification_->setup_for_node(*pair.first);
    implementation_->setup_for_node(*pair.second);
    // Whether the internal moves out of the pair are kept.
    bool const keep_internal_moves = deferred_->may_diverge(*pair.second);
    if (keep_internal_moves && deferred_->may_be_explicitly_divergent() && implementation_->is_explicitly_divergent()) {
        // A divergence without a cycle: a failure, once the SPEC side allows none.
        if (!specification_->is_divergent(canceller_)) {
            std::unique_ptr<Counterexample::Reconstructor> none;
            handler_.add_counterexample(none);
        }
        // Nothing is put in either case: the run is ending, or the SPEC side diverges too, and in
        // this model a divergent SPEC state allows whatever follows.
        return;
    }
    bool explore_successors = true;
    // The cast is unchecked and relies on `deferred` being given only with a failures-divergences
    // model. The divergence question is left out here because the kept moves answer it later.
    std::unique_ptr<Counterexample::Reconstructor> record =
        static_cast<FailuresDivergencesModel const*>(model_)->check_node_pair_but_divergence(
            canceller_, pair, *specification_, *implementation_, explore_successors);
    // The order of the operands matters: the successors are put first, and when that meets an
    // event the SPEC side lacks, its trace has been handed over and the record is left out.
    if (explore_successors && put_successors(sink, pair, keep_internal_moves) && record != nullptr)
        handler_.add_counterexample(record);
}

bool RefinementNodePairChecker::put_successors(MachinePairExplorer::NodePairSink& sink, NodePair const& pair,
                                               bool keep_internal_moves)
{
    unsigned int last_event = INVALID_EVENT;
    Node const* specification_successor = nullptr;
    for (; implementation_->has_current_after(); implementation_->advance_after()) {
        unsigned int const event = implementation_->current_after_event();
        if (event != last_event) {
            if (event == TAU) {
                specification_successor = pair.first.get();
            } else {
                specification_->setup_for_event(event);
                if (!specification_->has_current_after()) {
                    std::unique_ptr<Counterexample::Reconstructor> trace =
                        std::make_unique<TraceCounterexample::Reconstructor>(pair);
                    handler_.add_counterexample(trace);
                    return false;
                }
                specification_successor = &specification_->current_after();
            }
            last_event = event;
        }
        // Only internal moves can make up a divergence, so visible ones go the usual way even out
        // of an undecided state.
        if (keep_internal_moves && event == TAU)
            sink.put_kept(*specification_successor, implementation_->current_after());
        else
            sink.put(*specification_successor, implementation_->current_after());
    }
    return true;
}

void RefinementNodePairChecker::handle_held_internal_target(NodePair const& pair)
{
    if (deferred_ == nullptr)
        return;
    // The accessor may still stand at another pair, so it is set up afresh. The SPEC side is not
    // needed for this search.
    implementation_->setup_for_node(*pair.second);
    if (implementation_->is_divergent(canceller_)) {
        std::unique_ptr<Counterexample::Reconstructor> none;
        deferred_->add_counterexample(none);
    }
}

} // namespace Corvane
