#pragma once

// Node paths of explicit machines and traces as short texts, for comparing
// behaviours in tests.

#include <memory>
#include <string>
#include <vector>

#include "lts/int_node.h"

namespace Corvane::testing {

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

} // namespace Corvane::testing
