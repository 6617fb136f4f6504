#include <algorithm>
#include <numeric>
#include <optional>
#include <random>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../machines/machine_fixtures.h"
#include "../support/random_tau_machine.h"
#include "refinement/parallel_divergence_checker.h"
#include "runtime/cancellation.h"

namespace Corvane {
namespace {

using namespace Corvane::Testing;
using ::testing::ElementsAre;

std::vector<unsigned int> path_of(ParallelDivergenceChecker::Worker& worker, unsigned int state)
{
    auto path = worker.divergence_path(IntNode(state), nullptr);
    return path == nullptr ? std::vector<unsigned int>{99} : states_of(*path);
}

TEST(ParallelDivergenceChecker, FindsTauCyclesAndGivesTheirPaths)
{
    // 0 -tau-> 1 -tau-> 2 -tau-> 1; 3 -tau-> 3; 4 -a-> 4; 5 -tau-> 4.
    auto machine = finalised({{0, TAU, 1}, {1, TAU, 2}, {2, TAU, 1}, {3, TAU, 3}, {4, a, 4}, {5, TAU, 4}});
    ParallelDivergenceChecker checker(*machine, ParallelDivergenceChecker::Structure::search);
    ParallelDivergenceChecker::Worker worker(checker);
    EXPECT_THAT(path_of(worker, 3), ElementsAre(3u, 3u));
    EXPECT_THAT(path_of(worker, 0), ElementsAre(0u, 1u, 2u, 1u));
    EXPECT_FALSE(worker.is_divergent(IntNode(4), nullptr));
    EXPECT_FALSE(worker.is_divergent(IntNode(5), nullptr));
    EXPECT_EQ(worker.divergence_path(IntNode(5), nullptr), nullptr);
    EXPECT_TRUE(worker.is_divergent(IntNode(2), nullptr));
}

TEST(ParallelDivergenceChecker, ExplicitMarkEndsThePath)
{
    boost::intrusive_ptr<MarkedMachine> machine(new MarkedMachine({{0, TAU, 1}, {1, a, 0}}));
    machine->marked.insert(1);
    machine->finalise();
    ParallelDivergenceChecker::Worker worker(machine->divergence_checker());
    EXPECT_THAT(path_of(worker, 1), ElementsAre(1u));
    EXPECT_THAT(path_of(worker, 0), ElementsAre(0u, 1u));
}

TEST(ParallelDivergenceChecker, DecidedStatesAreSharedBetweenWorkers)
{
    // 0 -tau-> 1 -tau-> 2, stable; 3 -tau-> 4 -tau-> 3.
    auto machine = finalised({{0, TAU, 1}, {1, TAU, 2}, {2, a, 0}, {3, TAU, 4}, {4, TAU, 3}});
    ParallelDivergenceChecker checker(*machine, ParallelDivergenceChecker::Structure::search);
    ParallelDivergenceChecker::Worker first(checker);
    EXPECT_FALSE(first.is_divergent(IntNode(0), nullptr));
    EXPECT_EQ(first.states_visited(), 3u);
    EXPECT_TRUE(first.is_divergent(IntNode(3), nullptr));
    EXPECT_EQ(first.states_visited(), 5u);
    // Its own verdicts need no search either.
    EXPECT_FALSE(first.is_divergent(IntNode(1), nullptr));
    EXPECT_EQ(first.states_visited(), 5u);

    ParallelDivergenceChecker::Worker second(checker);
    EXPECT_FALSE(second.is_divergent(IntNode(1), nullptr));
    EXPECT_TRUE(second.is_divergent(IntNode(4), nullptr));
    EXPECT_EQ(second.states_visited(), 0u);
    // A path is searched for even when the verdict is known.
    EXPECT_THAT(path_of(second, 4), ElementsAre(4u, 3u, 4u));
    EXPECT_EQ(second.states_visited(), 2u);
}

TEST(ParallelDivergenceChecker, NodeKnownNotToDivergeIsAnsweredWithoutASearch)
{
    // 0 -tau-> 1 -tau-> 2 -a-> 0, and 1 -tau-> 3 -tau-> 2: nothing diverges.
    // The search's own answers: the structure of this table would answer at once.
    auto machine = finalised({{0, TAU, 1}, {1, TAU, 2}, {1, TAU, 3}, {2, a, 0}, {3, TAU, 2}});
    ParallelDivergenceChecker checker(*machine, ParallelDivergenceChecker::Structure::search);
    ParallelDivergenceChecker::Worker first(checker);
    ParallelDivergenceChecker::Worker second(checker);
    EXPECT_FALSE(first.is_divergent(IntNode(0), nullptr));
    std::uint64_t const visited = first.states_visited();
    std::uint64_t const entered = checker.entered_states();
    EXPECT_EQ(visited, 4u);
    // A second question, with or without a path, by the worker that decided
    // the node or by another: no push and no new state.
    for (ParallelDivergenceChecker::Worker* worker : {&first, &second}) {
        for (unsigned int state : {0u, 1u, 3u}) {
            EXPECT_FALSE(worker->is_divergent(IntNode(state), nullptr));
            EXPECT_EQ(worker->divergence_path(IntNode(state), nullptr), nullptr);
        }
    }
    EXPECT_EQ(first.states_visited(), visited);
    EXPECT_EQ(second.states_visited(), 0u);
    EXPECT_EQ(checker.entered_states(), entered);
}

// A machine that cancels its canceller when its divergence marks have been
// asked for a given number of times, in the middle of a search.
class CancellingMachine : public MarkedMachine {
public:
    using MarkedMachine::MarkedMachine;
    bool is_explicitly_divergent(Node const& node) const override
    {
        if (--countdown == 0)
            canceller.cancel();
        return MarkedMachine::is_explicitly_divergent(node);
    }
    mutable int countdown = 0;
    mutable Canceller canceller;
};

TEST(ParallelDivergenceChecker, CancelledQueryAnswersFalseAndSearchesAgainLater)
{
    // 0 -tau-> 1 -tau-> 2 -tau-> 3 -tau-> 1.
    boost::intrusive_ptr<CancellingMachine> machine(
        new CancellingMachine({{0, TAU, 1}, {1, TAU, 2}, {2, TAU, 3}, {3, TAU, 1}}));
    machine->finalise();
    ParallelDivergenceChecker::Worker worker(machine->divergence_checker());
    machine->countdown = 3;
    EXPECT_FALSE(worker.is_divergent(IntNode(0), &machine->canceller));
    EXPECT_EQ(worker.states_visited(), 3u);
    EXPECT_EQ(worker.divergence_path(IntNode(0), &machine->canceller), nullptr);

    machine->canceller.reset();
    EXPECT_TRUE(worker.is_divergent(IntNode(0), &machine->canceller));
    EXPECT_GT(worker.states_visited(), 4u);
    EXPECT_THAT(path_of(worker, 0), ElementsAre(0u, 1u, 2u, 3u, 1u));

    // Cancelled while the path found is being shortened (the sixth mark asked
    // for, after the four of the path's search): no path, and none half made.
    machine->countdown = 6;
    EXPECT_EQ(worker.divergence_path(IntNode(0), &machine->canceller), nullptr);
    EXPECT_TRUE(machine->canceller.cancelled());
    machine->canceller.reset();
    EXPECT_THAT(path_of(worker, 0), ElementsAre(0u, 1u, 2u, 3u, 1u));
}

// Every state of many small random machines, asked in a random order by two
// workers: verdicts agree with the reference, and paths are divergence paths.
TEST(ParallelDivergenceChecker, AgreesWithStronglyConnectedComponentsOnRandomMachines)
{
    std::mt19937 random(2024);
    for (int round = 0; round < 200; ++round) {
        TauGraphShape shape{std::uniform_int_distribution<unsigned int>(1, 12)(random),
                            std::uniform_real_distribution<double>(0.2, 1.6)(random), 0.05, 0.05};
        TauGraph graph = random_tau_graph(random, shape);
        std::vector<bool> expected = reference_divergent_states(graph);
        ParallelDivergenceChecker::Worker worker(graph.machine->divergence_checker());
        ParallelDivergenceChecker::Worker other(graph.machine->divergence_checker());
        std::vector<unsigned int> order(shape.states);
        std::iota(order.begin(), order.end(), 0u);
        std::shuffle(order.begin(), order.end(), random);
        for (unsigned int s : order) {
            SCOPED_TRACE("round " + std::to_string(round) + ", state " + std::to_string(s));
            if (random() % 2 == 0) {
                EXPECT_EQ(worker.is_divergent(IntNode(s), nullptr), expected[s]);
            } else {
                auto path = worker.divergence_path(IntNode(s), nullptr);
                ASSERT_EQ(path != nullptr, expected[s]);
                if (path != nullptr) {
                    EXPECT_TRUE(is_divergence_path(graph, s, states_of(*path)));
                }
            }
            EXPECT_EQ(other.is_divergent(IntNode(s), nullptr), expected[s]);
        }
    }
}

// The paths of many small random machines' states against the reference: of
// the fewest moves, of those the one that repeats (or ends) soonest, and the
// same from a fresh checker as from one whose workers were asked about other
// states first, in a random order, with or without paths.
TEST(ParallelDivergenceChecker, PathsAreTheShortestAndTheSameWhateverWasAskedBefore)
{
    std::mt19937 random(31);
    for (int round = 0; round < 300; ++round) {
        TauGraphShape shape{std::uniform_int_distribution<unsigned int>(1, 12)(random),
                            std::uniform_real_distribution<double>(0.5, 2.0)(random), 0.05, 0.05};
        TauGraph graph = random_tau_graph(random, shape);
        ParallelDivergenceChecker::Worker first(graph.machine->divergence_checker());
        ParallelDivergenceChecker::Worker second(graph.machine->divergence_checker());
        std::vector<unsigned int> order(shape.states);
        std::iota(order.begin(), order.end(), 0u);
        std::shuffle(order.begin(), order.end(), random);
        for (unsigned int s : order) {
            ParallelDivergenceChecker::Worker& worker = random() % 2 == 0 ? first : second;
            if (random() % 2 == 0)
                worker.is_divergent(IntNode(s), nullptr);
            else
                worker.divergence_path(IntNode(s), nullptr);
        }
        for (unsigned int s = 0; s < shape.states; ++s) {
            SCOPED_TRACE("round " + std::to_string(round) + ", state " + std::to_string(s));
            std::optional<ShortestDivergence> const expected = shortest_divergence(graph, s);
            ParallelDivergenceChecker fresh(*graph.machine, ParallelDivergenceChecker::Structure::search);
            auto const path = ParallelDivergenceChecker::Worker(fresh).divergence_path(IntNode(s), nullptr);
            ASSERT_EQ(path != nullptr, expected.has_value());
            if (path == nullptr)
                continue;
            std::vector<unsigned int> const states = states_of(*path);
            EXPECT_TRUE(is_divergence_path(graph, s, states));
            EXPECT_EQ(states.size() - 1, expected->moves);
            std::size_t const stem =
                static_cast<std::size_t>(std::find(states.begin(), states.end(), states.back()) - states.begin());
            EXPECT_EQ(stem, expected->stem);
            EXPECT_EQ(path_of(first, s), states);
            EXPECT_EQ(path_of(second, s), states);
        }
    }
}

// Where the shortening runs out of its bound of states, the path is the one
// the ordered search found first, whatever other searches decided before:
// from the root, a long chain of tau moves to a tau self-loop (first in the
// machine's order), a grid of tau moves that never diverges, and a short tau
// cycle. The bound is too small for the whole grid but not for the rest, so
// verdicts read while shortening would give the short cycle instead.
TEST(ParallelDivergenceChecker, PathWhereTheShorteningRunsOutDependsOnlyOnTheState)
{
    unsigned int const chain = 5;
    unsigned int const side = 4;
    unsigned int const grid = chain + 1;
    unsigned int const cycle = grid + side * side;
    TauGraph graph{new MarkedMachine(), std::vector<std::vector<unsigned int>>(cycle + 2)};
    graph.taus[0] = {1, grid, cycle};
    for (unsigned int k = 1; k < chain; ++k)
        graph.taus[k] = {k + 1};
    graph.taus[chain] = {chain};
    for (unsigned int i = 0; i < side; ++i)
        for (unsigned int j = 0; j < side; ++j) {
            if (i + 1 < side)
                graph.taus[grid + side * i + j].push_back(grid + side * (i + 1) + j);
            if (j + 1 < side)
                graph.taus[grid + side * i + j].push_back(grid + side * i + j + 1);
        }
    graph.taus[cycle] = {cycle + 1};
    graph.taus[cycle + 1] = {cycle};
    for (std::size_t s = 0; s < graph.taus.size(); ++s)
        graph.machine->create_node();
    for (unsigned int s = 0; s < graph.taus.size(); ++s)
        for (unsigned int t : graph.taus[s])
            graph.machine->add_transition(s, TAU, t);
    graph.machine->finalise();

    std::size_t const bound = 16;
    std::vector<unsigned int> const long_way{0, 1, 2, 3, 4, 5, 5};
    ParallelDivergenceChecker fresh(*graph.machine, ParallelDivergenceChecker::Structure::search, bound);
    ParallelDivergenceChecker::Worker first(fresh);
    std::vector<unsigned int> const path = path_of(first, 0);
    EXPECT_TRUE(is_divergence_path(graph, 0, path));
    EXPECT_EQ(path, long_way);

    ParallelDivergenceChecker asked(*graph.machine, ParallelDivergenceChecker::Structure::search, bound);
    ParallelDivergenceChecker::Worker worker(asked);
    EXPECT_FALSE(worker.is_divergent(IntNode(grid), nullptr));
    EXPECT_EQ(path_of(worker, 0), long_way);
    ParallelDivergenceChecker::Worker other(asked);
    EXPECT_EQ(path_of(other, 0), long_way);
}

// Searches cancelled at random points leave only right verdicts behind, in
// the worker and in the shared cache.
TEST(ParallelDivergenceChecker, CancelledSearchesLeaveNoWrongVerdicts)
{
    std::mt19937 random(99);
    for (int round = 0; round < 100; ++round) {
        TauGraph graph = random_tau_graph(random, {12, 1.2, 0.05, 0.05});
        boost::intrusive_ptr<CancellingMachine> machine(new CancellingMachine());
        for (unsigned int s = 0; s < 12; ++s)
            machine->create_node();
        for (unsigned int s = 0; s < 12; ++s)
            for (unsigned int t : graph.taus[s])
                machine->add_transition(s, TAU, t);
        machine->marked = graph.machine->marked;
        machine->finalise();
        std::vector<bool> expected = reference_divergent_states(graph);
        ParallelDivergenceChecker::Worker worker(machine->divergence_checker());
        for (unsigned int s = 0; s < 12; ++s) {
            SCOPED_TRACE("round " + std::to_string(round) + ", state " + std::to_string(s));
            machine->canceller.reset();
            machine->countdown = std::uniform_int_distribution<int>(1, 6)(random);
            bool answer = worker.is_divergent(IntNode(s), &machine->canceller);
            if (!machine->canceller.cancelled() || answer) {
                EXPECT_EQ(answer, expected[s]);
            }
        }
        machine->canceller.reset();
        machine->countdown = 0;
        ParallelDivergenceChecker::Worker fresh(machine->divergence_checker());
        for (unsigned int s = 0; s < 12; ++s) {
            EXPECT_EQ(worker.is_divergent(IntNode(s), nullptr), expected[s]) << round << ": " << s;
            EXPECT_EQ(fresh.is_divergent(IntNode(s), nullptr), expected[s]) << round << ": " << s;
        }
    }
}

TEST(ParallelDivergenceChecker, MachineAndAccessorQueriesUseTheChecker)
{
    auto machine = finalised({{0, TAU, 0}, {1, a, 0}});
    EXPECT_TRUE(machine->is_divergent(IntNode(0), nullptr));
    EXPECT_FALSE(machine->is_divergent(IntNode(1), nullptr));
    EXPECT_EQ(&machine->divergence_checker(), &machine->divergence_checker());

    auto accessor = machine->new_enumerated_accessor(Machine::divergences_property);
    accessor->setup_for_enumerated_node(0);
    EXPECT_TRUE(accessor->is_divergent(nullptr));
    ASSERT_NE(accessor->divergence_path(nullptr), nullptr);
    EXPECT_THAT(states_of(*accessor->divergence_path(nullptr)), ElementsAre(0u, 0u));
    EXPECT_GT(accessor->divergence_visited_states(), 0u);
}

} // namespace
} // namespace Corvane
