/*
 * Checks how counterexamples are rebuilt once a search has stopped at a bad node or pair: a path
 * from the root is asked for, the steps between its nodes are turned into events, and the result
 * becomes a behaviour of one machine or of both sides of a refinement. The paths come from two
 * sources that follow the same product rule, a plain breadth-first search and the engine's
 * parallel explorers, and each parameterised test runs with both. The explorers must finish their
 * search before a path or a recorded pair is asked for.
 */
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <mutex>
#include <tuple>

#include "../machines/machine_fixtures.h"
#include "../support/behaviour_replay.h"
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
#include "refinement/machine_pair_parallel_btree_explorer.h"
#include "refinement/machine_parallel_btree_explorer.h"
#include "runtime/cancellation.h"
#include "runtime/options.h"
#include "storage/merging_btree_buffer.h"

namespace Corvane::Testing {
namespace {

// Plain breadth-first searches from the root (of one machine, or of the
// product that pairs an implementation move with the SPEC side's first
// after on the same event, taus moving the implementation alone).
class ReferencePaths : public NodePathReconstructor, public NodePairPathReconstructor {
public:
    // Without history each path request returns null, which imitates an explorer that kept no
    // record of how it reached its nodes.
    ReferencePaths(MachinePtr specification, MachinePtr implementation, bool has_history = true)
        : specification_(std::move(specification)), implementation_(std::move(implementation)),
          has_history_(has_history)
    {}

    std::unique_ptr<std::vector<std::unique_ptr<Node>>> path_to_node(Node const& node,
                                                                     std::vector<std::unique_ptr<Node>>*,
                                                                     Canceller* canceller) const override
    {
        if (canceller != nullptr && canceller->cancelled())
            return nullptr;
        using State = std::pair<unsigned int, unsigned int>;
        // A search of one machine uses the same pair search with the first state fixed at 0 at
        // both ends. An unpaired step leaves that half alone, so it matches whenever the
        // implementation state does.
        auto found = search({0, state_of(*implementation_->root_node())}, {0, state_of(node)}, false);
        if (found == nullptr)
            return nullptr;
        auto path = std::make_unique<std::vector<std::unique_ptr<Node>>>();
        for (State const& state : *found)
            path->push_back(std::make_unique<IntNode>(state.second));
        return path;
    }

