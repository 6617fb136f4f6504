/*
 * Checks the machine that Prioritise builds around an inner machine, in both of its forms: an
 * ordered list of event sets, the levels, and a list of event pairs. The two overloads of
 * prioritised build it, and the tests read it back through moves_of or through an accessor set to
 * one node at a time. Small fixed machines have their moves worked out by hand, while random ones
 * are compared with a filter recomputed from the inner transitions. In both forms, what is blocked
 * in a state depends on the events the inner machine offers there, before any are removed.
 */
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../support/binary_archive.h"
#include "compression_reference.h"
#include "lts/operators/prioritise.h"
#include "lts/operators/prioritise_machine.h"
#include "operator_fixtures.h"
#include "refinement/counterexamples/behaviour.h"

namespace Corvane::Testing {
namespace {

using Pairs = std::vector<std::pair<unsigned int, unsigned int>>;

// Levels are ordered, the earliest being the strongest. The result is null if apply returns
// another kind of machine, which the ASSERT_NE in the first test looks for.
boost::intrusive_ptr<PrioritiseMachine> prioritised(MachinePtr const& inner, std::vector<BitSet> const& levels)
{
    MachinePtr result = Prioritise(levels, TracesModel::instance(), inner, IntNode(0)).apply(false, true, nullptr);
    return boost::dynamic_pointer_cast<PrioritiseMachine>(result);
}

// Each pair is (blocking event, blocked event): the second is withheld in a state where the inner
// machine offers the first.
boost::intrusive_ptr<PrioritiseMachine> prioritised(MachinePtr const& inner, Pairs const& pairs)
{
    MachinePtr result = Prioritise(pairs, TracesModel::instance(), inner, IntNode(0)).apply(false, true, nullptr);
    return boost::dynamic_pointer_cast<PrioritiseMachine>(result);
}

// State 0 offers a, b and c; state 1 only b and c; state 2 a and d.
boost::intrusive_ptr<MutableEnumeratedMachine> offers()
{
    return finalised({{0, a, 1}, {0, b, 2}, {0, c, 0}, {1, b, 0}, {1, c, 2}, {2, a, 0}, {2, 5, 1}});
}

TEST(Prioritise, LevelsOfferOnlyTheWinningLevelAndEventsInNoLevel)
{
    // In state 0 the level {a} wins, so b is withheld, while c is in no level and passes. State 1
    // has no a, so {b} wins there.
    auto machine = prioritised(offers(), std::vector<BitSet>{BitSet{a}, BitSet{b}});
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(moves_of(*machine, 0), (Moves{{a, 1}, {c, 0}}));
    EXPECT_EQ(moves_of(*machine, 1), (Moves{{b, 0}, {c, 2}}));
    // An event in two levels is offered whichever of them wins.
    auto both = prioritised(offers(), std::vector<BitSet>{BitSet{5}, BitSet{a, c}, BitSet{b, c}});
    EXPECT_EQ(moves_of(*both, 0), (Moves{{a, 1}, {c, 0}}));
    // The level {a, c} wins through c alone, although a is not offered in state 1, and b falls
    // with the lower level.
    EXPECT_EQ(moves_of(*both, 1), (Moves{{c, 2}}));
    EXPECT_EQ(moves_of(*both, 2), (Moves{{5, 1}}));
}

TEST(Prioritise, PairsBlockWhatAnEnabledEventPreEmpts)
{
    auto chain = prioritised(offers(), Pairs{{a, b}, {b, c}});
    // In state 0, a blocks b, and b still blocks c although b is itself withheld, so only a is
    // left.
    EXPECT_EQ(moves_of(*chain, 0), (Moves{{a, 1}}));
    EXPECT_EQ(moves_of(*chain, 1), (Moves{{b, 0}}));
    EXPECT_EQ(chain->initials(IntNode(0)), BitSet{a});
    auto wide = prioritised(offers(), Pairs{{a, b}, {9, c}});
    // The table is indexed up to the 9 of the second pair, hence ten entries. The prioritised
    // events are the second members of the pairs, b and c.
    EXPECT_EQ(wide->preemption_table().size(), 10u);
    EXPECT_EQ(wide->prioritised_events(), (BitSet{b, c}));
}

// Where no level is enabled everything passes, acceptances included; where
// one wins, acceptances are filtered like the transitions.
TEST(Prioritise, AcceptancesAreFilteredOnlyWhereALevelWins)
{
    boost::intrusive_ptr<EnumeratedMachineWithAcceptances> inner(new EnumeratedMachineWithAcceptances());
    inner->create_node();
    inner->create_node();
    inner->add_transition(0, a, 1);
    inner->add_transition(0, b, 1);
    inner->add_transition(1, c, 0);
    inner->add_min_acceptances(0, {shared_set({a, b})});
    inner->add_min_acceptances(1, {shared_set({c}), shared_set({})});
    inner->finalise();
    auto machine = prioritised(inner, std::vector<BitSet>{BitSet{a}, BitSet{b}});
    // Both properties are asked for because this one accessor serves the acceptance checks and the
    // walk below.
    auto accessor = machine->new_accessor(Machine::min_acceptances_property | Machine::transitions_property);
    IntNode zero(0);
    IntNode one(1);
    accessor->setup_for_node(zero);
    EXPECT_EQ(acceptances_of(*accessor), std::vector<BitSet>{BitSet{a}});
    accessor->setup_for_node(one);
    EXPECT_EQ(walk(*accessor), (Moves{{c, 0}}));
    auto inner_accessor = inner->new_accessor(Machine::min_acceptances_property);
    inner_accessor->setup_for_node(one);
    // State 1 offers only c, which is in no level, so nothing wins. Comparing with the inner
    // accessor avoids assuming how {c} is kept beside the empty set.
    EXPECT_EQ(acceptances_of(*accessor), acceptances_of(*inner_accessor));

    // Divided onto the inner machine, a minimal-acceptance behaviour carries
    // the inner first acceptance of its last state, not the filtered one.
    std::vector<std::unique_ptr<Node>> path;
    // The null entry leaves state 0 as the last known state of the path. Its inner acceptance {a,
    // b} is therefore expected back, though the behaviour is built with the filtered {a}.
    path.push_back(std::make_unique<IntNode>(0));
    path.push_back(nullptr);
    auto divided = machine->divide_behaviour(MinAcceptanceBehaviour(machine, path, {a}, BitSet{a}), nullptr, nullptr);
    ASSERT_EQ(divided->size(), 1u);
    auto const& inner_behaviour = static_cast<MinAcceptanceBehaviour const&>(*divided->front());
    EXPECT_EQ(inner_behaviour.machine(), MachinePtr(inner));
    EXPECT_EQ(inner_behaviour.min_acceptance(), (BitSet{a, b}));
    EXPECT_EQ(inner_behaviour.trace(), std::vector<unsigned int>{a});
}

TEST(Prioritise, RootAndAlphabetAreTheInnerMachines)
{
    auto inner = finalised({{0, a, 1}, {1, b, 0}});
    // The node passed is 1 while the expected root is 0, so a result that took its root from this
    // argument would fail.
    MachinePtr result = Prioritise(std::vector<BitSet>{BitSet{a}}, TracesModel::instance(), inner, IntNode(1))
                            .apply(false, true, nullptr);
    EXPECT_EQ(*result->root_node(), IntNode(0));
    EXPECT_EQ(result->alphabet(false), inner->alphabet(false));
    EXPECT_EQ(result->component_machines(), std::vector<MachinePtr>{inner});
}

// Against a plain filter on random machines, random levels and random pairs:
// the transitions, the initials and each event's cursor of every state.
TEST(Prioritise, MatchesAPlainFilterOnRandomMachines)
{
    // The fixed seed gives the same generator output in every run; the trace below names the round
    // that failed.
    std::mt19937 random(112);
    std::uniform_int_distribution<unsigned int> event(TAU, TAU + 4);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        RandomShape const shape{1 + static_cast<unsigned int>(random() % 10), 4, 4};
        auto inner = random_plain_machine(random, shape);
        PlainMachine const table = plain(*inner, shape.states);
        // One to three levels, each given up to two events. A level may stay empty, and then never
        // wins, or share events with another.
        std::vector<BitSet> levels(1 + random() % 3);
        for (BitSet& level : levels)
            for (unsigned int k = random() % 3; k > 0; --k)
                level.insert(event(random));
        Pairs pairs;
        // Up to three pairs. Both members may be the same event, which then blocks itself wherever
        // it is enabled.
        for (unsigned int k = random() % 4; k > 0; --k)
            pairs.emplace_back(event(random), event(random));
        bool const level_form = round % 2 == 0;
        auto machine = level_form ? prioritised(inner, levels) : prioritised(inner, pairs);
        for (unsigned int s = 0; s < shape.states; ++s) {
            std::set<unsigned int> enabled;
            for (auto [e, target] : table.transitions[s])
                enabled.insert(e);
            // Tests against the inner machine's enabled events, not those left after filtering, so
            // a withheld event still blocks others.
            auto blocked = [&](unsigned int e) {
                if (!level_form) {
                    for (auto [high, low] : pairs)
                        if (low == e && enabled.count(high) != 0)
                            return true;
                    return false;
                }
                for (BitSet const& level : levels) {
                    bool wins = false;
                    for (unsigned int x : enabled)
                        wins = wins || level.member(x);
                    // The first level with an enabled member settles the answer: e is blocked if
                    // it lies in some level but not in this one. Later levels are not consulted.
                    if (wins)
                        return !level.member(e) &&
                               std::any_of(levels.begin(), levels.end(), [&](BitSet const& l) { return l.member(e); });
                }
                return false;
            };
            Moves expected;
            BitSet initials;
            for (auto [e, target] : table.transitions[s])
                if (!blocked(e)) {
                    expected.emplace_back(e, target);
                    // Several transitions on one event add a single entry here, but each stays in
                    // expected.
                    initials.insert(e);
                }
            EXPECT_EQ(moves_of(*machine, s), expected) << "state " << s;
            auto accessor = machine->new_accessor(Machine::transitions_property);
            IntNode node(s);
            accessor->setup_for_node(node);
            EXPECT_EQ(accessor->initials(), initials) << "state " << s;
            for (unsigned int e = TAU; e <= TAU + 4; ++e) {
                // Narrows the accessor, already set to the node, to one event. For a blocked event
                // the walk has to be empty, since any move it gave would fail the check.
                accessor->setup_for_event(e);
                for (auto [moved, target] : walk(*accessor))
                    EXPECT_TRUE(moved == e && !blocked(e)) << "state " << s << " event " << e;
            }
        }
    }
}

TEST(Prioritise, MachinesRoundTripThroughArchives)
{
    auto inner = offers();
    for (MachinePtr machine : {MachinePtr(prioritised(inner, std::vector<BitSet>{BitSet{a}, BitSet{b}})),
                               MachinePtr(prioritised(inner, Pairs{{a, b}, {b, c}}))}) {
        auto loaded = Testing::load_binary<MachinePtr>(Testing::save_binary(machine));
        // The archive goes through the base pointer type, so this cast shows that the concrete
        // class was restored. The raw pointer is valid only while loaded holds the machine.
        auto* copy = dynamic_cast<PrioritiseMachine*>(loaded.get());
        ASSERT_NE(copy, nullptr);
        for (unsigned int s = 0; s < 3; ++s)
            EXPECT_EQ(moves_of(*copy, s), moves_of(*machine, s));
        EXPECT_EQ(copy->alteration(), AlteredMachine::AlterationType::Prioritise);
    }
}

} // namespace
} // namespace Corvane::Testing
