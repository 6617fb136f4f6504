#pragma once

// Explicit transition graphs for the compressions' tests: a process explored
// state by state (states compared as processes), a machine read through its
// accessor, and a naive check of strong bisimilarity between two graphs.

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lts/machine.h"
#include "lts/machine_accessor.h"
#include "lts/node.h"
#include "processes/process.h"

namespace Corvane::ProcessCompiler::Testing {

// States 0.. with the root 0; each state's (event, target) transitions.
using Graph = std::vector<std::vector<std::pair<unsigned int, unsigned int>>>;

// Numbers the states of the search as they are met, the root first.
template <class State, class Hash, class Equal, class Successors>
Graph breadth_first_graph(State root, Successors const& successors)
{
    std::unordered_map<State, unsigned int, Hash, Equal> numbers;
    std::vector<State> states{root};
    numbers.emplace(std::move(root), 0);
    Graph graph;
    for (std::size_t i = 0; i < states.size(); ++i) {
        graph.emplace_back();
        for (auto& [event, target] : successors(states[i])) {
            auto const [found, added] = numbers.emplace(target, static_cast<unsigned int>(states.size()));
            if (added)
                states.push_back(target);
            graph[i].emplace_back(event, found->second);
        }
    }
    return graph;
}

struct ProcessHash {
    std::size_t operator()(ProcessPtr const& process) const { return process->hash_code(); }
};
struct ProcessEqual {
    bool operator()(ProcessPtr const& a, ProcessPtr const& b) const { return *a == *b; }
};

// Every process reachable from the root, as the visits offer their transitions.
inline Graph process_graph(NamedProcessSource const& source, ProcessPtr const& root)
{
    return breadth_first_graph<ProcessPtr, ProcessHash, ProcessEqual>(root, [&](ProcessPtr const& process) {
        std::vector<std::pair<unsigned int, ProcessPtr>> next;
        process->visit_transitions(source, [&](unsigned int event, ProcessPtr const& successor) {
            next.emplace_back(event, successor);
            return true;
        });
        return next;
    });
}

struct NodeHash {
    std::size_t operator()(std::shared_ptr<Node> const& node) const { return node->hash_code(); }
};
struct NodeEqual {
    bool operator()(std::shared_ptr<Node> const& a, std::shared_ptr<Node> const& b) const { return *a == *b; }
};

// Every node reachable from the machine's root.
inline Graph machine_graph(Machine const& machine)
{
    std::unique_ptr<MachineAccessor> accessor = machine.new_accessor(Machine::transitions_property);
    std::shared_ptr<Node> root = machine.root_node();
    return breadth_first_graph<std::shared_ptr<Node>, NodeHash, NodeEqual>(root, [&](std::shared_ptr<Node> const& node) {
        std::vector<std::pair<unsigned int, std::shared_ptr<Node>>> next;
        for (accessor->setup_for_node(*node); accessor->has_current_after(); accessor->advance_after())
            next.emplace_back(accessor->current_after_event(), std::shared_ptr<Node>(accessor->current_after().clone()));
        return next;
    });
}

// Whether the roots of the two graphs are strongly bisimilar: partition
// refinement over their disjoint union until the classes stop splitting.
inline bool strongly_bisimilar(Graph const& a, Graph const& b)
{
    Graph both = a;
    for (auto const& transitions : b) {
        both.emplace_back();
        for (auto const& [event, target] : transitions)
            both.back().emplace_back(event, target + a.size());
    }
    std::vector<unsigned int> classes(both.size(), 0);
    for (std::size_t count = 1;;) {
        std::map<std::set<std::pair<unsigned int, unsigned int>>, unsigned int> signatures;
        std::vector<unsigned int> next(both.size());
        for (std::size_t s = 0; s < both.size(); ++s) {
            std::set<std::pair<unsigned int, unsigned int>> signature{{0, classes[s]}};
            for (auto const& [event, target] : both[s])
                signature.emplace(event, classes[target] + 1);
            next[s] = signatures.emplace(signature, signatures.size()).first->second;
        }
        classes = std::move(next);
        if (signatures.size() == count)
            return classes[0] == classes[a.size()];
        count = signatures.size();
    }
}

} // namespace Corvane::ProcessCompiler::Testing
