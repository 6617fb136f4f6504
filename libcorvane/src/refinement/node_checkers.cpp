/*
 * Checks single states for deadlock or divergence and feeds the search with their successors. For
 * each state a checker points its accessor at the node, tests it, and then either hands a
 * counterexample record to the handler or puts the targets of its transitions into the sink. A
 * failing state is not expanded, so the search does not go on through it.
 */
#include "refinement/node_checkers.h"

#include "lts/high_level_machine_accessor.h"
#include "lts/semantic_model.h"
#include "refinement/counterexamples/property_counterexample.h"

namespace Corvane {

namespace {

// Hands a divergence record over when the accessor's state diverges.
bool report_divergence(MachineAccessor& accessor, Node const& node, Canceller* canceller,
                       Counterexample::Handler& handler)
{
    // A null path means that no divergence was found at this state.
    std::unique_ptr<std::vector<std::unique_ptr<Node>>> path = accessor.divergence_path(canceller);
    if (path == nullptr)
        return false;
    hand_over(handler, std::make_unique<DivergenceCounterexample::Reconstructor>(*path, node));
    return true;
}

// Puts the target of every transition but those on `skipped` (INVALID_EVENT:
// skips none). Called with the accessor's own class where it is known, whose
// final cursor methods are then called directly.
template <typename Accessor>
void put_successors(Accessor& accessor, MachineExplorer::NodeSink& sink, unsigned int skipped = INVALID_EVENT)
{
    // Uses up the accessor's cursor, so setup_for_node must come before each call. With events 1,
    // 3 and 4 and skipped equal to 3, the targets of 1 and 4 are put.
    for (; accessor.has_current_after(); accessor.advance_after())
        if (skipped == INVALID_EVENT || accessor.current_after_event() != skipped)
            sink.put(accessor.current_after());
}

} // namespace

DeadlockNodeChecker::DeadlockNodeChecker(MachineExplorer const& explorer, SemanticModel const& model,
                                         Canceller* canceller, Counterexample::Handler& handler,
                                         unsigned int termination_event)
    : accessor_(explorer.machine()->new_accessor(model.properties())),
      high_level_accessor_(dynamic_cast<HighLevelMachineAccessor*>(accessor_.get())),
      divergence_test_((model.properties() & Machine::divergences_property) != 0),
      termination_event_(termination_event), canceller_(canceller), handler_(handler)
{}

DeadlockNodeChecker::~DeadlockNodeChecker() = default;

void DeadlockNodeChecker::handle_node(MachineExplorer::NodeSink& sink, Node const& node)
{
    accessor_->setup_for_node(node);
    // Divergence is tested first, so a state with both faults is reported only as divergent.
    if (divergence_test_ && report_divergence(*accessor_, node, canceller_, handler_))
        return;
    if (accessor_->has_empty_min_acceptance()) {
        hand_over(handler_, std::make_unique<DeadlockCounterexample::Reconstructor>(node));
        return;
    }
    // Targets of the termination event are left out, so a state reachable only by terminating is
    // not reported as a deadlock.
    if (high_level_accessor_ != nullptr)
        put_successors(*high_level_accessor_, sink, termination_event_);
    else
        put_successors(*accessor_, sink, termination_event_);
}

DivergenceNodeChecker::DivergenceNodeChecker(MachineExplorer const& explorer, SemanticModel const& model,
                                             Canceller* canceller, Counterexample::Handler& handler)
    : accessor_(explorer.machine()->new_accessor(model.properties())), canceller_(canceller), handler_(handler)
{}

DivergenceNodeChecker::~DivergenceNodeChecker() = default;

void DivergenceNodeChecker::handle_node(MachineExplorer::NodeSink& sink, Node const& node)
{
    accessor_->setup_for_node(node);
    if (report_divergence(*accessor_, node, canceller_, handler_))
        return;
    // No event is skipped here, so states reached by termination are checked too.
    put_successors(*accessor_, sink);
}

} // namespace Corvane
