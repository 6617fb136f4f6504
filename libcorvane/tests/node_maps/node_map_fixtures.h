#pragma once

// Nodes of a few shapes, and a plain reference map keyed by what a node holds.

#include <random>
#include <string>
#include <unordered_map>

#include "../support/shaped_machine.h"

namespace Corvane::Testing {

// Shapes of 8, 16 and 24 packed bytes.
inline std::vector<std::vector<unsigned int>> three_sizes()
{
    unsigned int const wide = 0xFFFFFFFFu;
    return {{40}, {wide, wide}, {wide, wide, wide, wide, 7}};
}

// A node with states drawn from a small range, so that random nodes repeat.
inline HighLevelNode repeating_node(ShapedMachine const& machine, std::mt19937& random)
{
    HighLevelNode node = machine.random_node(random);
    for (unsigned int i = 0; i < node.format_on_component_count(); ++i)
        node.set_state(i, node.state(i) % 50);
    return node;
}

// A node of the format with the states given.
inline HighLevelNode node_of(unsigned int format, std::vector<unsigned int> const& states)
{
    HighLevelNode node(5);
    node.set_format(format, static_cast<unsigned int>(states.size()));
    for (unsigned int i = 0; i < states.size(); ++i)
        node.set_state(i, states[i]);
    return node;
}

// What distinguishes one node from another: its format and its states.
inline std::string contents(HighLevelNode const& node)
{
    std::string key = std::to_string(node.format());
    for (unsigned int i = 0; i < node.format_on_component_count(); ++i)
        key += "," + std::to_string(node.state(i));
    return key;
}

using ReferenceMap = std::unordered_map<std::string, unsigned int>;

} // namespace Corvane::Testing
