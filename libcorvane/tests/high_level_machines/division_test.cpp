/*
 * Checks how a behaviour of a high-level machine is divided into one behaviour for each component,
 * and how a divided node is put together again. A behaviour is a path of nodes with the events
 * between them; dividing it looks for a rule that explains each step and gives null when there is
 * none. The children come in component order and keep the length of the whole path, with a null
 * node and event 0 where a component takes no part. A restart cuts a component's path into
 * sections. The first tests use small networks with results worked out by hand, the later ones
 * random networks and walks. Machines are compiled before they are divided.
 */
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "division_fixtures.h"
#include "random_networks.h"
#include "lts/high_level_machine_accessor.h"

namespace Corvane {
namespace {

using namespace Corvane::Testing;
using ::testing::ElementsAre;

// The expected texts show this event as 5, and a, b and c as 2, 3 and 4.
constexpr unsigned int r = 5;

// Hands the machine back after compiling it, so that a network can be built, compiled and returned
// in one expression.
HighLevelMachinePtr compiled(HighLevelMachinePtr machine)
{
    machine->compile(nullptr, nullptr);
    return machine;
}

// P and Q synchronise on a; b is P's alone, c Q's alone.
HighLevelMachinePtr parallel_pair()
{
    // After a and b the pair is in (2, 1): P has come to its end, while Q can still do c.
    auto p = finalised({{0, a, 1}, {1, b, 2}});
    auto q = finalised({{0, a, 1}, {1, c, 0}});
    return compiled(high_level(
        {p, q}, {uncompiled_format({0, 1}, {uncompiled_rule(a, 0, {{0, a}, {1, a}}), uncompiled_rule(b, 0, {{0, b}}),
                                            uncompiled_rule(c, 0, {{1, c}})})}));
}

// P and Q synchronise on a; on r both move and Q restarts.
HighLevelMachinePtr restarting_pair()
{
    // Q's own r leads to state 2, but the rule restarts Q, so after r it is in state 0 and can do
    // c there. State 2 must therefore not appear in a divided path.
    auto p = finalised({{0, a, 1}, {1, r, 1}, {1, b, 1}});
    auto q = finalised({{0, a, 1}, {1, r, 2}, {0, c, 0}});
    return compiled(high_level(
        {p, q}, {uncompiled_format({0, 1}, {uncompiled_rule(a, 0, {{0, a}, {1, a}}),
                                            uncompiled_rule(r, 0, {{0, r}, {1, r}}, {1}),
                                            uncompiled_rule(b, 0, {{0, b}}), uncompiled_rule(c, 0, {{1, c}})})}));
}

// The last argument is the event performed from the path's final node, with 0 for none. A null
// result means that the behaviour could not be divided.
std::unique_ptr<Behaviours> divide_trace(HighLevelMachinePtr const& machine, NodePath const& path,
                                         std::vector<unsigned int> const& trace, unsigned int event = 0)
{
    return TraceBehaviour(machine, path, trace, event).divide(nullptr, nullptr);
}

TEST(HighLevelDivision, SynchronisedEventsGoToEveryParticipant)
{
    auto machine = parallel_pair();
    auto children = divide_trace(machine, walk_events(*machine, {a, b}), {a, b}, c);
    ASSERT_NE(children, nullptr);
    ASSERT_EQ(children->size(), 2u);
    auto const& p = as_trace(*(*children)[0]);
    auto const& q = as_trace(*(*children)[1]);
    EXPECT_EQ(p.machine(), machine->component_machines()[0]);
    EXPECT_EQ(states_text(p.node_path()), "0 1 2");
    EXPECT_EQ(events_text(p.trace()), "2 3");
    // Only P moves on b: Q gets no event and no node for that step.
    EXPECT_EQ(states_text(q.node_path()), "0 1 -");
    EXPECT_EQ(events_text(q.trace()), "2 0");
    // The final event c is Q's alone.
    EXPECT_EQ(p.event(), 0u);
    EXPECT_EQ(q.event(), c);
}

TEST(HighLevelDivision, RestartCutsTheComponentsPathIntoSections)
{
    auto machine = restarting_pair();
    auto children = divide_trace(machine, walk_events(*machine, {a, r, c}), {a, r, c});
    ASSERT_NE(children, nullptr);
    auto const& p = *(*children)[0];
    ASSERT_EQ(p.type(), Behaviour::Type::trace);
    // P moves on a and r, staying in state 1 on r. It takes no part in c, so its last node is
    // null.
    EXPECT_EQ(states_text(p.node_path()), "0 1 1 -");
    ASSERT_EQ((*children)[1]->type(), Behaviour::Type::segmented);
    auto const& q = static_cast<SegmentedBehaviour const&>(*(*children)[1]);
    ASSERT_EQ(q.prior_sections().size(), 1u);
    TraceBehaviour const& before = *q.prior_sections()[0];
    EXPECT_EQ(states_text(before.node_path()), "0 1");
    EXPECT_EQ(events_text(before.trace()), "2");
    // The r that ends the section is its final event and not part of its trace: the node that
    // follows is Q's root and not the state that r leads to in Q.
    EXPECT_EQ(before.event(), r);
    // The second section begins at Q's root and is numbered from 0 again, so the walk's third
    // event, c, is the first of this section.
    EXPECT_EQ(states_text(q.last_behaviour().node_path()), "0 0");
    EXPECT_EQ(events_text(q.last_behaviour().trace()), "4");
    // The sections together cover the whole behaviour.
    EXPECT_EQ(states_text(q.node_path()), "0 1 0 0");
    EXPECT_EQ(events_text(q.trace()), "2 5 4");
}

TEST(HighLevelDivision, ComponentSwitchedOnStartsAtItsRoot)
{
    // Q is switched on by a without restarting, and runs from its root.
    auto p = finalised({{0, a, 1}});
    auto q = finalised({{0, c, 1}});
    auto machine = compiled(high_level({p, q}, {uncompiled_format({0}, {uncompiled_rule(a, 1, {{0, a}})}),
                                                uncompiled_format({0, 1}, {uncompiled_rule(c, 1, {{1, c}})})}));
    auto children = divide_trace(machine, walk_events(*machine, {a, c}), {a, c});
    ASSERT_NE(children, nullptr);
    EXPECT_EQ(states_text((*children)[0]->node_path()), "0 1 -");
    // Q has no node while it is switched off. After a it appears at its root with no event of its
    // own, and c then moves it to state 1.
    EXPECT_EQ(states_text((*children)[1]->node_path()), "- 0 1");
    EXPECT_EQ(events_text((*children)[1]->trace()), "0 4");
}

TEST(HighLevelDivision, BlankStepsAndUnknownNodes)
{
    auto machine = parallel_pair();
    NodePath walked = walk_events(*machine, {a, b});
    NodePath path;
    // A path owns its nodes, so the known ones are cloned from the walk and put between the null
    // entries.
    path.push_back(walked[0]->clone());
    path.push_back(nullptr);
    path.push_back(walked[1]->clone());
    path.push_back(nullptr);
    path.push_back(walked[2]->clone());
    // A blank step, then a; a step on b whose node is unknown, then a node reached without a rule.
    auto children = divide_trace(machine, path, {0, a, b, 0});
    ASSERT_NE(children, nullptr);
    EXPECT_EQ(states_text((*children)[0]->node_path()), "0 - 1 - 2");
    EXPECT_EQ(events_text((*children)[0]->trace()), "0 2 3 0");
    // Q's part is shown at the last node, still in state 1, though b did not involve it. In the
    // plain walk over a and b, Q has a null entry at this same node.
    EXPECT_EQ(states_text((*children)[1]->node_path()), "0 - 1 - 1");
    EXPECT_EQ(events_text((*children)[1]->trace()), "0 2 0 0");
}

TEST(HighLevelDivision, StepsNoRuleExplainsAreNotDivided)
{
    auto machine = parallel_pair();
    NodePath path = walk_events(*machine, {a, b});
    // b does not lead from the root, and a does not lead to (2, 1).
    EXPECT_EQ(divide_trace(machine, path, {b, b}), nullptr);
    // This path jumps from the root straight to (2, 1), while a leads only to (1, 1).
    NodePath skipping;
    skipping.push_back(path[0]->clone());
    skipping.push_back(path[2]->clone());
    EXPECT_EQ(divide_trace(machine, skipping, {a}), nullptr);
    // A final event the last node cannot perform, and a trace shorter than the path.
    EXPECT_EQ(divide_trace(machine, path, {a, b}, a), nullptr);
    // Three nodes have two steps between them, so a single event leaves one step without any.
    EXPECT_EQ(divide_trace(machine, path, {a}), nullptr);
}

TEST(HighLevelDivision, DivisionTypeAndAlignment)
{
    auto machine = parallel_pair();
    // A path without nodes has no division: its type is 0 and its result null. The path below
    // holds just the root, which is enough.
    TraceBehaviour empty(machine, {}, {}, 0);
    EXPECT_EQ(machine->division_type(empty), 0u);
    EXPECT_EQ(empty.divide(nullptr, nullptr), nullptr);
    TraceBehaviour some(machine, walk_events(*machine, {}), {}, a);
    EXPECT_EQ(machine->division_type(some), 2u);
    EXPECT_EQ(machine->division_alignment(some), 0u);
}

// Q offers a or c but never both; P only a.
HighLevelMachinePtr acceptance_pair()
{
    // The rule on a needs both components, so the pair offers a when Q settles for {a} and only c
    // when Q settles for {c}. P offers {a} either way.
    auto p = finalised({{0, a, 0}});
    boost::intrusive_ptr<EnumeratedMachineWithAcceptances> q(new EnumeratedMachineWithAcceptances(
        {MutableEnumeratedMachine::LiteralItem(std::vector<EnumeratedMachine::Transition>{{0, a, 0}, {0, c, 0}}),
         MutableEnumeratedMachine::AcceptanceSets{0, {{a}, {c}}}}));
    q->finalise();
    return compiled(high_level({p, q}, {uncompiled_format({0, 1}, {uncompiled_rule(a, 0, {{0, a}, {1, a}}),
                                                                   uncompiled_rule(c, 0, {{1, c}})})}));
}

TEST(HighLevelDivision, MinimalAcceptanceFindsTheMatchingCombination)
{
    auto machine = acceptance_pair();
    NodePath path = walk_events(*machine, {a});
    struct Case {
        BitSet acceptance;
        std::vector<BitSet> expected;
    };
    // Each case gives the pair's acceptance, then what P and Q must offer to produce it. For {c} P
    // still offers a, but finds no partner for it.
    std::vector<Case> const cases{{{a}, {{a}, {a}}}, {{c}, {{a}, {c}}}};
    for (Case const& test : cases) {
        auto children = MinAcceptanceBehaviour(machine, path, {a}, test.acceptance).divide(nullptr, nullptr);
        ASSERT_NE(children, nullptr) << test.acceptance;
        for (std::size_t i = 0; i < 2; ++i) {
            auto const& child = dynamic_cast<MinAcceptanceBehaviour const&>(*(*children)[i]);
            EXPECT_EQ(child.min_acceptance(), test.expected[i]) << test.acceptance << " component " << i;
            // The event a is a loop in both components, so each stays in state 0.
            EXPECT_EQ(states_text(child.node_path()), "0 0");
        }
    }
    // No combination gives {a, c}, and an empty path has no node to look at.
    EXPECT_EQ(MinAcceptanceBehaviour(machine, path, {a}, BitSet{a, c}).divide(nullptr, nullptr), nullptr);
    // The path has one entry, but it is null. There is no node whose components could be asked for
    // their acceptances, so the division has to give up.
    NodePath unknown;
    unknown.push_back(nullptr);
    EXPECT_EQ(machine->divide_behaviour(MinAcceptanceBehaviour(machine, unknown, {}, BitSet{a}), nullptr, nullptr),
              nullptr);
}

// A component whose internal move no enabled rule allows only waits: it takes
// no part in the acceptance and follows its trace without refusing.
TEST(HighLevelDivision, AHeldComponentFollowsItsTraceAndTheOtherRefuses)
{
    // State 1 of U has an empty list of acceptances, which says that it is not stable because of
    // its internal move. The gate's state 1 instead has one acceptance that is itself empty: it is
    // stable and refuses everything.
    boost::intrusive_ptr<EnumeratedMachineWithAcceptances> u(new EnumeratedMachineWithAcceptances(
        {MutableEnumeratedMachine::LiteralItem(std::vector<EnumeratedMachine::Transition>{{0, a, 1}, {1, TAU, 1}}),
         MutableEnumeratedMachine::AcceptanceSets{0, {{a}}}, MutableEnumeratedMachine::AcceptanceSets{1, {}}}));
    u->finalise();
    // The gate lets U move internally only before a.
    boost::intrusive_ptr<EnumeratedMachineWithAcceptances> gate(new EnumeratedMachineWithAcceptances(
        {MutableEnumeratedMachine::LiteralItem(std::vector<EnumeratedMachine::Transition>{{0, a, 1}, {0, r, 0}}),
         MutableEnumeratedMachine::AcceptanceSets{0, {{a, r}}}, MutableEnumeratedMachine::AcceptanceSets{1, {{}}}}));
    gate->finalise();
    // U's internal move needs the gate to do r, which it can do only in state 0. Once a has taken
    // the gate to state 1 no rule is enabled, so the whole machine is stable although U is not.
    auto machine = compiled(high_level(
        {u, gate}, {uncompiled_format({0, 1}, {uncompiled_rule(TAU, 0, {{0, TAU}, {1, r}}),
                                               uncompiled_rule(a, 0, {{0, a}, {1, a}})})}));
    NodePath path = walk_events(*machine, {a});
    auto children = MinAcceptanceBehaviour(machine, path, {a}, BitSet()).divide(nullptr, nullptr);
    ASSERT_NE(children, nullptr);
    auto const& held = as_trace(*(*children)[0]);
    // U gets a plain trace without a final event, so nothing is claimed about what it accepts. The
    // empty acceptance of the whole comes from the gate.
    EXPECT_EQ(held.event(), INVALID_EVENT);
    EXPECT_EQ(held.trace(), (std::vector<unsigned int>{a}));
    EXPECT_EQ(dynamic_cast<MinAcceptanceBehaviour const&>(*(*children)[1]).min_acceptance(), BitSet());
}

TEST(HighLevelDivision, DivergenceGoesToTheFirstDivergentComponent)
{
    auto p = finalised({{0, a, 1}});
    boost::intrusive_ptr<EnumeratedMachineWithDivergences> q(new EnumeratedMachineWithDivergences());
    q->take_new_node();
    q->take_new_node();
    q->add_transition(0, a, 1);
    q->add_transition(1, TAU, 1);
    // The mark goes with the internal loop on state 1, which the rule on TAU lets Q perform alone.
    // As that state is never stable, it gets no acceptances below.
    q->mark_as_divergent(1);
    q->add_min_acceptances(0, {shared_set({a})});
    q->add_min_acceptances(1, {});
    q->finalise();
    auto machine = compiled(high_level({p, q}, {uncompiled_format({0, 1}, {uncompiled_rule(a, 0, {{0, a}, {1, a}}),
                                                                           uncompiled_rule(TAU, 0, {{1, TAU}})})}));
    auto children = DivergenceBehaviour(machine, walk_events(*machine, {a}), {a}).divide(nullptr, nullptr);
    ASSERT_NE(children, nullptr);
    // P has reached a state with no moves and is not divergent, so it only follows the trace, with
    // no final event.
    EXPECT_EQ((*children)[0]->type(), Behaviour::Type::trace);
    EXPECT_EQ(as_trace(*(*children)[0]).event(), 0u);
    EXPECT_EQ((*children)[1]->type(), Behaviour::Type::divergence);
    // Before a, no component's node is divergent: trace behaviours only.
    children = DivergenceBehaviour(machine, walk_events(*machine, {}), {}).divide(nullptr, nullptr);
    ASSERT_NE(children, nullptr);
    for (auto const& child : *children)
        EXPECT_EQ(child->type(), Behaviour::Type::trace);
}

TEST(HighLevelDivision, LoopsAreCountedInTheLastSection)
{
    // Q restarts on r and loops on c afterwards; P takes part only in a and r.
    auto machine = restarting_pair();
    // The walk goes through (0, 0), (1, 1), (1, 0) and (1, 0), with P first. Nodes 2 and 3 are
    // equal, which makes the step on c a loop.
    NodePath path = walk_events(*machine, {a, r, c});
    // The loop on c starts at node 2, where Q's last section begins.
    auto children = LoopBehaviour(machine, path, {a, r, c}, 2).divide(nullptr, nullptr);
    ASSERT_NE(children, nullptr);
    // P does nothing on c, so it has no step within the loop and is left with its trace.
    EXPECT_EQ((*children)[0]->type(), Behaviour::Type::trace);
    ASSERT_EQ((*children)[1]->type(), Behaviour::Type::segmented);
    auto const& q = static_cast<SegmentedBehaviour const&>(*(*children)[1]);
    ASSERT_EQ(q.last_behaviour().type(), Behaviour::Type::loop);
    // The loop starts at node 2 of the whole path. Q's last section also begins there, so the
    // index within the section is 2 - 2 = 0.
    EXPECT_EQ(static_cast<LoopBehaviour const&>(q.last_behaviour()).loop_start_index(), 0u);
    // A loop from before Q's restart cannot be told as a loop of Q.
    EXPECT_EQ(LoopBehaviour(machine, path, {a, r, c}, 1).divide(nullptr, nullptr), nullptr);
}

TEST(HighLevelDivision, LoopBeforeTheFirstComponentsRestartIsNotDivided)
{
    // Q first: a loop that starts before its restart divides into nothing.
    auto p = finalised({{0, a, 1}, {1, r, 1}});
    auto q = finalised({{0, a, 1}, {1, r, 2}});
    // Q is component 0 here and r restarts it, so the loop already fails to divide at the first
    // child.
    auto machine =
        compiled(high_level({q, p}, {uncompiled_format({0, 1}, {uncompiled_rule(a, 0, {{0, a}, {1, a}}),
                                                                uncompiled_rule(r, 0, {{0, r}, {1, r}}, {0})})}));
    NodePath path = walk_events(*machine, {a, r});
    EXPECT_EQ(LoopBehaviour(machine, path, {a, r}, 0).divide(nullptr, nullptr), nullptr);
    // Node 2 is the last one, so this loop lies wholly after the restart and has no steps. P has
    // no event in it and again gets a plain trace.
    auto children = LoopBehaviour(machine, path, {a, r}, 2).divide(nullptr, nullptr);
    ASSERT_NE(children, nullptr);
    EXPECT_EQ((*children)[1]->type(), Behaviour::Type::trace);
}

TEST(HighLevelDivision, NestedComponentsDivideAgain)
{
    auto p = finalised({{0, a, 1}});
    auto q = finalised({{0, a, 1}, {1, b, 0}});
    auto inner = high_level({p, q}, {uncompiled_format({0, 1}, {uncompiled_rule(a, 0, {{0, a}, {1, a}}),
                                                                uncompiled_rule(b, 0, {{1, b}})})});
    auto s = finalised({{0, c, 0}});
    auto machine = compiled(high_level(
        {s, inner}, {uncompiled_format({0, 1}, {uncompiled_rule(a, 0, {{1, a}}), uncompiled_rule(b, 0, {{1, b}}),
                                                uncompiled_rule(c, 0, {{0, c}})})}));
    // S takes part only in c, the second step, so its path has null entries at the steps on a and
    // b.
    auto children = divide_trace(machine, walk_events(*machine, {a, c, b}), {a, c, b});
    ASSERT_NE(children, nullptr);
    EXPECT_EQ(states_text((*children)[0]->node_path()), "0 - 0 -");
    Behaviour const& middle = *(*children)[1];
    // Division goes by the given components and not by the flattened leaves: the second child
    // belongs to the inner machine as a whole.
    EXPECT_EQ(middle.machine(), boost::intrusive_ptr<Machine>(inner));
    EXPECT_EQ(events_text(middle.trace()), "2 0 3");
    // The middle behaviour has a blank step where S did c. Dividing it again shows that the result
    // of one division can be the input of the next, and the blank step is passed on to both
    // grandchildren.
    auto grandchildren = middle.divide(nullptr, nullptr);
    ASSERT_NE(grandchildren, nullptr);
    EXPECT_EQ(states_text((*grandchildren)[0]->node_path()), "0 1 - -");
    EXPECT_EQ(states_text((*grandchildren)[1]->node_path()), "0 1 - 0");
    EXPECT_EQ(events_text((*grandchildren)[1]->trace()), "2 0 3");
}

TEST(HighLevelDivision, UndividingFindsTheFormatOrNothing)
{
    auto machine = parallel_pair();
    auto root = machine->root_node();
    auto parts = machine->divide_node(*root);
    ASSERT_NE(parts, nullptr);
    // The first argument is the number of an uncompiled format, which together with the component
    // nodes determines the compiled node.
    auto again = machine->undivide_node(0, *parts);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(*again == *root);
    // A list that does not fit the format, or a format that does not exist.
    parts->pop_back();
    // One part is left for a format with two components, so the lengths do not match.
    EXPECT_EQ(machine->undivide_node(0, *parts), nullptr);
    EXPECT_EQ(machine->undivide_node(7, *machine->divide_node(*root)), nullptr);
    // A format that switches a component off has no compiled format with that key.
    auto p = finalised({{0, a, 0}});
    auto q = finalised({{0, a, 0}});
    auto switching =
        compiled(high_level({p, q}, {uncompiled_format({0, 1}, {uncompiled_rule(a, 1, {{0, a}, {1, a}}, {1})}),
                                     uncompiled_format({0}, {uncompiled_rule(a, 1, {{0, a}})})}));
    NodePath one;
    // One node for the single component of format 1: the number of parts fits, so the null result
    // comes from the search for the format.
    one.push_back(std::make_unique<IntNode>(0));
    EXPECT_EQ(switching->undivide_node(1, one), nullptr);
}

// A random walk with blank steps and steps whose node is unknown.
struct Walk {
    // The node at path[k + 1] is the one reached by trace[k], so the path is one longer than the
    // trace. A null entry means that the node is not known.
    NodePath path;
    std::vector<unsigned int> trace;
};

// Takes up to the given number of steps from the root, each either blank or a random successor of
// the last known node. A node without successors ends the walk early, so it can be shorter than
// asked for.
Walk random_walk(Machine const& machine, std::mt19937& random, unsigned int steps)
{
    Walk walk;
    walk.path.push_back(machine.root_node());
    auto accessor = machine.new_accessor(Machine::transitions_property);
    // This points to a node that the path owns through a unique_ptr. It stays valid as the path
    // grows, because only the owning pointers are moved and not the nodes.
    Node const* anchor = walk.path.back().get();
    for (unsigned int step = 0; step < steps; ++step) {
        unsigned int kind = std::uniform_int_distribution<unsigned int>(0, 9)(random);
        // One step in ten on average is blank. The anchor is left where it is, so the walk goes on
        // from the same node afterwards.
        if (kind == 0) {
            walk.path.push_back(nullptr);
            walk.trace.push_back(INVALID_EVENT);
            continue;
        }
        accessor->setup_for_node(*anchor);
        std::vector<std::pair<unsigned int, std::unique_ptr<Node>>> afters;
        // The successors are cloned because each has to outlast the accessor's move to the next.
        for (; accessor->has_current_after(); accessor->advance_after())
            afters.emplace_back(accessor->current_after_event(), accessor->current_after().clone());
        if (afters.empty())
            break;
        auto& [event, node] = afters[std::uniform_int_distribution<std::size_t>(0, afters.size() - 1)(random)];
        walk.trace.push_back(event);
        walk.path.push_back(std::move(node));
        // The node has been moved into the path and the local pointer is now empty, so the anchor
        // is read back from there.
        anchor = walk.path.back().get();
    }
    return walk;
}

// Every component's part of a divided walk: each node it shows is its part of
// the walk's node there, and where it performs an event it moves from the node
// it had to the node it has, or restarts.
void check_division(HighLevelMachine const& machine, Walk const& walk, Behaviours const& children,
                    std::string const& label)
{
    // A failed ASSERT leaves only this function, so the caller goes on with its next walk.
    auto given = machine.component_machines();
    ASSERT_EQ(children.size(), given.size()) << label;
    // Within this loop c is a component number and hides the event of that name.
    for (std::size_t c = 0; c < given.size(); ++c) {
        Behaviour const& child = *children[c];
        ASSERT_EQ(child.machine(), given[c]) << label;
        // This holds for a segmented child too, whose sections together cover the whole path. Step
        // k of the child can therefore be compared with step k of the walk.
        ASSERT_EQ(child.node_path().size(), walk.path.size()) << label;
        ASSERT_EQ(child.trace().size(), walk.trace.size()) << label;
        // Holds the component's latest node as far as the child tells it, or null when it cannot
        // be told.
        Node const* known = child.node_path()[0].get();
        for (std::size_t k = 0; k < walk.path.size(); ++k) {
            Node const* shown = child.node_path()[k].get();
            if (shown != nullptr) {
                ASSERT_NE(walk.path[k], nullptr) << label;
                auto whole = machine.divide_node(*walk.path[k]);
                ASSERT_NE((*whole)[c], nullptr) << label << " component " << c << " step " << k;
                EXPECT_TRUE(*(*whole)[c] == *shown) << label << " component " << c << " step " << k;
            }
            if (k == 0)
                continue;
            unsigned int event = child.trace()[k - 1];
            // The move can be checked only when there is an event and both its ends are known.
            if (event != INVALID_EVENT && known != nullptr && shown != nullptr) {
                auto afters = given[c]->afters(*known, event);
                // An event may have several successors, and one match is enough. After a restart
                // the component is at its root instead, whatever its own transitions say.
                bool moved = std::ranges::any_of(afters, [&](auto const& after) { return *after == *shown; });
                bool restarted = *shown == *given[c]->root_node();
                EXPECT_TRUE(moved || restarted) << label << " component " << c << " step " << k;
            }
            if (walk.path[k] == nullptr) {
                EXPECT_EQ(shown, nullptr) << label;
            }
            // A null entry at a known node with no event means that the component stood still, so
            // its old node still counts: for the path 0 1 - with the trace 2 0 it remains 1. After
            // an unknown node, or an event whose result is not shown, it becomes null and the next
            // check is left out.
            if (shown != nullptr || walk.path[k] == nullptr || event != INVALID_EVENT)
                known = shown;
        }
    }
}

TEST(HighLevelDivision, RandomWalksDivideIntoTheComponentsMoves)
{
    // The fixed seed makes a run repeatable. The engine is shared by all seeds and rounds, so one
    // walk depends on those before it and cannot be had by starting at a later seed.
    std::mt19937 random(7);
    for (unsigned int seed = 0; seed < 150; ++seed) {
        NetworkGenerator generator(seed);
        auto spec = generator.network();
        auto machine = build_machine(*spec, false);
        // The machine is kept through its general pointer for the behaviours, while compiling and
        // dividing nodes need this view of the same object.
        HighLevelMachine& high_level_machine = *machine->view_as_high_level_machine();
        high_level_machine.compile(nullptr, nullptr);
        for (unsigned int round = 0; round < 4; ++round) {
            Walk walk = random_walk(*machine, random, 8);
            std::string label = "seed " + std::to_string(seed) + " round " + std::to_string(round);
            auto children = TraceBehaviour(machine, walk.path, walk.trace, 0).divide(nullptr, nullptr);
            // The walk was made from the machine's own transitions, so there are rules that
            // explain it and a null result is an error.
            ASSERT_NE(children, nullptr) << label;
            check_division(high_level_machine, walk, *children, label);
        }
    }
}

// Every minimal acceptance the machine offers at the end of a walk divides into
// acceptances that the components offer there.
TEST(HighLevelDivision, RandomAcceptancesDivideIntoComponentAcceptances)
{
    std::mt19937 random(11);
    // Counts the acceptances that were divided. The last nodes might have none to offer, and the
    // loops below would then pass without testing anything.
    unsigned int divided = 0;
    for (unsigned int seed = 0; seed < 100; ++seed) {
        NetworkGenerator generator(seed);
        auto spec = generator.network();
        auto machine = build_machine(*spec, true);
        HighLevelMachine& high_level_machine = *machine->view_as_high_level_machine();
        high_level_machine.compile(nullptr, nullptr);
        auto given = high_level_machine.component_machines();
        for (unsigned int round = 0; round < 3; ++round) {
            Walk walk = random_walk(*machine, random, 6);
            Node const* last = nullptr;
            // Blank steps may end the walk, so the last known node is searched for. The root is in
            // the path, so there is one.
            for (auto const& node : walk.path)
                if (node != nullptr)
                    last = node.get();
            for (auto const& acceptance : machine->minimal_acceptances(*last)) {
                std::string label = "seed " + std::to_string(seed) + " round " + std::to_string(round);
                auto children =
                    MinAcceptanceBehaviour(machine, walk.path, walk.trace, *acceptance).divide(nullptr, nullptr);
                ASSERT_NE(children, nullptr) << label;
                ++divided;
                for (std::size_t c = 0; c < given.size(); ++c) {
                    Behaviour const* child = (*children)[c].get();
                    // In a component that was restarted, the acceptance belongs to the last
                    // section, since that one leads to the component's present node.
                    if (child->type() == Behaviour::Type::segmented)
                        child = &static_cast<SegmentedBehaviour const*>(child)->last_behaviour();
                    // A component may come out with a plain trace, as a held one does. It then
                    // claims no acceptance that could be checked.
                    if (child->type() != Behaviour::Type::min_acceptance)
                        continue;
                    Node const* own = nullptr;
                    // The child's path can end in null entries when the component took no part in
                    // the last steps, so its last known node is the one to ask.
                    for (auto const& node : child->node_path())
                        if (node != nullptr)
                            own = node.get();
                    ASSERT_NE(own, nullptr) << label;
                    auto offered = given[c]->minimal_acceptances(*own);
                    BitSet const& chosen = static_cast<MinAcceptanceBehaviour const&>(*child).min_acceptance();
                    // The sets are compared by value, as the offered ones are reached through
                    // pointers.
                    EXPECT_TRUE(std::ranges::any_of(offered, [&](auto const& set) { return *set == chosen; }))
                        << label << " component " << c;
                }
            }
        }
    }
    EXPECT_GT(divided, 100u);
}

// Gives a key under which visited nodes are remembered. Format 0 with states 1 and 12 becomes
// "0:1,12,"; the separators keep it apart from states 11 and 2.
std::string node_text(Node const& node)
{
    auto const& high_level_node = static_cast<HighLevelNode const&>(node);
    std::string text = std::to_string(high_level_node.format()) + ":";
    for (unsigned int i = 0; i < high_level_node.format_on_component_count(); ++i)
        text += std::to_string(high_level_node.state(i)) + ",";
    return text;
}

TEST(HighLevelDivision, UndividingADividedNodeGivesItBack)
{
    for (unsigned int seed = 0; seed < 100; ++seed) {
        NetworkGenerator generator(seed);
        auto spec = generator.network();
        auto machine = build_machine(*spec, false);
        HighLevelMachine& high_level_machine = *machine->view_as_high_level_machine();
        high_level_machine.compile(nullptr, nullptr);
        std::vector<std::unique_ptr<Node>> nodes;
        nodes.push_back(machine->root_node());
        std::set<std::string> seen{node_text(*nodes[0])};
        unsigned int checked = 0;
        // The vector serves as the queue of a breadth-first search: its size is read again in each
        // round, as new nodes are added at the end. At most 200 nodes are expanded, to keep large
        // networks short.
        for (std::size_t i = 0; i < nodes.size() && i < 200; ++i) {
            // The reference is to the node itself and not to its slot, so it stays valid when
            // adding successors makes the vector reallocate.
            auto const& node = static_cast<HighLevelNode const&>(*nodes[i]);
            // A node holds the number of its compiled format, but undivide_node wants the
            // uncompiled one, so it is translated here.
            unsigned int u = high_level_machine.compiled_formats()[node.format()].uncompiled_format;
            // Only nodes with every component switched on are checked. The others are still
            // expanded below, because their successors may lead back to such formats.
            if (high_level_machine.uncompiled_formats()[u].components.size() ==
                high_level_machine.component_machines().size()) {
                auto parts = high_level_machine.divide_node(node);
                auto again = high_level_machine.undivide_node(u, *parts);
                ASSERT_NE(again, nullptr) << "seed " << seed;
                EXPECT_TRUE(*again == node) << "seed " << seed;
                ++checked;
            }
            for (auto& after : machine->afters(node, INVALID_EVENT)) {
                // The insertion succeeds only for a text not seen before, so a node enters the
                // queue once even in a network with cycles.
                if (seen.insert(node_text(*after)).second)
                    nodes.push_back(std::move(after));
            }
        }
        // Guards against a seed where no node met the condition above and the comparison never
        // ran.
        EXPECT_GT(checked, 0u) << "seed " << seed;
    }
}

} // namespace
} // namespace Corvane