    std::unique_ptr<std::vector<std::unique_ptr<NodePair>>> path_to_node_pair(NodePair const& pair,
                                                                              std::vector<std::unique_ptr<Node>>*,
                                                                              Canceller* canceller) const override
    {
        if (canceller != nullptr && canceller->cancelled())
            return nullptr;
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

    // Returns a shortest path with both ends included, or null if the target is not reachable.
    // When from equals to, the path is that one state. The parent map also serves as the visited
    // set, and the start is entered as its own parent so that it is not queued again.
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
                // The push sits in the loop condition, so the start state is stored too before the
                // comparison ends the walk. A path 0, 1, 2 is collected as 2, 1, 0 and then
                // reversed.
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
                // A visible event needs both sides, so a pair whose SPEC side has no after on it
                // gets no successor there. Only the first SPEC after is followed, which covers the
                // whole product only if the SPEC side is deterministic; the specifications in
                // these tests are.
                if (paired && impl->current_after_event() != TAU) {
                    spec->setup_for_node(spec_node);
                    spec->setup_for_event(impl->current_after_event());
                    if (!spec->has_current_after())
                        continue;
                    next.first = state_of(spec->current_after());
                }
                // The insertion fails for a state already reached, so its first parent stays, and
                // with it the shortest path.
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
    // Both b and a lead from 0 to 1, and a is reported although b was added first. In the second
    // list neither the step into the -1 entry nor the one out of it yields an event, so four
    // entries give the single event c.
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
    // The SPEC half decides which event explains the move from 0 to 1. If it stays at 0 the step
    // must be the tau; if it moves to 1 only a fits, since a tau moves the implementation alone.
    EXPECT_EQ(events_text(Reconstructor::implementation_trace_for_node_list(specification, implementation, pairs(0))),
              events_text({TAU}));
    EXPECT_EQ(events_text(Reconstructor::implementation_trace_for_node_list(specification, implementation, pairs(1))),
              events_text({a}));
}

TEST(SharedSteps, SpecificationViewAndSplit)
{
    // Each tau becomes INVALID_EVENT in the SPEC view, and the split leaves a gap in the SPEC path
    // at the node after it. Event number i leads to node i + 1, so events 1 and 3 blank nodes 2
    // and 4, while the implementation path keeps all five nodes.
    std::vector<unsigned int> const view = Reconstructor::implementation_trace_to_specification_trace({a, TAU, b, TAU});
    EXPECT_EQ(events_text(view), events_text({a, INVALID_EVENT, b, INVALID_EVENT}));
    std::vector<std::unique_ptr<NodePair>> pairs;
    for (auto [s, i] : {std::pair{0u, 0u}, {1u, 1u}, {1u, 2u}, {2u, 3u}, {2u, 4u}})
        pairs.push_back(std::make_unique<NodePair>(IntNode(s), IntNode(i)));
    auto [specification, implementation] = Reconstructor::split_node_path(pairs, view);
    EXPECT_EQ(states_text(specification), "0 1 - 2 -");
    EXPECT_EQ(states_text(implementation), "0 1 2 3 4");
}

using StatePair = std::pair<unsigned int, unsigned int>;

// Expands every state of one machine, or the product of ReferencePaths, on
// the worker threads of the engine's explorers, and keeps each pair as the
// explorer handed it over (with the tag that names it in the path history).
class ExpandingHandlers : public MachineExplorer::NodeHandlerFactory,
                          public MachinePairExplorer::NodePairHandlerFactory {
public:
    // Each handler creates accessors of its own, so handlers on different worker threads do not
    // disturb each other's position in a node's afters.
    std::unique_ptr<MachineExplorer::NodeHandler> create_node_handler(MachineExplorer& explorer) override
    {
        return std::make_unique<Single>(explorer.machine());
    }
    std::unique_ptr<MachinePairExplorer::NodePairHandler> create_node_pair_handler(
        MachinePairExplorer& explorer) override
    {
        return std::make_unique<Paired>(*this, explorer.specification(), explorer.implementation());
    }

    // The pair as a checker of it would have kept it.
    std::unique_ptr<NodePair> seen_pair(StatePair states) const
    {
        // The lock is needed because workers fill the map. The caller gets a clone to own, or null
        // if the search did not meet these states.
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = seen_.find(states);
        return found == seen_.end() ? nullptr : found->second->clone();
    }

private:
    class Single : public MachineExplorer::NodeHandler {
    public:
        explicit Single(MachinePtr const& machine) : accessor_(machine->new_accessor(Machine::transitions_property)) {}
        void handle_node(MachineExplorer::NodeSink& sink, Node const& node) override
        {
            accessor_->setup_for_node(node);
            accessor_->setup_for_event(0);
            for (; accessor_->has_current_after(); accessor_->advance_after())
                sink.put(accessor_->current_after());
        }

    private:
        std::unique_ptr<MachineAccessor> accessor_;
    };

    class Paired : public MachinePairExplorer::NodePairHandler {
    public:
        Paired(ExpandingHandlers& owner, MachinePtr const& specification, MachinePtr const& implementation)
            : owner_(owner), specification_(specification->new_accessor(Machine::transitions_property)),
              implementation_(implementation->new_accessor(Machine::transitions_property))
        {}
        void handle_node_pair(MachinePairExplorer::NodePairSink& sink, NodePair const& pair) override
        {
            {
                // The pair is recorded before it is expanded, so a pair without successors is kept
                // too. Workers share the map, but the lock ends with this block and does not cover
                // the expansion. If the same states come again, emplace keeps the first pair.
                std::lock_guard<std::mutex> lock(owner_.mutex_);
                owner_.seen_.emplace(StatePair{state_of(*pair.first), state_of(*pair.second)}, pair.clone());
            }
            implementation_->setup_for_node(*pair.second);
            implementation_->setup_for_event(0);
            for (; implementation_->has_current_after(); implementation_->advance_after()) {
                unsigned int const event = implementation_->current_after_event();
                if (event == TAU) {
                    sink.put(*pair.first, implementation_->current_after());
                    continue;
                }
                specification_->setup_for_node(*pair.first);
                specification_->setup_for_event(event);
                // This must stay the same product rule as in ReferencePaths::search, or the two
                // path sources would reach different pairs and the shared expectations would no
                // longer fit both.
                if (specification_->has_current_after())
                    sink.put(specification_->current_after(), implementation_->current_after());
            }
        }

    private:
        ExpandingHandlers& owner_;
        std::unique_ptr<MachineAccessor> specification_;
        std::unique_ptr<MachineAccessor> implementation_;
    };

    mutable std::mutex mutex_;
    std::map<StatePair, std::unique_ptr<NodePair>> seen_;
};

// The paths a reconstructor is given: from the plain searches above, or from
// the engine's machine and pair explorers after a full search of their spaces.
enum class PathSource { reference, explorers };

class Paths {
public:
    Paths(PathSource source, MachinePtr const& specification, MachinePtr const& implementation, bool has_history = true)
        : reference_(specification, implementation, has_history)
    {
        // The plain variant leaves both explorer pointers null, and the accessors below use that
        // to choose their source. Otherwise both spaces are searched here in full, so the
        // explorers can answer path requests as soon as construction ends.
        if (source == PathSource::reference)
            return;
        // The option is global to the process, so it is reset after both runs to keep the worker
        // count from leaking into other tests.
        EXPECT_EQ(Options::set_value("refinement.bfs.workers", "2"), "");
        single_ = std::make_unique<MachineParallelBTreeExplorer<BTree, MergingBTreeBuffer>>(handlers_, implementation,
                                                                                            has_history, "", 0);
        single_->initialise(*implementation->root_node());
        single_->run(nullptr, nullptr);
        pair_ = std::make_unique<MachinePairParallelBTreeExplorer<BTree, MergingBTreeBuffer>>(
            handlers_, specification, implementation, has_history, "", 0);
        pair_->initialise(*specification->root_node(), *implementation->root_node());
        pair_->run(nullptr, nullptr);
        Options::reset_value("refinement.bfs.workers");
    }

