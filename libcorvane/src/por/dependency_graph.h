#pragma once

// The per-state view of a global dependency graph: which guards are false in
// the current high-level node (active, so blocking) and which rules are
// enabled there. The stubborn-set accessors read the global graph through it.

#include <cstdint>
#include <iosfwd>

#include "lts/bit_set.h"
#include "lts/high_level_machine.h"
#include "lts/high_level_node.h"
#include "lts/index_table_int_set.h"
#include "por/global_dependency_graph.h"

namespace Corvane::POR {

// Held by value inside one reduction accessor and overwritten at every
// instantiate; one thread. The global graph must outlive it.
class DependencyGraph {
public:
    explicit DependencyGraph(GlobalDependencyGraph const& global_graph);

    // rules: the rule numbers enabled in the node's format.
    void instantiate(HighLevelNode const& node, HighLevelMachine::Format const& format, BitSet const& rules);

    bool node_in_graph(std::uint32_t n) const { return active_nodes_.member(n); }
    bool rule_node_is_enabled(std::uint32_t n) const { return enabled_rule_nodes_.member(n); }
    BitSet const& active_nodes() const { return active_nodes_; }
    BitSet const& enabled_rule_nodes() const { return enabled_rule_nodes_; }
    GlobalDependencyGraph const& global_graph() const { return *global_graph_; }

    // Edges whose two ends are both active.
    std::size_t strong_edge_count() const;
    std::size_t weak_edge_count() const;

    bool check_is_dependency_graph() const { return true; }
    // Whether the two sets of a removal reduction form a stubborn set here.
    bool check_is_result_set(IndexTableIntSet const& key_actions, IndexTableIntSet const& members) const;

private:
    std::size_t active_edge_count(bool strong) const;

    GlobalDependencyGraph const* global_graph_;
    BitSet active_nodes_;
    BitSet enabled_rule_nodes_;
};

std::ostream& operator<<(std::ostream& stream, DependencyGraph const& graph);

} // namespace Corvane::POR
