#pragma once

// A machine read through its accessor as an explicit transition graph, for
// comparing the results of engine operators made in two ways.

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lts/machine.h"
#include "lts/machine_accessor.h"
#include "lts/node.h"

namespace Corvane::ProcessCompiler::Testing {

// States numbered as a breadth-first search meets them, the root 0; each
// state's (event, target) transitions in the accessor's order.
using Graph = std::vector<std::vector<std::pair<unsigned int, unsigned int>>>;

struct NodeHash {
    std::size_t operator()(std::shared_ptr<Node> const& node) const { return node->hash_code(); }
};
struct NodeEqual {
    bool operator()(std::shared_ptr<Node> const& a, std::shared_ptr<Node> const& b) const { return *a == *b; }
};

inline Graph machine_graph(Machine const& machine)
{
    std::unique_ptr<MachineAccessor> accessor = machine.new_accessor(Machine::transitions_property);
    std::vector<std::shared_ptr<Node>> nodes{machine.root_node()};
    std::unordered_map<std::shared_ptr<Node>, unsigned int, NodeHash, NodeEqual> numbers{{nodes[0], 0}};
    Graph graph(1);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (accessor->setup_for_node(*nodes[i]); accessor->has_current_after(); accessor->advance_after()) {
            std::shared_ptr<Node> target(accessor->current_after().clone());
            auto const [found, added] = numbers.emplace(target, static_cast<unsigned int>(nodes.size()));
            if (added) {
                nodes.push_back(target);
                graph.emplace_back();
            }
            graph[i].emplace_back(accessor->current_after_event(), found->second);
        }
    }
    return graph;
}

} // namespace Corvane::ProcessCompiler::Testing
