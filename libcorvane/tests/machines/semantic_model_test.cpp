/*
 * Runs the three semantic models on single pairs of specification and implementation states, and
 * tests the acceptance set helpers they go with. Tiny machines are built with chosen acceptances
 * and divergence marks, then check() places an accessor for each at state 0 and hands both to the
 * model. A null result means the pair passes; otherwise the dynamic type of the reconstructor
 * tells which kind of violation was found. A separate flag says whether the search should go on to
 * the successors.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lts/node_pair.h"
#include "lts/semantic_model.h"
#include "machine_fixtures.h"
#include "refinement/counterexamples/failure_counterexample.h"
#include "refinement/counterexamples/refinement_divergence_counterexample.h"

namespace Corvane {
namespace {

using namespace Corvane::Testing;
using AcceptanceList = std::vector<boost::shared_ptr<BitSet>>;

// A one-state machine (with a tau self-loop when unstable) whose state offers the given acceptances.
boost::intrusive_ptr<EnumeratedMachineWithDivergences> one_state(AcceptanceList const& sets, bool divergent = false,
                                                                 bool tau_loop = false)
{
    boost::intrusive_ptr<EnumeratedMachineWithDivergences> machine(new EnumeratedMachineWithDivergences());
    // The first node created is state 0, the number used by the transition and the mark below. An
    // empty list of sets is how a test makes a state count as unstable, even without a tau
    // transition.
    machine->add_min_acceptances(machine->create_node(), sets);
    if (tau_loop)
        machine->add_transition(0, TAU, 0);
    if (divergent)
        machine->mark_as_divergent(0);
    machine->finalise();
    return machine;
}

struct Check {
    std::unique_ptr<Counterexample::Reconstructor> result;
    // Starts as true, so a model that leaves the flag alone lets the search continue.
    bool explore_successors = true;
};

Check check(SemanticModel const& model, Machine const& specification, Machine const& implementation)
{
    // Both accessors are opened with the model's own properties, so they offer what that model
    // needs to read.
    auto spec = specification.new_accessor(model.properties());
    auto impl = implementation.new_accessor(model.properties());
    IntNode root(0);
    spec->setup_for_node(root);
    impl->setup_for_node(root);
    Check outcome;
    outcome.result = model.check_node_pair(nullptr, NodePair(root, root), *spec, *impl, outcome.explore_successors);
    return outcome;
}

TEST(SemanticModel, KindsAndProperties)
{
    EXPECT_EQ(TracesModel::instance().kind(), SemanticModel::traces);
    // The properties are bit flags and each model adds one to those of the model before: 1, then 1
    // + 2 = 3, then 3 + 4 = 7.
    EXPECT_EQ(TracesModel::instance().properties(), 1u);
    EXPECT_EQ(FailuresModel::instance().properties(), 3u);
    EXPECT_EQ(FailuresDivergencesModel::instance().properties(), 7u);
    for (auto kind : {SemanticModel::traces, SemanticModel::failures, SemanticModel::failures_divergences})
        EXPECT_EQ(SemanticModel::from_kind(kind).kind(), kind);
    // Compares addresses: from_kind returns the shared instance, not an equal copy.
    EXPECT_EQ(&SemanticModel::from_kind(SemanticModel::failures), &FailuresModel::instance());
}

TEST(SemanticModelDeathTest, UnknownKindPanics)
{
    // The threadsafe style runs the test binary afresh for the dying child instead of continuing
    // from a bare fork, which matters when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(SemanticModel::from_kind(static_cast<SemanticModel::Kind>(3)),
                 "SemanticModel::from_kind: unknown model");
}

TEST(FailuresModel, ImplementationAcceptancesMustContainASpecificationAcceptance)
{
    auto spec = one_state({shared_set({a}), shared_set({b})});
    // {a, c} contains the specification's {a}, so the extra event c does no harm.
    auto passes = check(FailuresModel::instance(), *spec, *one_state({shared_set({a, c})}));
    EXPECT_EQ(passes.result, nullptr);

    // {a, c} passes as before but {c} contains neither {a} nor {b}. One such set is enough to fail
    // the pair.
    auto impl = one_state({shared_set({a, c}), shared_set({c})});
    auto fails = check(FailuresModel::instance(), *spec, *impl);
    auto* failure = dynamic_cast<FailureCounterexample::Reconstructor*>(fails.result.get());
    ASSERT_NE(failure, nullptr);
    ASSERT_NE(failure->error_node_pair(), nullptr);
    EXPECT_EQ(*failure->error_node_pair()->second, IntNode(0));
    EXPECT_TRUE(fails.explore_successors);
}

TEST(FailuresModel, UnstableImplementationAlwaysPasses)
{
    for (auto const& spec : {one_state({}), one_state({shared_set({a})})})
        EXPECT_EQ(check(FailuresModel::instance(), *spec, *one_state({})).result, nullptr);
}

TEST(FailuresModel, DeadlockPassesOnlyAgainstTheEmptyAcceptance)
{
    auto deadlock = one_state({shared_set({})});
    // The empty set contains no set but itself. A specification without acceptances, or with only
    // {a}, therefore rejects the deadlock.
    EXPECT_NE(check(FailuresModel::instance(), *one_state({}), *deadlock).result, nullptr);
    EXPECT_NE(check(FailuresModel::instance(), *one_state({shared_set({a})}), *deadlock).result, nullptr);
    EXPECT_EQ(check(FailuresModel::instance(), *one_state({shared_set({})}), *deadlock).result, nullptr);
}

TEST(FailuresModel, TracesModelFindsNothing)
{
    // The failures model would reject {c} against {a}; the traces model does not compare
    // acceptances.
    auto outcome = check(TracesModel::instance(), *one_state({shared_set({a})}), *one_state({shared_set({c})}));
    EXPECT_EQ(outcome.result, nullptr);
    EXPECT_TRUE(outcome.explore_successors);
}

TEST(FailuresDivergencesModel, DivergentSpecificationAllowsEverything)
{
    auto spec = one_state({}, true);
    // The implementation diverges and offers an acceptance, yet neither matters below a divergent
    // specification. The search may stop here, hence the false flag.
    auto outcome = check(FailuresDivergencesModel::instance(), *spec, *one_state({shared_set({c})}, true));
    EXPECT_EQ(outcome.result, nullptr);
    EXPECT_FALSE(outcome.explore_successors);
}

TEST(FailuresDivergencesModel, DivergentImplementationGivesTheDivergenceReconstructor)
{
    auto spec = one_state({shared_set({a})});
    // This pair breaks both rules, as {c} does not contain {a} either. Getting the divergence
    // reconstructor shows that divergence takes precedence over failures.
    auto outcome = check(FailuresDivergencesModel::instance(), *spec, *one_state({shared_set({c})}, true));
    auto* divergence = dynamic_cast<RefinementDivergenceCounterexample::Reconstructor*>(outcome.result.get());
    ASSERT_NE(divergence, nullptr);
    // The divergence comes from a mark, so there is no tau loop to report.
    EXPECT_TRUE(divergence->divergence_path().empty());
    EXPECT_TRUE(outcome.explore_successors);

    // Without divergence the failures check applies.
    auto failure = check(FailuresDivergencesModel::instance(), *spec, *one_state({shared_set({c})}));
    EXPECT_NE(dynamic_cast<FailureCounterexample::Reconstructor*>(failure.result.get()), nullptr);
}

TEST(FailuresDivergencesModel, TauLoopOfATabularImplementationIsFoundBySearch)
{
    auto spec = finalised({{0, a, 0}});
    auto impl = finalised({{0, TAU, 1}, {1, TAU, 0}});
    auto outcome = check(FailuresDivergencesModel::instance(), *spec, *impl);
    auto* divergence = dynamic_cast<RefinementDivergenceCounterexample::Reconstructor*>(outcome.result.get());
    ASSERT_NE(divergence, nullptr);
    // With no marks to consult, the path is the loop itself, from state 0 through 1 and back to 0.
    EXPECT_THAT(states_of(divergence->divergence_path()), ::testing::ElementsAre(0u, 1u, 0u));
}

TEST(AcceptanceSets, MinimiseKeepsTheMinimalMembersSorted)
{
    // {a, b} goes because it contains {a}, and the second {a} because it is a duplicate. {b, c}
    // stays, as {a} is not a subset of it.
    std::vector<boost::shared_ptr<BitSet>> sets{shared_set({a, b}), shared_set({a}), shared_set({a}),
                                                shared_set({b, c})};
    minimise_acceptance_set(sets);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(*sets[0], BitSet({a}));
    EXPECT_EQ(*sets[1], BitSet({b, c}));

    // The empty set is a subset of every other, so it is the only one left.
    std::vector<boost::shared_ptr<BitSet>> with_empty{shared_set({c}), shared_set({}), shared_set({a, b})};
    minimise_acceptance_set(with_empty);
    ASSERT_EQ(with_empty.size(), 1u);
    EXPECT_TRUE(with_empty[0]->empty());

    std::vector<boost::shared_ptr<BitSet>> none;
    minimise_acceptance_set(none);
    EXPECT_TRUE(none.empty());
}

TEST(AcceptanceSets, SharedSetsCompareByContents)
{
    EXPECT_TRUE(shared_set({a}) == shared_set({a}));
    // The order does not follow the lowest event: {c} comes before {a, b} although c is 4 and a is
    // 2.
    EXPECT_TRUE(shared_set({c}) < shared_set({a, b}));
    EXPECT_FALSE(shared_set({a, b}) < shared_set({c}));
}

TEST(AcceptanceSets, LowestFreeEvent)
{
    EXPECT_EQ(find_lowest_free_event(BitSet({0, 1, 2, 3, 5})), 4u);
    // 0 and 1 are not handed out even when the set is empty; the search for a gap begins at 2.
    EXPECT_EQ(find_lowest_free_event(BitSet()), 2u);
    EXPECT_EQ(find_lowest_free_event(BitSet({0, 1})), 2u);
}

} // namespace
} // namespace Corvane
