/*
 * Runs the chase operator on small hand-written machines and compares its states, moves, paths and
 * behaviours with literal expected values. Most tests build a chased machine through one helper,
 * then either query it directly or hand it a path to translate back to the inner machine's states.
 * Paths are written as integer lists in which a negative number is a missing node, and results are
 * turned back into the same form for comparison. The expected numbers depend on the exact
 * transition tables, so changing a shared input machine changes the expectations of several tests.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/binary_archive.h"
#include "lts/operators/chase.h"
#include "lts/operators/chase_machine.h"
#include "operator_fixtures.h"
#include "refinement/counterexamples/behaviour.h"

namespace Corvane::Testing {
namespace {

// The cast gives null when the operator returns some other kind of machine. The first test asserts
// on that; later ones dereference the result directly.
boost::intrusive_ptr<ChaseMachine> chased(MachinePtr const& inner, unsigned int start = 0)
{
    MachinePtr result = Chase(TracesModel::instance(), inner, IntNode(start)).apply(false, true, nullptr);
    return boost::dynamic_pointer_cast<ChaseMachine>(result);
}

// The cast is unchecked, so the node must really be an IntNode.
unsigned int state_of(Node const& node)
{
    return static_cast<IntNode const&>(node).state();
}

std::vector<std::unique_ptr<Node>> path_of(std::vector<int> const& states)
{
    std::vector<std::unique_ptr<Node>> path;
    for (int s : states)
        path.push_back(s < 0 ? nullptr : std::make_unique<IntNode>(s));
    return path;
}

// Inverse of path_of: a null entry becomes -1, so whole paths compare by value rather than by
// pointer.
std::vector<int> states_or_missing(std::vector<std::unique_ptr<Node>> const& path)
{
    std::vector<int> states;
    for (auto const& node : path)
        states.push_back(node == nullptr ? -1 : static_cast<int>(state_of(*node)));
    return states;
}

// 0 -tau-> 1 -tau-> 2 -a-> 3 -tau-> 4 -b-> 5, and 2 -c-> 5.
boost::intrusive_ptr<MutableEnumeratedMachine> steps()
{
    return finalised({{0, TAU, 1}, {1, TAU, 2}, {2, a, 3}, {2, c, 5}, {3, TAU, 4}, {4, b, 5}});
}

TEST(Chase, TransitionsLeadToChasedStatesAndTauLeavesTheAlphabet)
{
    auto inner = steps();
    auto machine = chased(inner);
    ASSERT_NE(machine, nullptr);
    // From 0 the chase follows 0, 1, 2 and stops at 2, which has no tau.
    EXPECT_EQ(state_of(*machine->root_node()), 2u);
    // The a-move reaches 3 in the inner machine and is chased on to 4; c reaches 5, which has no
    // tau and stays as it is.
    EXPECT_EQ(moves_of(*machine, 2), (Moves{{a, 4}, {c, 5}}));
    for (bool include_tau : {false, true})
        EXPECT_EQ(machine->alphabet(include_tau), (BitSet{a, b, c}));
    auto stable = chased(finalised({{0, a, 1}}));
    EXPECT_EQ(state_of(*stable->root_node()), 0u);
    // Unchasing a node reads the inner machine's transitions, so the accessor comes from the inner
    // machine, not the chased one.
    auto accessor = inner->new_accessor(Machine::transitions_property);
    EXPECT_EQ(machine->unchase_node(*accessor, IntNode(2)).size(), 1u);
    EXPECT_EQ(states_of(machine->unchase_node(*accessor, IntNode(0))), (std::vector<unsigned int>{0, 1, 2}));
}

// A chase that comes back to a state stops there, and that state is divergent.
TEST(Chase, CyclesOfFirstTausEndInADivergentState)
{
    struct Case {
        char const* name;
        boost::intrusive_ptr<MutableEnumeratedMachine> machine;
        unsigned int root;
        std::vector<unsigned int> unchased_root;
    };
    // In the second case the chase goes 0, 1, 2 and returns to 1, so it ends at 1, and the
    // unchased path lists the repeated state twice.
    Case const cases[] = {
        {"tau self-loop", finalised({{0, TAU, 0}, {0, a, 1}}), 0, {0, 0}},
        {"cycle of first taus", finalised({{0, TAU, 1}, {1, TAU, 2}, {2, TAU, 1}, {2, a, 3}}), 1, {0, 1, 2, 1}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto machine = chased(c.machine);
        std::unique_ptr<Node> root = machine->root_node();
        EXPECT_EQ(state_of(*root), c.root);
        EXPECT_TRUE(machine->is_explicitly_divergent(*root));
        auto accessor = machine->new_accessor(Machine::transitions_property | Machine::divergences_property);
        accessor->setup_for_node(*root);
        EXPECT_TRUE(accessor->is_divergent(nullptr));
        EXPECT_NE(accessor->divergence_path(nullptr), nullptr);
        walk(*accessor);
        auto inner_accessor = c.machine->new_accessor(Machine::transitions_property);
        EXPECT_EQ(states_of(machine->unchase_node(*inner_accessor, IntNode(0))), c.unchased_root);
        IntNode stable(3);
        // State 3 exists in the second machine alone; it has no transitions, so it must not
        // inherit the root's divergence from the reused accessor.
        if (c.machine->state_count() > 3) {
            accessor->setup_for_node(stable);
            EXPECT_FALSE(accessor->is_divergent(nullptr));
        }
    }
}

// Unchasing puts the internal steps back: from the start node to the chased
// root, and after each event to the next chased state; missing entries are
// copied and leave the last known state where it was.
TEST(Chase, UnchasingRebuildsTheInternalSteps)
{
    auto machine = chased(steps());
    struct Case {
        char const* name;
        std::vector<int> path;
        std::vector<unsigned int> events;
        std::vector<int> nodes;
        std::vector<unsigned int> unchased_events;
    };
    // With the first entry missing, the last known state is still the start 0, so after c is
    // copied the entry 2 expands to 0, 1, 2 with two taus, and a then gives 3, 4.
    Case const cases[] = {
        {"full path", {2, 4, 5}, {a, b}, {0, 1, 2, 3, 4, 5}, {TAU, TAU, a, TAU, b}},
        {"missing first entry", {-1, 2, 4}, {c, a}, {-1, 0, 1, 2, 3, 4}, {c, TAU, TAU, a, TAU}},
        {"missing middle entry", {2, -1}, {a}, {0, 1, 2, -1}, {TAU, TAU, a}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<Node>> nodes;
        std::vector<unsigned int> events;
        machine->unchase(path_of(c.path), c.events, nodes, events);
        EXPECT_EQ(states_or_missing(nodes), c.nodes);
        EXPECT_EQ(events, c.unchased_events);
    }
}

TEST(ChaseDeathTest, PathThatDoesNotFitStops)
{
    // The threadsafe style re-runs the test binary for the death check instead of continuing from
    // a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto machine = chased(steps());
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<unsigned int> events;
    // From 2, a leads to 3 and its chase ends at 4, so no chase after a can end at 5.
    EXPECT_DEATH(machine->unchase(path_of({2, 5}), {a}, nodes, events), "Could not unwind chase");
}

// Behaviours divide into behaviours of the inner machine; a loop's start
// moves past the internal steps put back before it.
TEST(Chase, BehavioursDivideOntoTheInnerMachine)
{
    auto inner = steps();
    auto machine = chased(inner);
    auto divided = machine->divide_behaviour(TraceBehaviour(machine, path_of({2, 4}), {a}, b), nullptr, nullptr);
    ASSERT_EQ(divided->size(), 1u);
    auto const& trace = static_cast<TraceBehaviour const&>(*divided->front());
    EXPECT_EQ(trace.machine(), MachinePtr(inner));
    // The final b is the behaviour's own event and stays outside the trace; the closing tau is the
    // chase from 3 to 4.
    EXPECT_EQ(trace.trace(), (std::vector<unsigned int>{TAU, TAU, a, TAU}));
    EXPECT_EQ(trace.event(), b);
    EXPECT_EQ(machine->division_type(trace), 2u);
    EXPECT_EQ(machine->division_alignment(trace), 1u);

    // 0 -tau-> 1 -a-> 2 -tau-> 1: the chased machine loops on a at 1.
    auto looping = finalised({{0, TAU, 1}, {1, a, 2}, {2, TAU, 1}});
    auto loop_machine = chased(looping);
    struct Case {
        unsigned int start;
        unsigned int unchased_start;
    };
    // The path 1, 1, 1 unchases to 0, 1, 2, 1, 2, 1. Chased index 0 moves past the leading tau to
    // 1, and index 1 moves past tau, a, tau to 3.
    for (Case const c : {Case{0, 1}, Case{1, 3}}) {
        auto loops = loop_machine->divide_behaviour(LoopBehaviour(loop_machine, path_of({1, 1, 1}), {a, a}, c.start),
                                                    nullptr, nullptr);
        auto const& loop = static_cast<LoopBehaviour const&>(*loops->front());
        EXPECT_EQ(loop.trace(), (std::vector<unsigned int>{TAU, a, TAU, a, TAU}));
        EXPECT_EQ(loop.loop_start_index(), c.unchased_start) << c.start;
    }
}

TEST(Chase, MachinesRoundTripThroughArchives)
{
    MachinePtr machine = chased(steps());
    auto loaded = Testing::load_binary<MachinePtr>(Testing::save_binary(machine));
    // The archive is written and read through the base pointer, so this cast checks that the
    // concrete type survives. The raw pointer is borrowed from loaded, which must stay alive.
    auto* copy = dynamic_cast<ChaseMachine*>(loaded.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(*copy->root_node(), *machine->root_node());
    EXPECT_EQ(moves_of(*copy, 2), moves_of(*machine, 2));
    // The start node before chasing is stored apart from the root, which is 2 here; unchasing
    // needs it to rebuild the first steps.
    EXPECT_EQ(copy->original_start_node(), IntNode(0));
}

} // namespace
} // namespace Corvane::Testing
