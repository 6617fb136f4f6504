#pragma once

// Node paths of explicit machines written as state numbers, for the behaviour,
// counterexample and reconstruction tests.

#include <initializer_list>
#include <memory>
#include <vector>

#include "lts/int_node.h"

namespace Corvane::testing {

// A negative state stands for an absent entry.
inline std::vector<std::unique_ptr<Node>> nodes(std::initializer_list<int> states)
{
    std::vector<std::unique_ptr<Node>> path;
    for (int state : states)
        path.push_back(state < 0 ? nullptr : std::make_unique<IntNode>(static_cast<unsigned int>(state)));
    return path;
}

inline unsigned int state_of(Node const& node) { return static_cast<IntNode const&>(node).state(); }

} // namespace Corvane::testing
