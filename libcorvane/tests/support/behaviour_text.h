#pragma once

// Node paths of explicit machines and traces as short texts, for comparing
// behaviours in tests, and node paths written as state numbers.

#include <memory>
#include <string>
#include <vector>

#include "lts/int_node.h"
#include "refinement/counterexamples/behaviour.h"

namespace Corvane::Testing {

// The state numbers of the path, "-" for a null entry.
inline std::string states_text(std::vector<std::unique_ptr<Node>> const& path)
{
    std::string text;
    for (auto const& node : path)
        text += (text.empty() ? "" : " ") +
                (node == nullptr ? std::string("-") : std::to_string(static_cast<IntNode const&>(*node).state()));
    return text;
}

inline std::string events_text(std::vector<unsigned int> const& trace)
{
    std::string text;
    for (unsigned int event : trace)
        text += (text.empty() ? "" : " ") + std::to_string(event);
    return text;
}

// A negative state stands for an absent entry.
inline std::vector<std::unique_ptr<Node>> path_of(std::initializer_list<int> states)
{
    std::vector<std::unique_ptr<Node>> path;
    for (int state : states)
        path.push_back(state < 0 ? nullptr : std::make_unique<IntNode>(static_cast<unsigned int>(state)));
    return path;
}

// The one child of a division: its node path, trace and end ("none" when the
// behaviour was not divided).
inline std::string division_text(std::unique_ptr<Behaviours> const& divided)
{
    if (divided == nullptr)
        return "none";
    if (divided->size() != 1)
        return std::to_string(divided->size()) + " children";
    Behaviour const& child = *divided->front();
    std::string const text = states_text(child.node_path()) + " / " + events_text(child.trace());
    switch (child.type()) {
    case Behaviour::Type::trace:
        return text + " / then " + std::to_string(static_cast<TraceBehaviour const&>(child).event());
    case Behaviour::Type::loop:
        return text + " / loop from " + std::to_string(static_cast<LoopBehaviour const&>(child).loop_start_index());
    default: return text + " / kind " + std::to_string(static_cast<unsigned int>(child.type()));
    }
}

} // namespace Corvane::Testing
