#include "refinement/refinement_node_pair_checker.h"

#include "lts/events.h"
#include "lts/node_pair.h"
#include "lts/semantic_model.h"
#include "refinement/counterexamples/trace_counterexample.h"

namespace Corvane {

RefinementNodePairChecker::RefinementNodePairChecker(MachinePairExplorer const& explorer, SemanticModel const& model,
                                                     Canceller* canceller, Counterexample::Handler& handler)
    : specification_(explorer.specification()->new_accessor(model.properties())),
      implementation_(explorer.implementation()->new_accessor(model.properties())), model_(&model),
      canceller_(canceller), handler_(handler)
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
    specification_->setup_for_node(*pair.first);
    implementation_->setup_for_node(*pair.second);
    bool explore_successors = true;
    std::unique_ptr<Counterexample::Reconstructor> record =
        model_->check_node_pair(canceller_, pair, *specification_, *implementation_, explore_successors);
    if (!explore_successors)
        return;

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
                    return;
                }
                specification_successor = &specification_->current_after();
            }
            last_event = event;
        }
        sink.put(*specification_successor, implementation_->current_after());
    }
    if (record != nullptr)
        handler_.add_counterexample(record);
}

} // namespace Corvane
