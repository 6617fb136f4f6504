#pragma once

// Helpers for behaviour division tests: paths walked through a machine by
// their events, and divided behaviours read back as text (behaviour_text.h).

#include <memory>
#include <string>
#include <vector>

#include "../support/behaviour_text.h"
#include "high_level_fixtures.h"
#include "lts/int_node.h"
#include "refinement/counterexamples/behaviour.h"

namespace Corvane::Testing {

using NodePath = std::vector<std::unique_ptr<Node>>;

// The root and, for each event, the first successor on it.
inline NodePath walk_events(Machine const& machine, std::vector<unsigned int> const& events)
{
    NodePath path;
    path.push_back(machine.root_node());
    for (unsigned int event : events) {
        auto afters = machine.afters(*path.back(), event);
        if (afters.empty())
            throw std::logic_error("the walk cannot go on with event " + std::to_string(event));
        path.push_back(std::move(afters.front()));
    }
    return path;
}

inline TraceBehaviour const& as_trace(Behaviour const& behaviour)
{
    return dynamic_cast<TraceBehaviour const&>(behaviour);
}

} // namespace Corvane::Testing
