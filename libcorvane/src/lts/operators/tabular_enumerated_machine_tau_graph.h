#pragma once

// A Boost.Graph view of the tau transitions of a tabular machine: vertices are
// state numbers, the out-edges of a state are the table indices of its tau
// transitions. The bisimulations over tau closures sort it topologically.

#include <algorithm>
#include <utility>

#include <boost/graph/graph_traits.hpp>
#include <boost/graph/properties.hpp>
#include <boost/iterator/counting_iterator.hpp>
#include <boost/property_map/property_map.hpp>

#include "lts/events.h"
#include "lts/tabular_enumerated_machine.h"

namespace Corvane {

// Borrows the machine, which must outlive the view; read-only, so any thread may use it.
struct TabularEnumeratedMachineTauGraph {
    TabularEnumeratedMachine const* machine;
};

} // namespace Corvane

namespace boost {

struct corvane_tau_graph_traversal_tag : public virtual incidence_graph_tag, public virtual vertex_list_graph_tag {};

template <>
struct graph_traits<Corvane::TabularEnumeratedMachineTauGraph> {
    using vertex_descriptor = unsigned int;
    using edge_descriptor = unsigned int;
    using directed_category = directed_tag;
    using edge_parallel_category = allow_parallel_edge_tag;
    using traversal_category = corvane_tau_graph_traversal_tag;

    using vertex_iterator = counting_iterator<unsigned int>;
    using out_edge_iterator = counting_iterator<unsigned int>;
    using adjacency_iterator = void;
    using in_edge_iterator = void;
    using edge_iterator = void;

    using vertices_size_type = unsigned int;
    using edges_size_type = unsigned int;
    using degree_size_type = unsigned int;

    static vertex_descriptor null_vertex() { return 0xFFFFFFFFu; }
};

template <>
struct property_map<Corvane::TabularEnumeratedMachineTauGraph, vertex_index_t> {
    using type = typed_identity_property_map<unsigned int>;
    using const_type = type;
};

} // namespace boost

namespace Corvane {

using TauGraphTraits = boost::graph_traits<TabularEnumeratedMachineTauGraph>;

inline std::pair<TauGraphTraits::vertex_iterator, TauGraphTraits::vertex_iterator> vertices(
    TabularEnumeratedMachineTauGraph const& graph)
{
    return {boost::counting_iterator<unsigned int>(0),
            boost::counting_iterator<unsigned int>(graph.machine->state_count())};
}

inline unsigned int num_vertices(TabularEnumeratedMachineTauGraph const& graph)
{
    return graph.machine->state_count();
}

inline unsigned int target(unsigned int edge, TabularEnumeratedMachineTauGraph const& graph)
{
    return graph.machine->transitions()[edge].target;
}

// The last state whose first table index does not exceed the edge.
inline unsigned int source(unsigned int edge, TabularEnumeratedMachineTauGraph const& graph)
{
    auto const& offsets = graph.machine->state_offsets();
    auto const after = std::upper_bound(offsets.begin(), offsets.end(), edge);
    return static_cast<unsigned int>(after - offsets.begin()) - 1;
}

inline std::pair<TauGraphTraits::out_edge_iterator, TauGraphTraits::out_edge_iterator> out_edges(
    unsigned int vertex, TabularEnumeratedMachineTauGraph const& graph)
{
    auto [first, end] = graph.machine->transitions_range(vertex, TAU);
    auto const& transitions = graph.machine->transitions();
    unsigned int last = first;
    while (last < end && transitions[last].event == TAU)
        ++last;
    return {boost::counting_iterator<unsigned int>(first), boost::counting_iterator<unsigned int>(last)};
}

inline unsigned int out_degree(unsigned int vertex, TabularEnumeratedMachineTauGraph const& graph)
{
    auto [first, end] = out_edges(vertex, graph);
    return *end - *first;
}

inline boost::typed_identity_property_map<unsigned int> get(boost::vertex_index_t,
                                                            TabularEnumeratedMachineTauGraph const&)
{
    return {};
}

} // namespace Corvane
