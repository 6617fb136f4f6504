#pragma once

// Random explicit machines for checking divergence searches, and a plain
// reference answer: which states can start an unbounded run of tau events.

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/strong_components.hpp>
#include <boost/intrusive_ptr.hpp>

#include "lts/enumerated_machine.h"
#include "lts/events.h"
#include "lts/int_node.h"
#include "lts/mutable_enumerated_machine.h"

namespace Corvane::Testing {

// A tabular machine whose marked states are explicitly divergent, without the
// divergence machine's own answers, so that its queries go through the search.
class MarkedMachine : public MutableEnumeratedMachine {
public:
    using MutableEnumeratedMachine::MutableEnumeratedMachine;
    bool is_explicitly_divergent(Node const& node) const override
    {
        return marked.member(static_cast<IntNode const&>(node).state());
    }
    BitSet marked;
};

// The shape of a random machine: each state gets a Poisson number of tau
// transitions to uniformly drawn targets, sometimes a tau self-loop or a mark,
// and one visible transition.
struct TauGraphShape {
    unsigned int states;
    double tau_per_state;
    double self_loop_share;
    double mark_share;
};

// The machine, and its tau successors state by state (duplicates possible).
struct TauGraph {
    boost::intrusive_ptr<MarkedMachine> machine;
    std::vector<std::vector<unsigned int>> taus;
};

inline TauGraph random_tau_graph(std::mt19937& random, TauGraphShape const& shape)
{
    TauGraph graph{new MarkedMachine(), std::vector<std::vector<unsigned int>>(shape.states)};
    std::poisson_distribution<unsigned int> degree(shape.tau_per_state);
    std::uniform_int_distribution<unsigned int> target(0, shape.states - 1);
    std::bernoulli_distribution self_loop(shape.self_loop_share);
    std::bernoulli_distribution mark(shape.mark_share);
    for (unsigned int s = 0; s < shape.states; ++s)
        graph.machine->create_node();
    for (unsigned int s = 0; s < shape.states; ++s) {
        for (unsigned int d = degree(random); d > 0; --d)
            graph.taus[s].push_back(target(random));
        if (self_loop(random))
            graph.taus[s].push_back(s);
        if (mark(random))
            graph.machine->marked.insert(s);
        for (unsigned int t : graph.taus[s])
            graph.machine->add_transition(s, TAU, t);
        graph.machine->add_transition(s, 2, target(random));
    }
    graph.machine->finalise();
    return graph;
}

// The divergent states by strongly connected components: a state diverges
// when it is marked or lies on a tau cycle (a component of several states, or
// one with a self-loop), or when a tau transition leads to a divergent state.
inline std::vector<bool> reference_divergent_states(TauGraph const& graph)
{
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
    auto const n = static_cast<unsigned int>(graph.taus.size());
    Graph tau_graph(n);
    std::vector<std::vector<unsigned int>> predecessors(n);
    for (unsigned int s = 0; s < n; ++s)
        for (unsigned int t : graph.taus[s]) {
            boost::add_edge(s, t, tau_graph);
            predecessors[t].push_back(s);
        }
    std::vector<int> component(n);
    int const components = boost::strong_components(tau_graph, component.data());
    std::vector<unsigned int> component_size(components, 0);
    for (unsigned int s = 0; s < n; ++s)
        ++component_size[component[s]];

    std::vector<bool> divergent(n, false);
    std::vector<unsigned int> pending;
    for (unsigned int s = 0; s < n; ++s) {
        bool self_loop = false;
        for (unsigned int t : graph.taus[s])
            self_loop = self_loop || t == s;
        if (graph.machine->marked.member(s) || self_loop || component_size[component[s]] > 1) {
            divergent[s] = true;
            pending.push_back(s);
        }
    }
    while (!pending.empty()) {
        unsigned int s = pending.back();
        pending.pop_back();
        for (unsigned int p : predecessors[s])
            if (!divergent[p]) {
                divergent[p] = true;
                pending.push_back(p);
            }
    }
    return divergent;
}

// Whether the states form a divergence path from the start: tau steps, all
// states distinct but the last, which is marked or repeats an earlier one.
inline bool is_divergence_path(TauGraph const& graph, unsigned int start, std::vector<unsigned int> const& path)
{
    if (path.empty() || path.front() != start)
        return false;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        auto const& taus = graph.taus[path[i]];
        if (std::find(taus.begin(), taus.end(), path[i + 1]) == taus.end())
            return false;
        if (std::find(path.begin(), path.begin() + i, path[i]) != path.begin() + i)
            return false;
    }
    auto last = path.end() - 1;
    return graph.machine->marked.member(*last) || std::find(path.begin(), last, *last) != last;
}

// The fewest tau moves of a divergence path from the start, and the fewest
// moves before its repeat (or its marked state) among such paths of fewest
// moves: from the breadth-first distances from the start and the shortest tau
// cycle through each state. Empty when the start does not diverge.
struct ShortestDivergence {
    std::size_t moves;
    std::size_t stem;
};

inline std::optional<ShortestDivergence> shortest_divergence(TauGraph const& graph, unsigned int start)
{
    auto const n = static_cast<unsigned int>(graph.taus.size());
    auto const distances = [&](unsigned int from) {
        std::vector<int> distance(n, -1);
        std::vector<unsigned int> queue{from};
        distance[from] = 0;
        for (std::size_t i = 0; i < queue.size(); ++i)
            for (unsigned int t : graph.taus[queue[i]])
                if (distance[t] < 0) {
                    distance[t] = distance[queue[i]] + 1;
                    queue.push_back(t);
                }
        return distance;
    };
    std::vector<int> const from_start = distances(start);
    std::optional<ShortestDivergence> best;
    for (unsigned int v = 0; v < n; ++v) {
        if (from_start[v] < 0)
            continue;
        auto const stem = static_cast<std::size_t>(from_start[v]);
        std::optional<std::size_t> moves;
        if (graph.machine->marked.member(v)) {
            moves = stem;
        } else {
            for (unsigned int t : graph.taus[v]) {
                int const back = distances(t)[v];
                if (back >= 0 && (!moves || stem + 1 + static_cast<std::size_t>(back) < *moves))
                    moves = stem + 1 + static_cast<std::size_t>(back);
            }
        }
        if (moves && (!best || *moves < best->moves || (*moves == best->moves && stem < best->stem)))
            best = ShortestDivergence{*moves, stem};
    }
    return best;
}

} // namespace Corvane::Testing
