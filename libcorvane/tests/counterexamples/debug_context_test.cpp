/*
 * Checks on small scripted trees how the debug contexts divide behaviours, keep them aligned and
 * answer questions about them. A scripted machine yields a fixed list of child behaviours with a
 * given division type and alignment, so the whole tree is known before a context walks it. A
 * context is built from one or two roots or from a counterexample, divide_all fills in the tree,
 * and the readers then follow its children and parents. The eliding context needs initialise
 * before divide_all. Each test builds its own machines, so none depends on another.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../machines/machine_fixtures.h"
#include "../support/behaviour_text.h"
#include "counterexample_fixtures.h"
#include "lts/events.h"
#include "refinement/counterexamples/behaviour.h"
#include "refinement/counterexamples/behaviour_alignment.h"
#include "refinement/counterexamples/eliding_behaviour_debug_context.h"
#include "refinement/counterexamples/full_behaviour_debug_context.h"
#include "refinement/counterexamples/trace_counterexample.h"
#include "runtime/cancellation.h"
#include "scripted_division_machine.h"

namespace Corvane::Testing {
namespace {

// Marks a step that a behaviour does not take while others in the tree may move; it prints as 0.
constexpr unsigned int I = INVALID_EVENT;

TEST(BehaviourAlignment, LoopShift)
{
    std::vector<unsigned int> const trace{a, TAU, b};
    // The result is the number of trace entries passed, from the given index, until the given
    // number of visible events is met. Two visible events from index 0 take a, tau and b, which is
    // 3 entries.
    EXPECT_EQ(compute_loop_shift(trace, 0, 2), 3u);
    EXPECT_EQ(compute_loop_shift(trace, 0, 0), 0u);
    EXPECT_EQ(compute_loop_shift(trace, 1, 2), 4u); // tau, b, then wraps to tau, b
    // No visible event can be met in this loop, so the answer is 0 instead of a walk round it
    // without end.
    EXPECT_EQ(compute_loop_shift({TAU, I}, 0, 1), 0u);
}

// The tree of every alignment case: the SPEC root Q (never divided)
// beside the implementation root R, whose machine (alignment 0) divides it
// into a sibling S and the parent P; P's machine, with the case's alignment,
// divides P into the child C, a leaf.
struct AlignmentCase {
    std::string name;
    // In the table below 1 goes with the child that takes an extra tau, and 2 with the other
    // cases.
    unsigned int alignment;
    // The traces as scripted, before division, for the behaviours with the same letters in upper
    // case.
    std::vector<unsigned int> q, r, s, p, c;
    int loop_start; // of every behaviour of the tree; negative: none is a loop
    // The traces after division, by letter. Within a case they have one length, since the whole
    // tree has to stay aligned step by step.
    std::map<char, std::vector<unsigned int>> expected;
};

TEST(BehaviourAlignment, EveryBehaviourOfTheTreeAfterADivision)
{
    // In the first case C takes two taus where P takes one, so a step is inserted throughout: as a
    // tau in R and P, which move there, and as a step not taken in Q and S. In the second C lacks
    // P's tau, and the step is removed from the other four, even from Q, which did not move. In
    // the third P does not move either, so only C changes and gains a step not taken.
    std::vector<AlignmentCase> const cases{
        {"chase inserts a tau",
         1,
         {I, a},
         {TAU, a},
         {I, a},
         {TAU, a},
         {TAU, TAU, a},
         -1,
         {{'Q', {I, I, a}}, {'R', {TAU, TAU, a}}, {'S', {I, I, a}}, {'P', {TAU, TAU, a}}, {'C', {TAU, TAU, a}}}},
        {"a tau the child does not take is removed",
         2,
         {I, a},
         {TAU, a},
         {TAU, a},
         {TAU, a},
         {a},
         -1,
         {{'Q', {a}}, {'R', {a}}, {'S', {a}}, {'P', {a}}, {'C', {a}}}},
        {"a step the parent does not take is invalid in the child",
         2,
         {I, a},
         {TAU, a},
         {TAU, a},
         {I, a},
         {a},
         -1,
         {{'Q', {I, a}}, {'R', {TAU, a}}, {'S', {TAU, a}}, {'P', {I, a}}, {'C', {I, a}}}},
        {"no insertion where both do not move",
         2,
         {I, a},
         {TAU, a},
         {TAU, a},
         {I, a},
         {I, a},
         -1,
         {{'Q', {I, a}}, {'R', {TAU, a}}, {'S', {TAU, a}}, {'P', {I, a}}, {'C', {I, a}}}},
        {"a loop of two events under a loop of one is unwound twice",
         2,
         {a},
         {a},
         {a},
         {a},
         {a, b},
         0,
         {{'Q', {a, a}}, {'R', {a, a}}, {'S', {a, a}}, {'P', {a, a}}, {'C', {a, b}}}},
    };
    for (AlignmentCase const& test : cases) {
        SCOPED_TRACE(test.name);
        int const loop = test.loop_start;
        // P's machine is made first because the behaviour P in R's list is built over it. S stands
        // before P in that list, and the lookups by child index below depend on this order.
        Scripted p_machine(new ScriptedMachine(2, test.alignment, list(behaviour(leaf_machine(), test.c, loop))));
        Scripted r_machine(new ScriptedMachine(
            2, 0, list(behaviour(leaf_machine(), test.s, loop), behaviour(p_machine, test.p, loop))));
        // The behaviours are temporaries destroyed at the end of this statement, so the context
        // has to work on copies of its own.
        FullBehaviourDebugContext context(*behaviour(leaf_machine(), test.q, loop), *behaviour(r_machine, test.r, loop),
                                          false);
        ASSERT_TRUE(context.divide_all(nullptr, nullptr));
        auto const roots = context.root_behaviours();
        auto const r_children = context.behaviour_children(*roots[1]);
        // Fatal, like the check on P's children, because the children are then taken by index.
        ASSERT_EQ(r_children.size(), 2u);
        auto const p_children = context.behaviour_children(*r_children[1]);
        ASSERT_EQ(p_children.size(), 1u);
        std::map<char, Behaviour const*> const tree{
            {'Q', roots[0]}, {'R', roots[1]}, {'S', r_children[0]}, {'P', r_children[1]}, {'C', p_children[0]}};
        for (auto const& [name, expected] : test.expected) {
            EXPECT_EQ(events_text(tree.at(name)->trace()), events_text(expected)) << name;
            // Inserting, removing or unwinding steps must change the nodes as well, so that the
            // path stays one longer than the trace.
            EXPECT_EQ(tree.at(name)->node_path().size(), expected.size() + 1) << name;
        }
    }
}

// The implementation R (tau, a) is divided into S (not moving, a) and P
// (tau, a); P hides the b of its child H (b, a).
struct SmallTree {
    // P's machine has no field of its own; it stays reachable through the behaviour P in
    // r_machine's list. The other two are fields so that tests can count divisions and script a
    // cancellation.
    SmallTree()
    {
        Scripted p_machine(new ScriptedMachine(2, 0, list(behaviour(leaf_machine(), {b, a}))));
        r_machine = new ScriptedMachine(2, 0, list(behaviour(leaf_machine(), {I, a}), behaviour(p_machine, {TAU, a})));
        q_machine = new ScriptedMachine(2, 0, list(behaviour(leaf_machine(), {I, a})));
    }

    Scripted q_machine;
    Scripted r_machine;
};

TEST(BehaviourDebugContext, ATraceCounterexampleLeavesTheSpecificationUndivided)
{
    SmallTree tree;
    TraceCounterexample counterexample(behaviour(tree.q_machine, {I, a}), behaviour(tree.r_machine, {TAU, a}));
    FullBehaviourDebugContext context(counterexample);
    auto const roots = context.root_behaviours();
    ASSERT_EQ(roots.size(), 2u);
    // The specification root counts as divided from the start, before divide_all. Its machine is
    // therefore never asked, which the division count of 0 confirms.
    EXPECT_TRUE(context.was_divided(*roots[0]));
    EXPECT_TRUE(context.divide_all(nullptr, nullptr));
    EXPECT_EQ(tree.q_machine->divisions, 0u);
    EXPECT_TRUE(context.behaviour_children(*roots[0]).empty());
    EXPECT_EQ(context.behaviour_children(*roots[1]).size(), 2u);
    EXPECT_EQ(context.behaviour_parent(*roots[1]), nullptr);
}

TEST(BehaviourDebugContext, ADeterminismCounterexampleDividesBothRoots)
{
    SmallTree tree;
    DeterminismCounterexample counterexample(behaviour(tree.q_machine, {I, a}), behaviour(tree.r_machine, {TAU, a}));
    FullBehaviourDebugContext context(counterexample);
    EXPECT_TRUE(context.divide_all(nullptr, nullptr));
    // The same machine that was left alone under a trace counterexample is now asked once and
    // gives its one child.
    EXPECT_EQ(tree.q_machine->divisions, 1u);
    EXPECT_EQ(context.behaviour_children(*context.root_behaviours()[0]).size(), 1u);
}

TEST(BehaviourDebugContext, Readers)
{
    SmallTree tree;
    FullBehaviourDebugContext context(*behaviour(tree.q_machine, {I, a}), *behaviour(tree.r_machine, {TAU, a}), false);
    Behaviour const& root = *context.root_behaviours()[1];
    // Nothing is known below an undivided root, so its tau stays a tau, and the other readers
    // answer null or an empty list and not the root itself.
    EXPECT_EQ(context.reveal_taus_in_trace(root), (std::vector<unsigned int>{TAU, a}));
    EXPECT_EQ(context.reveal_tau(root, 0), nullptr);
    EXPECT_TRUE(context.leaf_events(root, 0).empty());

    ASSERT_TRUE(context.divide_all(nullptr, nullptr));
    auto const children = context.behaviour_children(root);
    Behaviour const& hiding = *children[1];
    Behaviour const& hidden = *context.behaviour_children(hiding)[0];
    EXPECT_EQ(context.behaviour_parent(hidden), &hiding);
    // At step 0 S does not move and P passes the step on to H, which performs b. The descent ends
    // at H, and its b is shown in place of the root's tau.
    EXPECT_EQ(context.reveal_taus_in_trace(root), (std::vector<unsigned int>{b, a}));
    EXPECT_EQ(context.reveal_tau(root, 0), &hidden);
    EXPECT_EQ(context.leaf_events(root, 0), (std::vector<Behaviour const*>{&hidden}));
    // The last child's leaves come first.
    EXPECT_EQ(context.leaf_events(root, 1), (std::vector<Behaviour const*>{&hidden, children[0]}));
    BitSet expected;
    // No behaviour of the tree performs c, so finding it shows that the alphabet comes from the
    // machines and not from the steps taken.
    for (unsigned int event : {a, b, c})
        expected.insert(event);
    EXPECT_EQ(context.full_alphabet(), expected);
}

TEST(BehaviourDebugContext, LeafEventsWhereNoChildMovesIsTheBehaviourItself)
{
    Scripted r_machine(new ScriptedMachine(2, 0, list(behaviour(leaf_machine(), {I, a}))));
    FullBehaviourDebugContext context(*behaviour(r_machine, {TAU, a}));
    ASSERT_TRUE(context.divide_all(nullptr, nullptr));
    Behaviour const& root = *context.root_behaviours()[0];
    // The only child does not move at step 0, so the tau belongs to the root. Unlike before
    // division, the root itself is now the answer, and the revealed trace keeps the tau.
    EXPECT_EQ(context.leaf_events(root, 0), (std::vector<Behaviour const*>{&root}));
    EXPECT_EQ(context.reveal_tau(root, 0), &root);
    EXPECT_EQ(context.reveal_taus_in_trace(root), (std::vector<unsigned int>{TAU, a}));
}

TEST(BehaviourDebugContext, Cancellation)
{
    {
        // Fired while the root divides: the walk ends before the children.
        Canceller canceller;
        SmallTree tree;
        tree.r_machine->fire = &canceller;
        FullBehaviourDebugContext context(*behaviour(tree.r_machine, {TAU, a}));
        // True despite the cancellation, because the division under way was completed: the root
        // has both its children, and only they are left undivided.
        EXPECT_TRUE(context.divide_all(nullptr, &canceller));
        Behaviour const& root = *context.root_behaviours()[0];
        ASSERT_EQ(context.behaviour_children(root).size(), 2u);
        for (Behaviour const* child : context.behaviour_children(root))
            EXPECT_FALSE(context.was_divided(*child));
    }
    {
        // A division cut short answers false and leaves the behaviour undivided.
        Canceller canceller;
        SmallTree tree;
        tree.r_machine->fire = &canceller;
        tree.r_machine->cut_short = true;
        FullBehaviourDebugContext context(*behaviour(tree.r_machine, {TAU, a}));
        EXPECT_FALSE(context.divide_all(nullptr, &canceller));
        EXPECT_FALSE(context.was_divided(*context.root_behaviours()[0]));
        ElidingBehaviourDebugContext eliding(*behaviour(tree.r_machine, {TAU, a}));
        // The canceller is still fired from the run above and must be reset before it is used
        // again. Initialise succeeds on this root, whose type is 2 and not a wrapper's 1; the cut
        // comes when divide_all asks the same machine to divide.
        canceller.reset();
        EXPECT_TRUE(eliding.initialise(nullptr, &canceller));
        EXPECT_FALSE(eliding.divide_all(nullptr, &canceller));
        EXPECT_FALSE(eliding.was_divided(*eliding.root_behaviours()[0]));
    }
}

TEST(ElidingBehaviourDebugContext, WrappingLevelsAreHidden)
{
    // R wraps W (type 1), which is divided into X and a wrapper V (type 1) of Y.
    Scripted v_machine(new ScriptedMachine(1, 0, list(behaviour(leaf_machine(), {a}))));
    Scripted w_machine(new ScriptedMachine(2, 0, list(behaviour(leaf_machine(), {a}), behaviour(v_machine, {a}))));
    Scripted r_machine(new ScriptedMachine(1, 0, list(behaviour(w_machine, {a}))));
    ElidingBehaviourDebugContext context(*behaviour(r_machine, {a}));
    ASSERT_TRUE(context.initialise(nullptr, nullptr));
    ASSERT_EQ(context.root_behaviours().size(), 1u);
    Behaviour const& root = *context.root_behaviours()[0];
    // R has type 1 and a single child, so initialise has already put W in its place, before
    // divide_all is called.
    EXPECT_EQ(root.machine(), MachinePtr(w_machine));
    EXPECT_EQ(context.behaviour_parent(root), nullptr);
    ASSERT_TRUE(context.divide_all(nullptr, nullptr));
    auto const children = context.behaviour_children(root);
    ASSERT_EQ(children.size(), 2u);
    for (Behaviour const* child : children) {
        // Type 0 is the leaf machine's. The second child is therefore Y and not its wrapper V, and
        // it hangs straight from the root.
        EXPECT_EQ(child->division_type(), 0u);
        EXPECT_EQ(context.behaviour_parent(*child), &root);
        EXPECT_TRUE(context.was_divided(*child));
    }
}

TEST(ElidingBehaviourDebugContext, AWrapperOfSeveralStaysARoot)
{
    Scripted r_machine(new ScriptedMachine(1, 0, list(behaviour(leaf_machine(), {a}), behaviour(leaf_machine(), {a}))));
    ElidingBehaviourDebugContext context(*behaviour(r_machine, {a}));
    ASSERT_TRUE(context.initialise(nullptr, nullptr));
    EXPECT_EQ(context.root_behaviours()[0]->machine(), MachinePtr(r_machine));
    // Neither child could replace the wrapper alone, so it stays. Both are present without a call
    // to divide_all, which shows that initialise divides a wrapping root itself.
    EXPECT_EQ(context.behaviour_children(*context.root_behaviours()[0]).size(), 2u);
}

} // namespace
} // namespace Corvane::Testing
