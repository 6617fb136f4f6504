/*
 * Cuts a node's enabled rules down to those inside a closed set of dependency-graph nodes. For
 * each node modify_active_rule_set instantiates the per-state view, seeds the set from a key
 * action and drains two stacks, one for disabled rules and one for everything else. add_to_set
 * feeds the stacks, and satisfy_disabled_rules answers each disabled rule with one guard. The
 * view, set and stacks are reused between nodes, so calls on one accessor must not overlap.
 */
#include "por/iterative_partial_order_reduction_machine_accessor.h"

#include "por/partial_order_reduction_machine.h"

namespace Corvane::POR {

IterativePartialOrderReductionMachineAccessor::IterativePartialOrderReductionMachineAccessor(
    PartialOrderReductionMachine const& machine, Machine::Properties properties)
    : HighLevelMachineAccessor(machine.high_level_machine(), machine, properties),
      state_graph_(machine.global_dependency_graph()), stubborn_set_(machine.global_dependency_graph().node_count())
{}

IterativePartialOrderReductionMachineAccessor::~IterativePartialOrderReductionMachineAccessor() = default;

// The rules are pruned only after the closure is complete, so both early returns leave them as
// they came in.
void IterativePartialOrderReductionMachineAccessor::modify_active_rule_set(BitSet& rules)
{
    GlobalDependencyGraph const& graph = state_graph_.global_graph();
    state_graph_.instantiate(current_high_level_node(), current_format(), rules);
    // Cleared before the early return, so a node without enabled rules shows an empty set and not
    // that of the previous node.
    stubborn_set_.clear();
    if (state_graph_.enabled_rule_nodes().empty())
        return;
    unsigned int key = node_to_make_key_action();
    add_to_set(key);
    for (std::uint32_t c : graph.strong_successors(key))
        if (state_graph_.node_in_graph(c) && graph.is_rule_node(c))
            add_to_set(c);
    while (!pending_.empty() || !pending_disabled_.empty()) {
        // Disabled rules wait until the other stack is empty. By then the set has grown as far as
        // it can without choosing a guard, which makes it likelier that a suitable guard is
        // already in it.
        if (pending_.empty()) {
            if (!satisfy_disabled_rules()) {
                // Nothing keeps this rule disabled: the set cannot be trusted,
                // so the node keeps all of its rules.
                pending_.clear();
                // Entries left on either stack would leak into the next node's closure.
                pending_disabled_.clear();
                ++unguarded_states_;
                return;
            }
            continue;
        }
        std::uint32_t b = pending_.back();
        pending_.pop_back();
        if (state_graph_.rule_node_is_enabled(b)) {
            for (std::uint32_t d : graph.weak_successors(b))
                if (graph.is_rule_node(d))
                    add_to_set(d);
        } else {
            for (std::uint32_t d : graph.strong_predecessors(b))
                if (graph.is_rule_node(d))
                    add_to_set(d);
        }
    }
    // The rule set counts rules within the current format, while the stubborn set holds node
    // numbers. If the format's block starts at 5, rule 1 is node 6.
    std::uint32_t first = graph.encode_node(HighLevelMachine::RuleIdentifier{current_high_level_node().format(), 0});
    // Iterates over a copy because the loop removes members from the original.
    BitSet enabled = rules;
    for (unsigned int r : enabled)
        if (!stubborn_set_.member(first + r))
            rules.remove(r);
}

// A node is stacked only on first entry, so the closure ends after at most one visit per node.
void IterativePartialOrderReductionMachineAccessor::add_to_set(unsigned int node)
{
    if (stubborn_set_.member(node))
        return;
    stubborn_set_.insert(node);
    GlobalDependencyGraph const& graph = state_graph_.global_graph();
    if (graph.is_rule_node(node) && !state_graph_.rule_node_is_enabled(node))
        pending_disabled_.push_back(node);
    else
        pending_.push_back(node);
}

// An affected enabled rule costs 2 and a disabled one 1, so an action affecting one of each (3)
// loses to one affecting two disabled rules (2). On a tie the earlier action stays. The caller
// must have ruled out an empty set of enabled rules, for which 0 would come back.
unsigned int IterativePartialOrderReductionMachineAccessor::node_to_make_key_action() const
{
    GlobalDependencyGraph const& graph = state_graph_.global_graph();
    unsigned int best = 0;
    unsigned int best_cost = ~0u;
    for (unsigned int a : state_graph_.enabled_rule_nodes()) {
        unsigned int cost = 0;
        for (std::uint32_t c : graph.strong_successors(a))
            if (c != a && state_graph_.node_in_graph(c) && graph.is_rule_node(c))
                cost += state_graph_.rule_node_is_enabled(c) ? 2 : 1;
        if (cost < best_cost) {
            best = a;
            best_cost = cost;
        }
    }
    return best;
}

bool IterativePartialOrderReductionMachineAccessor::satisfy_disabled_rules()
{
    GlobalDependencyGraph const& graph = state_graph_.global_graph();
    std::uint32_t r = pending_disabled_.back();
    pending_disabled_.pop_back();
    std::uint32_t best = 0;
    std::uint32_t best_count = ~0u;
    for (std::uint32_t g : graph.strong_guard_predecessors_of_rule(r)) {
        if (!state_graph_.node_in_graph(g))
            continue;
        auto predecessors = graph.strong_predecessors(g);
        // Such a guard brings in no new predecessors, so it is taken at once.
        if (stubborn_set_.member(g) || predecessors.empty()) {
            add_to_set(g);
            return true;
        }
        std::uint32_t count = 0;
        for (std::uint32_t p : predecessors)
            count += stubborn_set_.member(p) ? 0 : 1;
        // Otherwise the guard with the fewest predecessors outside the set wins: counts of 3 and 1
        // select the second.
        if (count < best_count) {
            best = g;
            best_count = count;
            if (count == 0)
                break;
        }
    }
    // The count is still at its start value, so none of the rule's guards is in the current
    // state's graph.
    if (best_count == ~0u)
        return false;
    add_to_set(best);
    return true;
}

} // namespace Corvane::POR
