/*
 * Lets Boost.Graph algorithms run directly on a machine's transition table without building a
 * second graph. Traits on the machine pointer describe the types, and free functions turn state
 * and transition numbers into counting iterators. Out-edges come from the state offsets, targets
 * from the table, and an edge's source from a search of the offsets. The machine is only read, and
 * the pointer must stay valid while descriptors or iterators are in use.
 */
#pragma once

// A Boost.Graph view of a tabular machine: vertices are state numbers, edges
// are indices into the transition table; both index maps are the identity.

#include <utility>

#include <boost/graph/graph_traits.hpp>
#include <boost/graph/properties.hpp>
#include <boost/iterator/counting_iterator.hpp>
#include <boost/property_map/property_map.hpp>

#include "lts/tabular_enumerated_machine.h"

namespace boost {

// Converts to each of the three tags, so algorithms that dispatch on any of them accept the graph.
// The virtual bases let the tags share one common base without ambiguity.
struct corvane_tabular_machine_traversal_tag : public virtual incidence_graph_tag,
                                               public virtual vertex_list_graph_tag,
                                               public virtual edge_list_graph_tag {};

// The graph type is the pointer itself, so passing a graph by value copies no table. Parallel
// edges are allowed because two events may lead from one state to the same target.
template <>
struct graph_traits<Corvane::TabularEnumeratedMachine*> {
    using vertex_descriptor = unsigned int;
    using edge_descriptor = unsigned int;
    using directed_category = directed_tag;
    using edge_parallel_category = allow_parallel_edge_tag;
    using traversal_category = corvane_tabular_machine_traversal_tag;

    using vertex_iterator = counting_iterator<unsigned int>;
    using edge_iterator = counting_iterator<unsigned int>;
    using out_edge_iterator = counting_iterator<unsigned int>;
    using adjacency_iterator = void;
    using in_edge_iterator = void;

    using vertices_size_type = unsigned int;
    using edges_size_type = unsigned int;
    using degree_size_type = unsigned int;

    // Cannot clash with a state: the count is an unsigned int, so the highest possible state
    // number is one less than this.
    static vertex_descriptor null_vertex() { return 0xFFFFFFFFu; }
};

// Descriptors already run from 0 without gaps, so algorithms can index plain arrays with them and
// no stored map is needed.
template <>
struct property_map<Corvane::TabularEnumeratedMachine*, vertex_index_t> {
    using type = typed_identity_property_map<unsigned int>;
    using const_type = type;
};

template <>
struct property_map<Corvane::TabularEnumeratedMachine*, edge_index_t> {
    using type = typed_identity_property_map<unsigned int>;
    using const_type = type;
};

} // namespace boost

namespace Corvane {

// Found by argument-dependent lookup from Boost.Graph's algorithms.
using TabularGraphTraits = boost::graph_traits<TabularEnumeratedMachine*>;

inline std::pair<TabularGraphTraits::vertex_iterator, TabularGraphTraits::vertex_iterator> vertices(
    TabularEnumeratedMachine* machine)
{
    // A half-open range: 3 states give 0, 1, 2, and a machine without states gives an empty range.
    return {boost::counting_iterator<unsigned int>(0), boost::counting_iterator<unsigned int>(machine->state_count())};
}

inline unsigned int num_vertices(TabularEnumeratedMachine* machine)
{
    return machine->state_count();
}

inline std::pair<TabularGraphTraits::edge_iterator, TabularGraphTraits::edge_iterator> edges(
    TabularEnumeratedMachine* machine)
{
    // Narrowed to the edge descriptor's type, which is also the type of the state offsets.
    auto count = static_cast<unsigned int>(machine->transition_count());
    return {boost::counting_iterator<unsigned int>(0), boost::counting_iterator<unsigned int>(count)};
}

inline unsigned int num_edges(TabularEnumeratedMachine* machine)
{
    return static_cast<unsigned int>(machine->transition_count());
}

inline unsigned int target(unsigned int edge, TabularEnumeratedMachine* machine)
{
    // The edge is used as an index without a check, so it must be below num_edges.
    return machine->transitions()[edge].target;
}

// The last state whose first table index does not exceed the edge, which
// skips states without transitions.
inline unsigned int source(unsigned int edge, TabularEnumeratedMachine* machine)
{
    auto const& offsets = machine->state_offsets();
    unsigned int lo = 0;
    unsigned int hi = machine->state_count();
    // Keeps offsets[lo] <= edge < offsets[hi], which needs a valid edge and so at least one state.
    // With offsets {0, 2, 2, 5} and edge 2, lo moves from 0 to 1 to 2, passing the empty state 1.
    while (hi != lo + 1) {
        unsigned int mid = (lo + hi) / 2;
        if (edge >= offsets[mid])
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

inline std::pair<TabularGraphTraits::out_edge_iterator, TabularGraphTraits::out_edge_iterator> out_edges(
    unsigned int vertex, TabularEnumeratedMachine* machine)
{
    // The invalid event selects the state's whole list, tau entries included. A state without
    // transitions gives two equal iterators.
    auto [first, end] = machine->transitions_range(vertex, INVALID_EVENT);
    return {boost::counting_iterator<unsigned int>(first), boost::counting_iterator<unsigned int>(end)};
}

inline unsigned int out_degree(unsigned int vertex, TabularEnumeratedMachine* machine)
{
    auto [first, end] = machine->transitions_range(vertex, INVALID_EVENT);
    // Both bounds come from adjacent offsets, so the degree is found without walking the edges.
    return end - first;
}

inline boost::typed_identity_property_map<unsigned int> get(boost::vertex_index_t, TabularEnumeratedMachine*)
{
    // The identity map holds no data, so the machine is ignored; the tag argument only selects the
    // overload.
    return {};
}

inline boost::typed_identity_property_map<unsigned int> get(boost::edge_index_t, TabularEnumeratedMachine*)
{
    return {};
}

} // namespace Corvane

namespace boost {

using Corvane::edges;
using Corvane::get;
using Corvane::num_edges;
using Corvane::num_vertices;
using Corvane::out_degree;
using Corvane::out_edges;
using Corvane::source;
using Corvane::target;
using Corvane::vertices;

} // namespace boost
