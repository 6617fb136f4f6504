/*
 * Narrows the rules explored in a state to those of the smallest candidate set that covers it. The
 * candidates belong to the machine and are only pointed to, while the dependency graph is the
 * accessor's own and is instantiated for the current state on each call.
 */
#include "por/static_partial_order_reduction_machine_accessor.h"

#include "por/partial_order_reduction_machine.h"

namespace Corvane::POR {

StaticPartialOrderReductionMachineAccessor::StaticPartialOrderReductionMachineAccessor(
    PartialOrderReductionMachine const& machine, Machine::Properties properties)
    : HighLevelMachineAccessor(machine.high_level_machine(), machine, properties),
      state_graph_(machine.global_dependency_graph()), candidates_(&machine.candidate_stubborn_sets())
{}

StaticPartialOrderReductionMachineAccessor::~StaticPartialOrderReductionMachineAccessor() = default;

void StaticPartialOrderReductionMachineAccessor::modify_active_rule_set(BitSet& rules)
{
    // Must precede the loop, because every candidate is tested against the graph of this state.
    state_graph_.instantiate(current_high_level_node(), current_format(), rules);
    CandidateStubbornSet const* best = nullptr;
    std::uint32_t best_count = 0;
    for (CandidateStubbornSet const& candidate : *candidates_) {
        auto [covered, count] = candidate.covered(state_graph_);
        // The strict comparison keeps the earliest candidate on a tie: covered counts of 5, 3 and
        // 3 select the second.
        if (covered && (best == nullptr || count < best_count)) {
            best = &candidate;
            best_count = count;
        }
    }
    // With no covering candidate the rule set stays as it came in, so nothing is pruned.
    if (best == nullptr)
        return;
    GlobalDependencyGraph const& graph = state_graph_.global_graph();
    // Rule r of the current format is looked up as node first + r, which relies on the graph
    // numbering the rules of one format consecutively.
    std::uint32_t first = graph.encode_node(HighLevelMachine::RuleIdentifier{current_high_level_node().format(), 0});
    // Iterates over a copy, since the loop removes members from the original.
    BitSet enabled = rules;
    for (unsigned int r : enabled)
        if (!best->nodes().member(first + r))
            rules.remove(r);
}

} // namespace Corvane::POR
