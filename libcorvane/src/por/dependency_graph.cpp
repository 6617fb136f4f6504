/*
 * Projects the global dependency graph onto one state by keeping two bit sets: the active nodes
 * and the enabled rule nodes. instantiate replaces both sets, and the edge counts, the
 * stubborn-set check and the printing then read them together with the unchanged global graph.
 * Queries therefore describe the state given last, and before the first instantiate both sets are
 * empty.
 */
#include "por/dependency_graph.h"

#include <ostream>

#include "por/graph_printing.h"

namespace Corvane::POR {

DependencyGraph::DependencyGraph(GlobalDependencyGraph const& global_graph) : global_graph_(&global_graph)
{}

// Rule nodes are active in every state, whether enabled or not; only guards come and go. The node,
// the format and the rule numbers must belong together, since the format supplies the leaf numbers
// for the node's component states.
void DependencyGraph::instantiate(HighLevelNode const& node, HighLevelMachine::Format const& format,
                                  BitSet const& rules)
{
    GlobalDependencyGraph const& graph = *global_graph_;
    active_nodes_.clear();
    active_nodes_.insert_up_to(graph.component_event_guard_offset());
    // The guard of the current format is true here and so cannot block. It must go after the fill
    // above, which would put it back.
    active_nodes_.remove(node.format());
    for (std::uint32_t i = 0; i < format.components.size(); ++i)
        active_nodes_.setunion(graph.active_component_guards(format.components[i], node.state(i)));
    enabled_rule_nodes_.clear();
    // Rule nodes of one format are numbered consecutively: if its rule 0 is node 12, rule 3 is
    // node 15.
    std::uint32_t first = graph.encode_node(HighLevelMachine::RuleIdentifier{node.format(), 0});
    for (unsigned int r : rules)
        enabled_rule_nodes_.insert(first + r);
}

// An edge is counted at its source, so a pair of nodes linked in both directions adds two.
std::size_t DependencyGraph::active_edge_count(bool strong) const
{
    std::size_t count = 0;
    for (std::uint32_t n : active_nodes_) {
        auto successors = strong ? global_graph_->strong_successors(n) : global_graph_->weak_successors(n);
        for (std::uint32_t m : successors)
            count += active_nodes_.member(m) ? 1 : 0;
    }
    return count;
}

std::size_t DependencyGraph::strong_edge_count() const
{
    return active_edge_count(true);
}

std::size_t DependencyGraph::weak_edge_count() const
{
    return active_edge_count(false);
}

// Both sets together form the candidate. Guards need their active strong predecessors inside,
// enabled rules must be keys or have their active weak rule successors inside, and disabled rules
// need a blocking guard.
bool DependencyGraph::check_is_result_set(IndexTableIntSet const& key_actions, IndexTableIntSet const& members) const
{
    GlobalDependencyGraph const& graph = *global_graph_;
    auto in_sets = [&](std::uint32_t n) { return key_actions.member(n) || members.member(n); };
    bool key_seen = false;
    for (std::uint32_t n = 0; n < graph.node_count(); ++n) {
        if (!in_sets(n))
            continue;
        if (graph.is_guard_node(n)) {
            for (std::uint32_t p : graph.strong_predecessors(n))
                if (node_in_graph(p) && !in_sets(p))
                    return false;
        } else if (rule_node_is_enabled(n)) {
            // Inactive nodes are not excused here, but successors that are guards are ignored.
            bool key = true;
            for (std::uint32_t s : graph.strong_successors(n))
                if (graph.is_rule_node(s) && !in_sets(s))
                    key = false;
            key_seen = key_seen || key;
            for (std::uint32_t w : graph.weak_successors(n))
                if (node_in_graph(w) && graph.is_rule_node(w) && !in_sets(w) && !key)
                    return false;
        } else {
            bool blocked = false;
            // The guard must be in members; one held only in key_actions does not count.
            for (std::uint32_t p : graph.strong_predecessors(n))
                blocked = blocked || (node_in_graph(p) && graph.is_guard_node(p) && members.member(p));
            if (!blocked)
                return false;
        }
    }
    // A state with no enabled rules needs no key action.
    return key_seen || enabled_rule_nodes_.empty();
}

std::ostream& operator<<(std::ostream& stream, DependencyGraph const& view)
{
    GlobalDependencyGraph const& graph = view.global_graph();
    // The printer gets the active nodes, a writer for rule nodes and a test for which nodes belong
    // to the view.
    detail::print_graph(
        stream, graph, view.active_nodes(),
        [&](std::uint32_t n) {
            stream << n << " (" << (view.rule_node_is_enabled(n) ? "active" : "disabled") << " action - "
                   << graph.decode_rule_node(n) << ")";
        },
        [&](std::uint32_t n) { return view.node_in_graph(n); });
    return stream;
}

} // namespace Corvane::POR
