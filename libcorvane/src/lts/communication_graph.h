#pragma once

// Which leaves of a high-level machine communicate: one vertex per leaf and an
// edge between two leaves for every rule in which both take part. The
// communication-graph window lays it out and labels each edge with its rules.

#include <vector>

#include <boost/graph/adjacency_list.hpp>
#include <boost/intrusive_ptr.hpp>

#include "lts/high_level_machine.h"

namespace Corvane {

// Vertex i is leaf i, with the leaf's machine; an edge holds the rules in which
// its two leaves take part together, in format order and then rule order.
using CommunicationGraph =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::intrusive_ptr<Machine>,
                          std::vector<HighLevelMachine::RuleIdentifier>, boost::no_property, boost::listS>;

// The graph of a precompiled machine, owned by the caller. A rule that names an
// event outside some taking-part leaf's alphabet can never fire and adds nothing.
CommunicationGraph high_level_machine_communication_graph(boost::intrusive_ptr<HighLevelMachine> const& machine);

} // namespace Corvane
