/*
 * Tests how accessors present the states of three kinds of enumerated machine. Placing an accessor
 * on a node also positions its cursors over the outgoing transitions and the minimal acceptances,
 * which can then be advanced, narrowed to an event or reset. The tabular machine derives
 * acceptances from a state's initial events, whereas the other two answer from sets and marks
 * attached to each state before finalise().
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "machine_fixtures.h"

namespace Corvane {
namespace {

using namespace Corvane::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using After = std::pair<unsigned int, unsigned int>;

// Gives each test a fresh three-state machine and an accessor on it; the test must place the
// accessor on a node before reading anything.
class TabularAccessor : public ::testing::Test {
protected:
    // 0: a -> 1, a -> 2, b -> 1 (stable); 1: tau -> 0, a -> 2 (unstable); 2: deadlocked.
    boost::intrusive_ptr<MutableEnumeratedMachine> machine =
        finalised({{0, b, 1}, {0, a, 2}, {0, a, 1}, {1, a, 2}, {1, TAU, 0}});
    // Must be declared after machine, since members are initialised in order of declaration and
    // this one uses it. The transitions property alone is enough here for reading acceptances too.
    std::unique_ptr<MachineAccessor> accessor = machine->new_accessor(Machine::transitions_property);
};

TEST_F(TabularAccessor, DeadlockedStateHasTheEmptyAcceptanceOnce)
{
    IntNode node(2);
    accessor->setup_for_node(node);
    EXPECT_THAT(walk(*accessor), IsEmpty());
    // One empty acceptance says that the state is stable and refuses everything, which is
    // different from having no acceptance at all.
    ASSERT_TRUE(accessor->has_current_min_acceptance());
    EXPECT_TRUE(accessor->current_min_acceptance().empty());
    accessor->advance_min_acceptance();
    EXPECT_FALSE(accessor->has_current_min_acceptance());
    accessor->reset_min_acceptance();
    EXPECT_TRUE(accessor->has_current_min_acceptance());
}

TEST_F(TabularAccessor, StateWithTauHasNoMinimalAcceptance)
{
    IntNode node(1);
    accessor->setup_for_node(node);
    EXPECT_EQ(accessor->initials(), BitSet({TAU, a}));
    // A state with a tau is unstable and so offers no acceptance, not even an empty one.
    EXPECT_FALSE(accessor->has_current_min_acceptance());
    EXPECT_THAT(machine->minimal_acceptances(node), IsEmpty());
}

TEST_F(TabularAccessor, StableStateOffersItsInitials)
{
    accessor->setup_for_node(IntNode(0));
    ASSERT_TRUE(accessor->has_current_min_acceptance());
    EXPECT_EQ(accessor->current_min_acceptance(), BitSet({a, b}));
    auto copy = accessor->current_min_acceptance_copy();
    EXPECT_EQ(*copy, BitSet({a, b}));
    // The copy is a separate object, not a second handle to the set inside the accessor.
    EXPECT_NE(copy.get(), &accessor->current_min_acceptance());
}

TEST_F(TabularAccessor, EventCursorNarrowsAndWidensAgain)
{
    IntNode node(0);
    accessor->setup_for_node(node);
    // The transitions were given as b to 1, a to 2, a to 1; they come back sorted by event and
    // then by target.
    EXPECT_THAT(walk(*accessor), ElementsAre(After{a, 1}, After{a, 2}, After{b, 1}));
    // The walk above used the cursor up. Choosing an event both narrows the range and puts the
    // cursor at its start.
    accessor->setup_for_event(a);
    EXPECT_THAT(walk(*accessor), ElementsAre(After{a, 1}, After{a, 2}));
    accessor->setup_for_event(c);
    EXPECT_THAT(walk(*accessor), IsEmpty());
    // Event 0 stands for all events, so it undoes the narrowing.
    accessor->setup_for_event(0);
    EXPECT_THAT(walk(*accessor), ElementsAre(After{a, 1}, After{a, 2}, After{b, 1}));
    accessor->reset_after();
    EXPECT_THAT(walk(*accessor), ElementsAre(After{a, 1}, After{a, 2}, After{b, 1}));
}

TEST_F(TabularAccessor, NumberBasedSetupMatchesNodeSetup)
{
    auto enumerated = machine->new_enumerated_accessor(Machine::transitions_property);
    enumerated->setup_for_enumerated_node(1);
    EXPECT_THAT(walk(*enumerated), ElementsAre(After{TAU, 0}, After{a, 2}));
    EXPECT_FALSE(enumerated->is_explicitly_divergent());
}

TEST_F(TabularAccessor, AftersAreSortedAndFreeOfDuplicates)
{
    auto twice = finalised({{0, b, 1}, {0, a, 1}, {0, a, 0}, {0, TAU, 1}});
    // State 1 is reached by tau, a and b but listed once. With event 0 the targets are gathered
    // over all events.
    EXPECT_THAT(states_of(twice->afters(IntNode(0), 0)), ElementsAre(0u, 1u));
    EXPECT_THAT(states_of(twice->afters(IntNode(0), a)), ElementsAre(0u, 1u));
    EXPECT_THAT(states_of(twice->afters(IntNode(0), c)), IsEmpty());
    EXPECT_THAT(states_of(machine->afters(IntNode(2), 0)), IsEmpty());
}

TEST(AcceptanceAccessor, WalksTheStatesSharedSets)
{
    EnumeratedMachineWithAcceptances machine({{0, a, 1}, {0, b, 1}, {1, TAU, 0}});
    auto ab = shared_set({a, b});
    // {a, b} is kept although it contains {a}: the machine stores the sets as given and does not
    // minimise them.
    machine.add_min_acceptances(0, std::vector<boost::shared_ptr<BitSet>>{shared_set({a}), ab});
    machine.add_min_acceptances(1, std::vector<boost::shared_ptr<BitSet>>{});
    machine.finalise();
    auto accessor = machine.new_accessor(Machine::transitions_property | Machine::min_acceptances_property);
    accessor->setup_for_node(IntNode(0));
    EXPECT_THAT(acceptances_of(*accessor), ElementsAre(BitSet({a}), BitSet({a, b})));
    accessor->reset_min_acceptance();
    accessor->advance_min_acceptance();
    // Here the copy is the very set that was added, shared by pointer, unlike the fresh set a
    // tabular accessor makes.
    EXPECT_EQ(accessor->current_min_acceptance_copy().get(), ab.get());
    accessor->setup_for_node(IntNode(1));
    EXPECT_THAT(acceptances_of(*accessor), IsEmpty());
    EXPECT_THAT(walk(*accessor), ElementsAre(After{TAU, 0}));
}

TEST(DivergenceAccessor, AnswersFromTheMarksAlone)
{
    EnumeratedMachineWithDivergences machine;
    for (int i = 0; i < 3; ++i)
        machine.add_min_acceptances(machine.create_node(), std::vector<boost::shared_ptr<BitSet>>{});
    machine.add_transition(1, TAU, 1);
    machine.add_transition(0, a, 1);
    // State 2 is marked but has no transitions, while state 1 has a tau loop but no mark. Only the
    // mark counts, so 2 diverges and 1 does not.
    machine.mark_as_divergent(2);
    machine.finalise();

    EXPECT_TRUE(machine.is_divergent(IntNode(2), nullptr));
    EXPECT_TRUE(machine.is_explicitly_divergent(IntNode(2)));
    EXPECT_FALSE(machine.is_divergent(IntNode(1), nullptr));
    EXPECT_TRUE(machine.has_divergence_markings());
    // A null path means not divergent; a marked state gives a path that exists but is empty.
    ASSERT_NE(machine.divergence_path(IntNode(2), nullptr), nullptr);
    EXPECT_THAT(*machine.divergence_path(IntNode(2), nullptr), IsEmpty());
    EXPECT_EQ(machine.divergence_path(IntNode(1), nullptr), nullptr);

    // 7 sets the same three property bits that the failures-divergences model asks for.
    auto accessor = machine.new_accessor(7);
    accessor->setup_for_node(IntNode(2));
    EXPECT_TRUE(accessor->is_divergent(nullptr));
    EXPECT_TRUE(accessor->is_explicitly_divergent());
    ASSERT_NE(accessor->divergence_path(nullptr), nullptr);
    EXPECT_THAT(*accessor->divergence_path(nullptr), IsEmpty());
    // No search runs, so no states are visited.
    EXPECT_EQ(accessor->divergence_visited_states(), 0u);
    accessor->setup_for_node(IntNode(1));
    EXPECT_FALSE(accessor->is_divergent(nullptr));
    EXPECT_EQ(accessor->divergence_path(nullptr), nullptr);
}

} // namespace
} // namespace Corvane
