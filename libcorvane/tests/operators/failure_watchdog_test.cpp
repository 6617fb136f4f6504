#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "../support/behaviour_text.h"
#include "../support/binary_archive.h"
#include "lts/operators/failure_watchdog.h"
#include "operator_fixtures.h"
#include "refinement/counterexamples/behaviour.h"

namespace Corvane::Testing {
namespace {

constexpr unsigned int failure_signal = 20;

// The watchdog of a SPEC process with one state that has the given
// transitions (all to itself) and minimal acceptances.
MachinePtr watchdog_of(std::vector<unsigned int> const& initials, std::vector<std::vector<unsigned int>> const& sets,
                       BitSet const& watched = BitSet())
{
    boost::intrusive_ptr<EnumeratedMachineWithAcceptances> specification(new EnumeratedMachineWithAcceptances());
    specification->create_node();
    for (unsigned int event : initials)
        specification->add_transition(0, event, 0);
    std::vector<boost::shared_ptr<BitSet>> acceptances;
    for (auto const& events : sets) {
        acceptances.emplace_back(new BitSet());
        for (unsigned int event : events)
            acceptances.back()->insert(event);
    }
    specification->add_min_acceptances(0, acceptances);
    specification->finalise();
    return FailureWatchdog(FailuresModel::instance(), specification, IntNode(0), watched, failure_signal)
        .apply(false, true, nullptr);
}

Moves moves_from(EnumeratedMachine const& machine, unsigned int state)
{
    Moves moves;
    for (unsigned int event : machine.enumerated_initials(state))
        for (unsigned int target : machine.enumerated_afters(state, event))
            moves.emplace_back(event, target);
    return moves;
}

TEST(FailureWatchdog, ChoiceStatesPickOneEventOfEachAcceptance)
{
    struct Case {
        char const* name;
        std::vector<unsigned int> initials;
        std::vector<std::vector<unsigned int>> acceptances;
        std::vector<Moves> choices; // the moves of each choice state, in order
    };
    Case const cases[] = {
        {"two pairs",
         {a, b, c, d},
         {{a, b}, {c, d}},
         {{{a, 0}, {c, 0}}, {{a, 0}, {d, 0}}, {{b, 0}, {c, 0}}, {{b, 0}, {d, 0}}}},
        {"one pair", {a, b}, {{a, b}}, {{{a, 0}}, {{b, 0}}}},
        {"a repeat collapses",
         {a, b, c},
         {{a, b}, {a, c}},
         {{{a, 0}}, {{a, 0}, {c, 0}}, {{a, 0}, {b, 0}}, {{b, 0}, {c, 0}}}},
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        MachinePtr output = watchdog_of(test.initials, test.acceptances);
        auto* machine = dynamic_cast<FailureWatchdogMachine*>(output.get());
        ASSERT_NE(machine, nullptr);
        auto* table = machine->view_as_tabular_enumerated_machine();
        ASSERT_EQ(table->state_count(), 3 + test.choices.size());
        EXPECT_EQ(table->enumerated_root_node(), 0u);
        Moves expected_root;
        for (unsigned int choice = 3; choice < table->state_count(); ++choice)
            expected_root.emplace_back(TAU, choice);
        for (unsigned int event : test.initials)
            expected_root.emplace_back(event, 0);
        std::sort(expected_root.begin(), expected_root.end());
        EXPECT_EQ(moves_from(*table, 0), expected_root);
        for (std::size_t i = 0; i < test.choices.size(); ++i)
            EXPECT_EQ(moves_from(*table, 3 + static_cast<unsigned int>(i)), test.choices[i]) << "choice " << i;
    }
}

// Only the empty acceptance: a tau loop; no acceptance: a tau to the final
// state; events outside the SPEC side's alphabet go to the alarm.
TEST(FailureWatchdog, RefusalsAndMissingAcceptances)
{
    MachinePtr stop = FailureWatchdog(FailuresModel::instance(), finalised({}), IntNode(0), BitSet(), failure_signal)
                          .apply(false, true, nullptr);
    EXPECT_EQ(moves_from(*stop->view_as_enumerated_machine(), 0), (Moves{{TAU, 0}}));
    EXPECT_EQ(stop->view_as_tabular_enumerated_machine()->state_count(), 3u);

    MachinePtr none = watchdog_of({a}, {});
    EXPECT_EQ(moves_from(*none->view_as_enumerated_machine(), 0), (Moves{{TAU, 2}, {a, 0}}));
    EXPECT_EQ(moves_from(*none->view_as_enumerated_machine(), 1), (Moves{{failure_signal, 2}}));
}

// Archived under its key; a behaviour through a choice state is not one of
// the normal form, and a divergence is not divided.
TEST(FailureWatchdog, ArchivesAndDividesOnlyInnerBehaviours)
{
    MachinePtr output = watchdog_of({a, b}, {{a, b}});
    auto loaded = Testing::load_binary<MachinePtr>(Testing::save_binary(output));
    auto* machine = dynamic_cast<FailureWatchdogMachine*>(loaded.get());
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(machine->signal_event(), failure_signal);
    EXPECT_EQ(machine->alteration(), AlteredMachine::AlterationType::FailureWatchdog);
    std::vector<std::unique_ptr<Node>> path;
    path.push_back(std::make_unique<IntNode>(0));
    path.push_back(std::make_unique<IntNode>(3));
    std::vector<std::unique_ptr<Node>> root;
    root.push_back(std::make_unique<IntNode>(0));
    EXPECT_FALSE(machine->is_behaviour_of_inner_machine(TraceBehaviour(loaded, path, {TAU}, a)));
    EXPECT_TRUE(machine->is_behaviour_of_inner_machine(TraceBehaviour(loaded, root, {}, a)));
    EXPECT_EQ(machine->divide_behaviour(DivergenceBehaviour(loaded, root, {}), nullptr, nullptr), nullptr);
}

// One SPEC state looping on a and b that must accept one of them, watching c:
// W is 0, the alarm 1, the final state 2 and the choice states 3 (a) and 4 (b).
// Watchdog tau steps map to absent nodes with no event; a refusal becomes the
// trace before it, and a loop through watchdog steps only becomes a trace.
TEST(FailureWatchdog, DividesBehavioursOntoTheNormalForm)
{
    MachinePtr output = watchdog_of({a, b}, {{a, b}}, [] {
        BitSet watched;
        watched.insert(c);
        return watched;
    }());
    MachinePtr stop = FailureWatchdog(FailuresModel::instance(), finalised({}), IntNode(0), BitSet(), failure_signal)
                          .apply(false, true, nullptr);
    struct Case {
        char const* name;
        std::unique_ptr<Behaviour> behaviour;
        char const* expected;
    };
    Case cases[] = {
        {"a refusal in a choice state",
         std::make_unique<MinAcceptanceBehaviour>(output, path_of({0, 0, 3}), std::vector<unsigned int>{a, TAU},
                                                  BitSet()),
         "0 0 - / 2 0 / then 0"},
        {"an event into the alarm",
         std::make_unique<TraceBehaviour>(output, path_of({0, 4, 0}), std::vector{TAU, b}, c), "0 - 0 / 0 3 / then 0"},
        {"the signal after the alarm",
         std::make_unique<TraceBehaviour>(output, path_of({0, 1}), std::vector{c}, failure_signal), "0 - / 0 / then 0"},
        {"a loop with a visible event",
         std::make_unique<LoopBehaviour>(output, path_of({0, 3, 0}), std::vector{TAU, a}, 0),
         "0 - 0 / 0 2 / loop from 0"},
        {"a loop of watchdog steps only", std::make_unique<LoopBehaviour>(stop, path_of({0, 0}), std::vector{TAU}, 0),
         "0 - / 0 / then 0"},
        {"nothing before the first present node",
         std::make_unique<MinAcceptanceBehaviour>(output, path_of({-1, 0, 3}), std::vector<unsigned int>{a, TAU},
                                                  BitSet()),
         "0 - / 0 / then 0"},
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(division_text(test.behaviour->divide(nullptr, nullptr)), test.expected);
    }
}

} // namespace
} // namespace Corvane::Testing
