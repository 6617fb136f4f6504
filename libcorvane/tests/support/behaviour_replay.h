#pragma once

// Replays a behaviour against its own machine: the events between each two
// present nodes of its path must lead from the first to the second, and its
// end must hold (the final event is possible, the acceptance is one of the
// node's minimal acceptances, the node diverges, the loop closes). For tests
// of anything that builds or divides behaviours.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lts/events.h"
#include "lts/machine.h"
#include "refinement/counterexamples/behaviour.h"

namespace Corvane::Testing {

namespace replay_detail {

inline std::vector<std::unique_ptr<Node>> follow(Machine const& machine, std::vector<std::unique_ptr<Node>> from,
                                                 unsigned int event)
{
    std::vector<std::unique_ptr<Node>> next;
    for (auto const& node : from)
        for (auto& target : machine.afters(*node, event))
            next.push_back(std::move(target));
    pointer_vector_remove_duplicates(next);
    return next;
}

// The events from path entry `from` to path entry `to`, INVALID_EVENT
// skipped, must lead from the one node to the other.
inline ::testing::AssertionResult joined(Behaviour const& behaviour, std::size_t from, std::size_t to)
{
    Machine const& machine = *behaviour.machine();
    std::vector<std::unique_ptr<Node>> reached;
    reached.push_back(behaviour.node_path()[from]->clone());
    for (std::size_t step = from; step < to; ++step)
        if (behaviour.trace()[step] != INVALID_EVENT)
            reached = follow(machine, std::move(reached), behaviour.trace()[step]);
    for (auto const& node : reached)
        if (*node == *behaviour.node_path()[to])
            return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the events after path entry " << from << " do not lead to entry " << to;
}

inline ::testing::AssertionResult path_holds(Behaviour const& behaviour)
{
    auto const& path = behaviour.node_path();
    if (path.empty())
        return ::testing::AssertionFailure() << "empty node path";
    if (behaviour.trace().size() + 1 != path.size())
        return ::testing::AssertionFailure() << path.size() << " nodes but " << behaviour.trace().size() << " events";
    std::size_t previous = path.size();
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == nullptr)
            continue;
        if (previous != path.size())
            if (auto result = joined(behaviour, previous, i); !result)
                return result;
        previous = i;
    }
    if (previous == path.size())
        return ::testing::AssertionFailure() << "no present node";
    return ::testing::AssertionSuccess();
}

inline Node const& last_present(Behaviour const& behaviour)
{
    auto const& path = behaviour.node_path();
    std::size_t i = path.size();
    while (path[i - 1] == nullptr)
        --i;
    return *path[i - 1];
}

inline ::testing::AssertionResult end_holds(Behaviour const& behaviour)
{
    Machine const& machine = *behaviour.machine();
    Node const& last = last_present(behaviour);
    switch (behaviour.type()) {
    case Behaviour::Type::trace: {
        unsigned int const event = static_cast<TraceBehaviour const&>(behaviour).event();
        if (event != INVALID_EVENT && !machine.initials(last).member(event))
            return ::testing::AssertionFailure() << "event " << event << " is not initial at the last node";
        return ::testing::AssertionSuccess();
    }
    case Behaviour::Type::min_acceptance: {
        BitSet const& acceptance = static_cast<MinAcceptanceBehaviour const&>(behaviour).min_acceptance();
        for (auto const& set : machine.minimal_acceptances(last))
            if (*set == acceptance)
                return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the acceptance is not minimal at the last node";
    }
    case Behaviour::Type::divergence:
        if (!machine.is_explicitly_divergent(last))
            return ::testing::AssertionFailure() << "the last node is not explicitly divergent";
        return ::testing::AssertionSuccess();
    case Behaviour::Type::loop: {
        auto const& loop = static_cast<LoopBehaviour const&>(behaviour);
        Node const* start = behaviour.node_path()[loop.loop_start_index()].get();
        if (start == nullptr || behaviour.node_path().back() == nullptr || *start != *behaviour.node_path().back())
            return ::testing::AssertionFailure() << "the loop does not close on the node at its start";
        return ::testing::AssertionSuccess();
    }
    case Behaviour::Type::segmented: break;
    }
    return ::testing::AssertionFailure() << "unknown kind of behaviour";
}

} // namespace replay_detail

// Use as EXPECT_TRUE(replays(behaviour)). A segmented behaviour replays each
// section's path and then its last behaviour.
inline ::testing::AssertionResult replays(Behaviour const& behaviour)
{
    if (behaviour.type() == Behaviour::Type::segmented) {
        auto const& segmented = static_cast<SegmentedBehaviour const&>(behaviour);
        for (auto const& section : segmented.prior_sections())
            if (auto result = replay_detail::path_holds(*section); !result)
                return result << " (in a prior section)";
        return replays(segmented.last_behaviour());
    }
    if (auto result = replay_detail::path_holds(behaviour); !result)
        return result;
    return replay_detail::end_holds(behaviour);
}

} // namespace Corvane::Testing
