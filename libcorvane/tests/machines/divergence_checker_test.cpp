/*
 * Checks the search for divergent states, those that can perform TAU forever or reach a state
 * marked divergent by TAU steps. Workers search on behalf of a machine's one checker and share
 * through it what has been decided. A query gives a plain answer or a path as evidence, and a
 * canceller can stop it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "machine_fixtures.h"
#include "refinement/parallel_divergence_checker.h"
#include "runtime/cancellation.h"

namespace Corvane {
namespace {

using namespace Corvane::testing;
using ::testing::ElementsAre;

// A tabular machine that marks some states divergent without being a divergence machine.
class MarkedMachine : public MutableEnumeratedMachine {
public:
    using MutableEnumeratedMachine::MutableEnumeratedMachine;
    bool is_explicitly_divergent(Node const& node) const override { return marked.member(static_cast<IntNode const&>(node).state()); }
    // Fill this before the first query, since the checker keeps the answers it has decided.
    BitSet marked;
};

// A missing path becomes {99}, a state no machine here has, so it shows up as an ordinary
// mismatch.
std::vector<unsigned int> path_of(ParallelDivergenceChecker::Worker& worker, unsigned int state)
{
    auto path = worker.divergence_path(IntNode(state), nullptr);
    return path == nullptr ? std::vector<unsigned int>{99} : states_of(*path);
}

TEST(ParallelDivergenceChecker, FindsTauCyclesAndGivesTheirPaths)
{
    // 0 -tau-> 1 -tau-> 2 -tau-> 1; 3 -tau-> 3; 4 -a-> 4; 5 -tau-> 4.
    auto machine = finalised({{0, TAU, 1}, {1, TAU, 2}, {2, TAU, 1}, {3, TAU, 3}, {4, a, 4}, {5, TAU, 4}});
    ParallelDivergenceChecker::Worker worker(machine->divergence_checker());
    EXPECT_THAT(path_of(worker, 3), ElementsAre(3u, 3u));
    // The path ends with the first repeated state: 0, 1, 2, then 1 again closes the cycle.
    EXPECT_THAT(path_of(worker, 0), ElementsAre(0u, 1u, 2u, 1u));
    EXPECT_FALSE(worker.is_divergent(IntNode(4), nullptr));
    EXPECT_FALSE(worker.is_divergent(IntNode(5), nullptr));
    EXPECT_EQ(worker.divergence_path(IntNode(5), nullptr), nullptr);
    EXPECT_TRUE(worker.is_divergent(IntNode(2), nullptr));
}

TEST(ParallelDivergenceChecker, ExplicitMarkEndsThePath)
{
    // State 1 has no TAU of its own, so only the mark makes it divergent, and the path stops there
    // without a repeat.
    boost::intrusive_ptr<MarkedMachine> machine(new MarkedMachine({{0, TAU, 1}, {1, a, 0}}));
    machine->marked.insert(1);
    machine->finalise();
    ParallelDivergenceChecker::Worker worker(machine->divergence_checker());
    EXPECT_THAT(path_of(worker, 1), ElementsAre(1u));
    EXPECT_THAT(path_of(worker, 0), ElementsAre(0u, 1u));
}

TEST(ParallelDivergenceChecker, DecidedStatesAreSharedBetweenWorkers)
{
    auto machine = finalised({{0, TAU, 1}, {1, TAU, 2}, {2, a, 0}});
    ParallelDivergenceChecker::Worker first(machine->divergence_checker());
    EXPECT_FALSE(first.is_divergent(IntNode(0), nullptr));
    EXPECT_EQ(first.states_visited(), 3u);

    ParallelDivergenceChecker::Worker second(machine->divergence_checker());
    EXPECT_FALSE(second.is_divergent(IntNode(1), nullptr));
    // The first search went through state 1 and settled it along with 0 and 2, so nothing is left
    // to visit.
    EXPECT_EQ(second.states_visited(), 0u);
}

TEST(ParallelDivergenceChecker, CancelledQueryAnswersFalseAndSearchesAgainLater)
{
    auto machine = finalised({{0, TAU, 1}, {1, TAU, 1}});
    ParallelDivergenceChecker::Worker worker(machine->divergence_checker());
    Canceller canceller;
    canceller.cancel();
    // False only means that the search was stopped. Were it kept as a decision, the last query,
    // which has no canceller, would answer false too.
    EXPECT_FALSE(worker.is_divergent(IntNode(0), &canceller));
    EXPECT_EQ(worker.divergence_path(IntNode(0), &canceller), nullptr);
    EXPECT_TRUE(worker.is_divergent(IntNode(0), nullptr));
}

TEST(ParallelDivergenceChecker, MachineAndAccessorQueriesUseTheChecker)
{
    auto machine = finalised({{0, TAU, 0}, {1, a, 0}});
    EXPECT_TRUE(machine->is_divergent(IntNode(0), nullptr));
    EXPECT_FALSE(machine->is_divergent(IntNode(1), nullptr));
    EXPECT_EQ(&machine->divergence_checker(), &machine->divergence_checker());

    auto accessor = machine->new_enumerated_accessor(Machine::divergences_property);
    // The accessor answers for the state it was set up for, so this comes before its queries.
    accessor->setup_for_enumerated_node(0);
    EXPECT_TRUE(accessor->is_divergent(nullptr));
    ASSERT_NE(accessor->divergence_path(nullptr), nullptr);
    EXPECT_THAT(states_of(*accessor->divergence_path(nullptr)), ElementsAre(0u, 0u));
    EXPECT_GT(accessor->divergence_visited_states(), 0u);
}

} // namespace
} // namespace Corvane
