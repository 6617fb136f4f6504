#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "../machines/machine_fixtures.h"
#include "../support/behaviour_text.h"
#include "counterexample_fixtures.h"
#include "lts/events.h"
#include "lts/machine_accessor.h"
#include "lts/node_pair.h"
#include "refinement/counterexamples/failure_counterexample.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/counterexamples/refinement_divergence_counterexample.h"
#include "refinement/counterexamples/trace_counterexample.h"
#include "refinement/explorer.h"

namespace Corvane::testing {
namespace {

constexpr unsigned int d = 5;

// Plain breadth-first searches from the root (of one machine, or of the
// product that pairs an implementation move with the SPEC side's first
// after on the same event, taus moving the implementation alone).
class ReferencePaths : public NodePathReconstructor, public NodePairPathReconstructor {
public:
    ReferencePaths(MachinePtr specification, MachinePtr implementation, bool has_history = true)
        : specification_(std::move(specification)), implementation_(std::move(implementation)),
          has_history_(has_history)
    {
    }

    std::unique_ptr<std::vector<std::unique_ptr<Node>>>
    path_to_node(Node const& node, std::vector<std::unique_ptr<Node>>*, Canceller*) const override
    {
        using State = std::pair<unsigned int, unsigned int>;
        auto found = search({0, state_of(*implementation_->root_node())}, {0, state_of(node)}, false);
        if (found == nullptr)
            return nullptr;
        auto path = std::make_unique<std::vector<std::unique_ptr<Node>>>();
        for (State const& state : *found)
            path->push_back(std::make_unique<IntNode>(state.second));
        return path;
    }

    std::unique_ptr<std::vector<std::unique_ptr<NodePair>>>
    path_to_node_pair(NodePair const& pair, std::vector<std::unique_ptr<Node>>*, Canceller*) const override
    {
        auto found = search({state_of(*specification_->root_node()), state_of(*implementation_->root_node())},
                            {state_of(*pair.first), state_of(*pair.second)}, true);
        if (found == nullptr)
            return nullptr;
        auto path = std::make_unique<std::vector<std::unique_ptr<NodePair>>>();
        for (auto const& [s, i] : *found)
            path->push_back(std::make_unique<NodePair>(IntNode(s), IntNode(i)));
        return path;
    }

private:
    using State = std::pair<unsigned int, unsigned int>;

    std::unique_ptr<std::vector<State>> search(State from, State to, bool paired) const
    {
        if (!has_history_)
            return nullptr;
        std::map<State, State> parent{{from, from}};
        std::deque<State> queue{from};
        auto impl = implementation_->new_accessor(Machine::transitions_property);
        auto spec = specification_->new_accessor(Machine::transitions_property);
        while (!queue.empty()) {
            State const state = queue.front();
            queue.pop_front();
            if (state == to) {
                auto path = std::make_unique<std::vector<State>>();
                for (State at = state; path->push_back(at), !(at == from);)
                    at = parent.at(at);
                std::reverse(path->begin(), path->end());
                return path;
            }
            IntNode const impl_node(state.second), spec_node(state.first);
            impl->setup_for_node(impl_node);
            impl->setup_for_event(0);
            for (; impl->has_current_after(); impl->advance_after()) {
                State next{state.first, state_of(impl->current_after())};
                if (paired && impl->current_after_event() != TAU) {
                    spec->setup_for_node(spec_node);
                    spec->setup_for_event(impl->current_after_event());
                    if (!spec->has_current_after())
                        continue;
                    next.first = state_of(spec->current_after());
                }
                if (parent.emplace(next, state).second)
                    queue.push_back(next);
            }
        }
        return nullptr;
    }