    NodePathReconstructor const& single() const
    {
        return single_ == nullptr ? static_cast<NodePathReconstructor const&>(reference_) : *single_;
    }
    NodePairPathReconstructor const& pair() const
    {
        return pair_ == nullptr ? static_cast<NodePairPathReconstructor const&>(reference_) : *pair_;
    }
    // The pair of states (SPEC side first) as the search found it.
    std::unique_ptr<NodePair> node_pair(unsigned int specification, unsigned int implementation) const
    {
        // The plain search compares states only, so a fresh pair will do. The explorers need the
        // recorded one, whose tag leads into their path history. If it is absent the test fails,
        // but a plain pair is still returned so that callers can dereference the result.
        if (pair_ == nullptr)
            return std::make_unique<NodePair>(IntNode(specification), IntNode(implementation));
        auto pair = handlers_.seen_pair({specification, implementation});
        EXPECT_NE(pair, nullptr) << "the search never reached " << specification << ", " << implementation;
        return pair == nullptr ? std::make_unique<NodePair>(IntNode(specification), IntNode(implementation)) :
                                 std::move(pair);
    }

private:
    ReferencePaths reference_;
    // Both explorers are given a reference to these handlers. Members are destroyed in reverse
    // order, so declaring the handlers first makes them outlive the explorers.
    ExpandingHandlers handlers_;
    std::unique_ptr<MachineExplorer> single_;
    std::unique_ptr<MachinePairExplorer> pair_;
};

class Reconstruction : public ::testing::TestWithParam<PathSource> {};

// Expected paths are written once for both sources, so the machines are built to leave little
// choice of path to the node in question.
INSTANTIATE_TEST_SUITE_P(PathSources, Reconstruction, ::testing::Values(PathSource::reference, PathSource::explorers),
                         [](auto const& info) {
                             return info.param == PathSource::reference ? "PlainSearch" : "EngineExplorers";
                         });

void expect_replays(Counterexample const& counterexample)
{
    // The type number decides which class the counterexample is cast to, without a runtime check.
    // A new kind numbered on the wrong side of 6 would be cast to an unrelated class.
    if (counterexample.type() > 6) {
        EXPECT_TRUE(replays(static_cast<PropertyCounterexample const&>(counterexample).behaviour()));
        return;
    }
    auto const& violation = static_cast<SpecificationViolationCounterexample const&>(counterexample);
    EXPECT_TRUE(replays(violation.specification_behaviour())) << "SPEC side";
    EXPECT_TRUE(replays(violation.implementation_behaviour())) << "implementation";
}

TEST_P(Reconstruction, SingleMachine)
{
    // The root has no transitions of its own, so the path is just the root, the trace is empty and
    // the acceptance that shows the deadlock is the empty set.
    MachinePtr deadlocked_root = finalised({{1, a, 0}});
    Paths paths(GetParam(), deadlocked_root, deadlocked_root);
    auto deadlock =
        DeadlockCounterexample::Reconstructor(IntNode(0)).reconstruct(paths.single(), deadlocked_root, nullptr);
    ASSERT_NE(deadlock, nullptr);
    expect_replays(*deadlock);
    auto const& acceptance =
        static_cast<MinAcceptanceBehaviour const&>(static_cast<DeadlockCounterexample const&>(*deadlock).behaviour());
    EXPECT_TRUE(acceptance.min_acceptance().empty());
    EXPECT_EQ(states_text(acceptance.node_path()), "0");
    EXPECT_TRUE(acceptance.trace().empty());

    // 0 -a-> 1 -tau-> 2 -tau-> 3 -tau-> 2, and 1 is marked divergent.
    boost::intrusive_ptr<EnumeratedMachineWithDivergences> cycle(new EnumeratedMachineWithDivergences());
    for (unsigned int s = 0; s < 4; ++s)
        cycle->create_node();
    for (auto [from, event, to] : {std::tuple{0u, a, 1u}, {1u, TAU, 2u}, {2u, TAU, 3u}, {3u, TAU, 2u}})
        cycle->add_transition(from, event, to);
    for (unsigned int s = 0; s < 4; ++s)
        cycle->add_min_acceptances(s, {});
    cycle->mark_as_divergent(1);
    cycle->finalise();
    Paths cycle_paths(GetParam(), cycle, cycle);
    // The node list starts at the error node 1 but closes at 2, so 1 belongs to the way in. Joined
    // to the path 0, 1 without repeating the 1, it gives 0, 1, 2, 3, 2, and the loop starts at
    // index 2, where 2 first occurs.
    auto looped = DivergenceCounterexample::Reconstructor(nodes({1, 2, 3, 2}), IntNode(1))
                      .reconstruct(cycle_paths.single(), cycle, nullptr);
    ASSERT_NE(looped, nullptr);
    expect_replays(*looped);
    auto const& loop = static_cast<DivergenceCounterexample const&>(*looped).behaviour();
    ASSERT_EQ(loop.type(), Behaviour::Type::loop);
    EXPECT_EQ(states_text(loop.node_path()), "0 1 2 3 2");
    EXPECT_EQ(events_text(loop.trace()), events_text({a, TAU, TAU, TAU}));
    EXPECT_EQ(static_cast<LoopBehaviour const&>(loop).loop_start_index(), 2u);

    // With no loop nodes the reconstructor has only the divergent mark on node 1 to go by, so it
    // yields a plain divergence whose path ends at that node instead of a loop.
    auto explicit_divergence =
        DivergenceCounterexample::Reconstructor({}, IntNode(1)).reconstruct(cycle_paths.single(), cycle, nullptr);
    ASSERT_NE(explicit_divergence, nullptr);
    expect_replays(*explicit_divergence);
    auto const& divergence = static_cast<DivergenceCounterexample const&>(*explicit_divergence);
    EXPECT_EQ(divergence.behaviour().type(), Behaviour::Type::divergence);
    EXPECT_EQ(states_text(divergence.behaviour().node_path()), "0 1");
    EXPECT_EQ(state_of(divergence.error_node()), 1u);
}

TEST_P(Reconstruction, NothingWithoutAPath)
{
    MachinePtr cycle = finalised({{0, a, 1}, {1, TAU, 2}, {2, TAU, 1}});
    MachinePtr specification = finalised({{0, a, 1}});
    // Null has to come through even for the divergence, which already holds its loop nodes 1, 2, 1
    // but lacks the way from the root. The handlers record pairs regardless of history, so the
    // pair (1, 1) can still be named.
    Paths no_history(GetParam(), specification, cycle, false);
    EXPECT_EQ(DeadlockCounterexample::Reconstructor(IntNode(1)).reconstruct(no_history.single(), cycle, nullptr),
              nullptr);
    EXPECT_EQ(DivergenceCounterexample::Reconstructor(nodes({1, 2, 1}), IntNode(1))
                  .reconstruct(no_history.single(), cycle, nullptr),
              nullptr);
    EXPECT_EQ(TraceCounterexample::Reconstructor(*no_history.node_pair(1, 1))
                  .reconstruct(no_history.pair(), specification, cycle, nullptr),
              nullptr);

    // A path search stopped by a fired canceller finds nothing either.
    Paths paths(GetParam(), specification, cycle);
    Canceller canceller;
    canceller.cancel();
    EXPECT_EQ(DeadlockCounterexample::Reconstructor(IntNode(1)).reconstruct(paths.single(), cycle, &canceller),
              nullptr);
    EXPECT_EQ(RefinementDivergenceCounterexample::Reconstructor(nodes({1, 2, 1}), *paths.node_pair(1, 1))
                  .reconstruct(paths.pair(), specification, cycle, &canceller),
              nullptr);
}

TEST_P(Reconstruction, TraceNamesTheSmallestRefusedEventAfterTaus)
{
    // At the pair (1, 2) the implementation offers b, c and d while the SPEC side allows d, so b
    // and c are refused and the smaller one, b, is named. It is kept as the implementation's final
    // event, outside the trace, and the SPEC side carries none.
    MachinePtr specification = finalised({{0, a, 1}, {1, d, 1}});
    MachinePtr implementation = finalised({{0, a, 1}, {1, TAU, 2}, {2, c, 3}, {2, b, 3}, {2, d, 3}});
    Paths paths(GetParam(), specification, implementation);
    auto found = TraceCounterexample::Reconstructor(*paths.node_pair(1, 2))
                     .reconstruct(paths.pair(), specification, implementation, nullptr);
    ASSERT_NE(found, nullptr);
    expect_replays(*found);
    auto const& trace = static_cast<TraceCounterexample const&>(*found);
    EXPECT_EQ(trace.type(), 2u);
    EXPECT_EQ(static_cast<TraceBehaviour const&>(trace.implementation_behaviour()).event(), b);
    EXPECT_EQ(static_cast<TraceBehaviour const&>(trace.specification_behaviour()).event(), INVALID_EVENT);
    EXPECT_EQ(events_text(trace.implementation_behaviour().trace()), events_text({a, TAU}));
    EXPECT_EQ(events_text(trace.specification_behaviour().trace()), events_text({a, INVALID_EVENT}));
    EXPECT_EQ(states_text(trace.specification_behaviour().node_path()), "0 1 -");
    EXPECT_EQ(states_text(trace.implementation_behaviour().node_path()), "0 1 2");
    EXPECT_EQ(state_of(*trace.error_node_pair().first), 1u);
}

TEST_P(Reconstruction, FailureCarriesTheOffendingAcceptance)
{
    // After a the implementation offers only c and the SPEC side only b. The implementation's
    // acceptance is therefore exactly c, and it does not contain the b that the SPEC side
    // requires.
    MachinePtr specification = finalised({{0, a, 1}, {1, b, 1}});
    MachinePtr implementation = finalised({{0, a, 1}, {1, c, 1}});
    Paths paths(GetParam(), specification, implementation);
    auto found = FailureCounterexample::Reconstructor(*paths.node_pair(1, 1))
                     .reconstruct(paths.pair(), specification, implementation, nullptr);
    ASSERT_NE(found, nullptr);
    expect_replays(*found);
    auto const& failure = static_cast<FailureCounterexample const&>(*found);
    auto const& acceptance = static_cast<MinAcceptanceBehaviour const&>(failure.implementation_behaviour());
    EXPECT_TRUE(acceptance.min_acceptance().member(c));
    EXPECT_EQ(acceptance.min_acceptance().size(), 1u);
    EXPECT_EQ(events_text(acceptance.trace()), events_text({a}));
}

TEST_P(Reconstruction, RefinementDivergenceRepeatsTheSpecificationNode)
{
    // The loop closes at the error node itself, so it starts at index 1 of 0, 1, 2, 1. The SPEC
    // side stays at 1 through both taus, and its path shows a gap for each of them.
    MachinePtr specification = finalised({{0, a, 1}});
    MachinePtr implementation = finalised({{0, a, 1}, {1, TAU, 2}, {2, TAU, 1}});
    Paths paths(GetParam(), specification, implementation);
    auto found = RefinementDivergenceCounterexample::Reconstructor(nodes({1, 2, 1}), *paths.node_pair(1, 1))
                     .reconstruct(paths.pair(), specification, implementation, nullptr);
    ASSERT_NE(found, nullptr);
    expect_replays(*found);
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
} // namespace Corvane::Testing
