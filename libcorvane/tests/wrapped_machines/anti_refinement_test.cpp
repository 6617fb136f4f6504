/*
 * Tests the specification built from one trace and its final event, and the wrapped machine whose
 * behaviours are divided by searching the original machine. The specification tests compare whole
 * transition tables or look at single states. The machine tests ask a behaviour for its division
 * type and then divide it; SearchedTraceBehaviour supplies the search result where that result
 * matters, and plain behaviours are used where only the classification does.
 */
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "wrapped_fixtures.h"

namespace Corvane {
namespace {

using namespace Corvane::Testing;
using ::testing::ElementsAre;
using Transitions = std::vector<EnumeratedMachine::Transition>;

// Lists the transitions by state, then in the order of the state's initials, then in the order of
// the afters, so that two machines can be compared with a single equality. The order is part of
// the comparison.
Transitions transitions_of(TabularEnumeratedMachine const& machine)
{
    Transitions all;
    for (unsigned int state = 0; state < machine.state_count(); ++state)
        for (unsigned int event : machine.enumerated_initials(state))
            for (unsigned int target : machine.enumerated_afters(state, event))
                all.push_back({state, event, target});
    return all;
}

// State 0 allows every event and loops on itself, and the other states are the positions along the
// trace. The next trace event moves one position on, any other event drops to 0, and the last
// position lacks the final event. Here 1 goes by a to 2 and by b to 3, and 3 has no c, so a, b, c
// is the one sequence that is refused.
TEST(AntiRefinementSpecification, AllowsEverythingButTheTraceAndTheFinalEvent)
{
    auto specification = construct_anti_refinement_specification({a, b}, BitSet{a, b, c}, c);
    // Two trace events give three positions, 1 to 3, and state 0 makes four.
    EXPECT_EQ(specification->state_count(), 4u);
    EXPECT_EQ(specification->enumerated_root_node(), 1u);
    EXPECT_EQ(transitions_of(*specification), (Transitions{{0, a, 0},
                                                           {0, b, 0},
                                                           {0, c, 0},
                                                           {1, a, 2},
                                                           {1, b, 0},
                                                           {1, c, 0},
                                                           {2, a, 0},
                                                           {2, b, 3},
                                                           {2, c, 0},
                                                           {3, a, 0},
                                                           {3, b, 0}}));
}

TEST(AntiRefinementSpecification, EdgeCases)
{
    BitSet alphabet{a, b, c};
    // Internal and blank events in the trace are skipped.
    EXPECT_EQ(transitions_of(*construct_anti_refinement_specification({INVALID_EVENT, TAU, a}, alphabet, b)),
              transitions_of(*construct_anti_refinement_specification({a}, alphabet, b)));
    // With an empty trace the root is the last position.
    auto empty = construct_anti_refinement_specification({}, alphabet, a);
    // No trace events leave state 0 and the single position 1, which is both the root and the
    // state that refuses the final a.
    EXPECT_EQ(empty->state_count(), 2u);
    EXPECT_EQ(empty->enumerated_initials(1), (BitSet{b, c}));
    // A final event outside the alphabet leaves nothing refused.
    auto outside = construct_anti_refinement_specification({a}, alphabet, 9);
    // With one trace event, state 2 is the last position, the one that would otherwise lack the
    // final event.
    EXPECT_EQ(outside->enumerated_initials(2), (BitSet{a, b, c}));
    // A trace event outside the alphabet leaves the states after it unreachable.
    auto unreachable = construct_anti_refinement_specification({9, a}, alphabet, b);
    // Both trace events still count towards the states, 2 + 2, but state 1 has no step along the
    // trace, so its a leads to 0 like any departure.
    EXPECT_EQ(unreachable->state_count(), 4u);
    EXPECT_THAT(unreachable->enumerated_afters(1, a), ElementsAre(0u));
}

TEST(WrappedAntiRefinementMachine, DividesBySearchingTheOriginal)
{
    // The original starts at 2, not 0, so that the check of the search root can tell the start
    // node from the first state of the behaviour's path.
    boost::intrusive_ptr<WrappedAntiRefinementMachine> wrapped(new WrappedAntiRefinementMachine(
        merged_ring(), ring_original(), IntNode(2), 4, 4, AlteredMachine::AlterationType::Determinism));
    EXPECT_THAT(wrapped->component_machines(), ElementsAre(wrapped->original_machine()));
    SearchedTraceBehaviour behaviour(wrapped, int_path({0, 1}), {a}, b);
    EXPECT_EQ(behaviour.division_type(), 2u);
    EXPECT_EQ(wrapped->division_alignment(behaviour), 2u);
    // A search that finds nothing (or was cancelled) gives no division.
    EXPECT_EQ(behaviour.divide(nullptr, nullptr), nullptr);
    // The search is made even when it finds nothing, and the fixture records its machine and root
    // before it returns null.
    EXPECT_EQ(behaviour.searched_machine, wrapped->original_machine());
    EXPECT_EQ(static_cast<IntNode const&>(*behaviour.searched_root).state(), 2u);
    // This is a run of the original ring from the start node: 2 goes by a to 3, and b leaves 3.
    behaviour.found = std::make_unique<TraceBehaviour>(wrapped->original_machine(), int_path({2, 3}),
                                                       std::vector<unsigned int>{a}, b);
    auto children = behaviour.divide(nullptr, nullptr);
    ASSERT_NE(children, nullptr);
    // One component machine, so one child.
    ASSERT_EQ(children->size(), 1u);
    EXPECT_EQ(children->front()->machine(), wrapped->original_machine());
}

TEST(WrappedAntiRefinementMachine, BehavioursThatCannotBeSearchedForAreNotDivided)
{
    boost::intrusive_ptr<WrappedAntiRefinementMachine> wrapped(new WrappedAntiRefinementMachine(
        merged_ring(), ring_original(), IntNode(0), 4, 4, AlteredMachine::AlterationType::Determinism));
    // One behaviour of the wrapped machine and whether it can be searched for. The name is printed
    // on failure, since a single loop checks the whole table.
    struct Case {
        std::string name;
        std::unique_ptr<Behaviour> behaviour;
        bool searchable;
    };
    std::vector<Case> cases;
    cases.push_back({"trace with a final event",
                     std::make_unique<TraceBehaviour>(wrapped, int_path({0}), std::vector<unsigned int>{}, a), true});
    // The visible a is enough although TAU follows it; the next case has TAU alone and cannot be
    // searched for.
    cases.push_back(
        {"trace ending in a visible event",
         std::make_unique<TraceBehaviour>(wrapped, int_path({0, 1, 1}), std::vector<unsigned int>{a, TAU}, 0), true});
    cases.push_back(
        {"trace of internal moves",
         std::make_unique<TraceBehaviour>(wrapped, int_path({0, 0, 0}), std::vector<unsigned int>{TAU, TAU}, 0),
         false});
    // The final event a is the same as in the first case, so it is the missing path that rules out
    // a search.
    cases.push_back({"empty trace path",
                     std::make_unique<TraceBehaviour>(wrapped, NodePath{}, std::vector<unsigned int>{}, a), false});
    cases.push_back(
        {"minimal acceptance",
         std::make_unique<MinAcceptanceBehaviour>(wrapped, int_path({0}), std::vector<unsigned int>{}, BitSet{a}),
         true});
    // A divergence needs no visible event: the empty trace is searchable here.
    cases.push_back({"divergence",
                     std::make_unique<DivergenceBehaviour>(wrapped, int_path({0}), std::vector<unsigned int>{}), true});
    cases.push_back({"loop",
                     std::make_unique<LoopBehaviour>(wrapped, int_path({0, 1, 0}), std::vector<unsigned int>{a, b}, 0),
                     true});
    cases.push_back({"empty loop path",
                     std::make_unique<LoopBehaviour>(wrapped, NodePath{}, std::vector<unsigned int>{}, 0), false});
    std::vector<std::unique_ptr<TraceBehaviour>> sections;
    sections.push_back(std::make_unique<TraceBehaviour>(wrapped, int_path({0, 1}), std::vector<unsigned int>{a}, b));
    std::unique_ptr<Behaviour> last =
        std::make_unique<TraceBehaviour>(wrapped, int_path({0}), std::vector<unsigned int>{}, a);
    // The last behaviour equals the first case, which is searchable by itself; as part of a
    // segmented behaviour it is not.
    cases.push_back({"segmented", std::make_unique<SegmentedBehaviour>(last, sections), false});
    for (Case const& test : cases) {
        EXPECT_EQ(test.behaviour->can_create_behaviour_assertion(), test.searchable) << test.name;
        EXPECT_EQ(test.behaviour->division_type(), test.searchable ? 2u : 0u) << test.name;
        // Only a behaviour that can be searched for is divided (by the search).
        if (!test.searchable) {
            EXPECT_EQ(test.behaviour->divide(nullptr, nullptr), nullptr) << test.name;
        }
    }
}

} // namespace
} // namespace Corvane