    MachinePtr specification_, implementation_;
    bool has_history_;
};

using Reconstructor = RefinementCounterexample::Reconstructor;

TEST(SharedSteps, EventsOfANodeList)
{
    MachinePtr machine = finalised({{0, b, 1}, {0, a, 1}, {1, c, 2}});
    EXPECT_EQ(events_text(Counterexample::trace_for_node_list(machine, nodes({0, 1, 2}))), events_text({a, c}));
    EXPECT_EQ(events_text(Counterexample::trace_for_node_list(machine, nodes({0, -1, 1, 2}))), events_text({c}));
}

TEST(SharedSteps, ImplementationTraceAcceptsTauOnlyWhereTheSpecificationStays)
{
    // Both a tau and a visible a lead the implementation from 0 to 1.
    MachinePtr implementation = finalised({{0, TAU, 1}, {0, a, 1}});
    MachinePtr specification = finalised({{0, a, 1}});
    auto pairs = [](unsigned int spec_target) {
        std::vector<std::unique_ptr<NodePair>> list;
        list.push_back(std::make_unique<NodePair>(IntNode(0), IntNode(0)));
        list.push_back(std::make_unique<NodePair>(IntNode(spec_target), IntNode(1)));
        return list;
    };
    EXPECT_EQ(events_text(Reconstructor::implementation_trace_for_node_list(specification, implementation, pairs(0))),
              events_text({TAU}));
    EXPECT_EQ(events_text(Reconstructor::implementation_trace_for_node_list(specification, implementation, pairs(1))),
              events_text({a}));
}

TEST(SharedSteps, SpecificationViewAndSplit)
{
    std::vector<unsigned int> const view = Reconstructor::implementation_trace_to_specification_trace({a, TAU, b, TAU});
    EXPECT_EQ(events_text(view), events_text({a, INVALID_EVENT, b, INVALID_EVENT}));
    std::vector<std::unique_ptr<NodePair>> pairs;
    for (auto [s, i] : {std::pair{0u, 0u}, {1u, 1u}, {1u, 2u}, {2u, 3u}, {2u, 4u}})
        pairs.push_back(std::make_unique<NodePair>(IntNode(s), IntNode(i)));
    auto [specification, implementation] = Reconstructor::split_node_path(pairs, view);
    EXPECT_EQ(states_text(specification), "0 1 - 2 -");
    EXPECT_EQ(states_text(implementation), "0 1 2 3 4");
}

TEST(Reconstruction, SingleMachine)
{
    MachinePtr deadlocked_root = finalised({{1, a, 0}});
    ReferencePaths paths(deadlocked_root, deadlocked_root);
    auto deadlock = DeadlockCounterexample::Reconstructor(IntNode(0)).reconstruct(paths, deadlocked_root, nullptr);
    ASSERT_NE(deadlock, nullptr);
    auto const& acceptance = static_cast<MinAcceptanceBehaviour const&>(
        static_cast<DeadlockCounterexample const&>(*deadlock).behaviour());
    EXPECT_TRUE(acceptance.min_acceptance().empty());
    EXPECT_EQ(states_text(acceptance.node_path()), "0");
    EXPECT_TRUE(acceptance.trace().empty());

    // 0 -a-> 1 -tau-> 2 -tau-> 3 -tau-> 2
    MachinePtr cycle = finalised({{0, a, 1}, {1, TAU, 2}, {2, TAU, 3}, {3, TAU, 2}});
    ReferencePaths cycle_paths(cycle, cycle);
    auto looped = DivergenceCounterexample::Reconstructor(nodes({1, 2, 3, 2}), IntNode(1))
                      .reconstruct(cycle_paths, cycle, nullptr);
    ASSERT_NE(looped, nullptr);
    auto const& loop = static_cast<DivergenceCounterexample const&>(*looped).behaviour();
    ASSERT_EQ(loop.type(), Behaviour::Type::loop);
    EXPECT_EQ(states_text(loop.node_path()), "0 1 2 3 2");
    EXPECT_EQ(events_text(loop.trace()), events_text({a, TAU, TAU, TAU}));
    EXPECT_EQ(static_cast<LoopBehaviour const&>(loop).loop_start_index(), 2u);

    auto explicit_divergence =
        DivergenceCounterexample::Reconstructor({}, IntNode(1)).reconstruct(cycle_paths, cycle, nullptr);
    ASSERT_NE(explicit_divergence, nullptr);
    auto const& divergence = static_cast<DivergenceCounterexample const&>(*explicit_divergence);
    EXPECT_EQ(divergence.behaviour().type(), Behaviour::Type::divergence);
    EXPECT_EQ(states_text(divergence.behaviour().node_path()), "0 1");
    EXPECT_EQ(state_of(divergence.error_node()), 1u);

    ReferencePaths no_history(cycle, cycle, false);
    EXPECT_EQ(DeadlockCounterexample::Reconstructor(IntNode(1)).reconstruct(no_history, cycle, nullptr), nullptr);
    EXPECT_EQ(DivergenceCounterexample::Reconstructor(nodes({1, 2, 3, 2}), IntNode(1))
                  .reconstruct(no_history, cycle, nullptr),
              nullptr);
}

TEST(Reconstruction, TraceNamesTheSmallestRefusedEventAfterTaus)
{
    MachinePtr specification = finalised({{0, a, 1}, {1, d, 1}});
    MachinePtr implementation = finalised({{0, a, 1}, {1, TAU, 2}, {2, c, 3}, {2, b, 3}, {2, d, 3}});
    ReferencePaths paths(specification, implementation);
    auto found = TraceCounterexample::Reconstructor(NodePair(IntNode(1), IntNode(2)))
                     .reconstruct(paths, specification, implementation, nullptr);
    ASSERT_NE(found, nullptr);
    auto const& trace = static_cast<TraceCounterexample const&>(*found);
    EXPECT_EQ(trace.type(), 2u);
    EXPECT_EQ(static_cast<TraceBehaviour const&>(trace.implementation_behaviour()).event(), b);
    EXPECT_EQ(static_cast<TraceBehaviour const&>(trace.specification_behaviour()).event(), INVALID_EVENT);
    EXPECT_EQ(events_text(trace.implementation_behaviour().trace()), events_text({a, TAU}));
    EXPECT_EQ(events_text(trace.specification_behaviour().trace()), events_text({a, INVALID_EVENT}));
    EXPECT_EQ(states_text(trace.specification_behaviour().node_path()), "0 1 -");
    EXPECT_EQ(states_text(trace.implementation_behaviour().node_path()), "0 1 2");
    EXPECT_EQ(state_of(*trace.error_node_pair().first), 1u);

    ReferencePaths no_history(specification, implementation, false);
    EXPECT_EQ(TraceCounterexample::Reconstructor(NodePair(IntNode(1), IntNode(2)))
                  .reconstruct(no_history, specification, implementation, nullptr),
              nullptr);
}

TEST(Reconstruction, FailureCarriesTheOffendingAcceptance)
{
    MachinePtr specification = finalised({{0, a, 1}, {1, b, 1}});
    MachinePtr implementation = finalised({{0, a, 1}, {1, c, 1}});
    ReferencePaths paths(specification, implementation);
    auto found = FailureCounterexample::Reconstructor(NodePair(IntNode(1), IntNode(1)))
                     .reconstruct(paths, specification, implementation, nullptr);
    ASSERT_NE(found, nullptr);
    auto const& failure = static_cast<FailureCounterexample const&>(*found);
    auto const& acceptance = static_cast<MinAcceptanceBehaviour const&>(failure.implementation_behaviour());
    EXPECT_TRUE(acceptance.min_acceptance().member(c));
    EXPECT_EQ(acceptance.min_acceptance().size(), 1u);
    EXPECT_EQ(events_text(acceptance.trace()), events_text({a}));
}

TEST(Reconstruction, RefinementDivergenceRepeatsTheSpecificationNode)
{
    MachinePtr specification = finalised({{0, a, 1}});
    MachinePtr implementation = finalised({{0, a, 1}, {1, TAU, 2}, {2, TAU, 1}});
    ReferencePaths paths(specification, implementation);
    auto found = RefinementDivergenceCounterexample::Reconstructor(nodes({1, 2, 1}), NodePair(IntNode(1), IntNode(1)))
                     .reconstruct(paths, specification, implementation, nullptr);
    ASSERT_NE(found, nullptr);
    auto const& divergence = static_cast<RefinementDivergenceCounterexample const&>(*found);
    auto const& loop = divergence.implementation_behaviour();
    ASSERT_EQ(loop.type(), Behaviour::Type::loop);
    EXPECT_EQ(static_cast<LoopBehaviour const&>(loop).loop_start_index(), 1u);
    EXPECT_EQ(states_text(loop.node_path()), "0 1 2 1");
    EXPECT_EQ(events_text(loop.trace()), events_text({a, TAU, TAU}));
    EXPECT_EQ(states_text(divergence.specification_behaviour().node_path()), "0 1 - -");
    EXPECT_EQ(state_of(*divergence.error_node_pair().first), 1u);
}

} // namespace
} // namespace Corvane::testing
