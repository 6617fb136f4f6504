#pragma once

// Private to the partial-order-reduction folder: the line forms that the
// printed global graph and the printed per-state view share.

#include <cstdint>
#include <ostream>

#include "por/global_dependency_graph.h"

namespace Corvane::POR::detail {

// "  <title> " and each node of the list that keep accepts, directly followed
// by a comma, then the end of the line.
template <typename Keep>
void print_node_list(std::ostream& stream, char const* title, GlobalDependencyGraph::Nodes nodes, Keep keep)
{
    stream << "  " << title << ' ';
    for (std::uint32_t n : nodes)
        if (keep(n))
            stream << n << ',';
    stream << '\n';
}

// The heading of a guard node: format or component event guard.
inline void print_guard_heading(std::ostream& stream, GlobalDependencyGraph const& graph, std::uint32_t n)
{
    if (graph.is_format_guard_node(n)) {
        stream << n << " (format guard - " << n << ")";
    } else {
        auto event = graph.decode_component_guard_node(n);
        stream << n << " (component event guard - " << event.component << ":" << event.event << ")";
    }
}

// The whole print: "Strong relation:", then for each node of nodes its
// heading (rule headings from rule_heading) and the successors keep accepts.
template <typename NodeRange, typename RuleHeading, typename Keep>
void print_graph(std::ostream& stream, GlobalDependencyGraph const& graph, NodeRange const& nodes,
                 RuleHeading rule_heading, Keep keep)
{
    stream << "Strong relation:\n";
    for (std::uint32_t n : nodes) {
        if (graph.is_rule_node(n))
            rule_heading(n);
        else
            print_guard_heading(stream, graph, n);
        stream << '\n';
        print_node_list(stream, "Strong successors:", graph.strong_successors(n), keep);
        print_node_list(stream, "Weak successors:", graph.weak_successors(n), keep);
    }
}

} // namespace Corvane::POR::detail
