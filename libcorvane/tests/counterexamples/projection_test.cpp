/*
 * Checks that a behaviour of one machine can be found again in another, or taken from a compressed
 * machine back to its source. A projection turns the behaviour into a check, runs it on the target
 * and reads the answer out of the failure, so a failing check means that something was found.
 * Small fixed machines pin down exact answers, while random ones are replayed or compared with an
 * independent search. Loops get the most cases, because an answer must repeat the same visible
 * events in the same phase and may come through a lazy wrapper.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../assertions/counting_machine.h"
#include "../machines/machine_fixtures.h"
#include "../support/behaviour_replay.h"
#include "../support/behaviour_text.h"
#include "../support/random_cases.h"
#include "counterexample_fixtures.h"
#include "scripted_division_machine.h"
#include "lts/events.h"
#include "lts/operators/normalise.h"
#include "lts/semantic_model.h"
#include "refinement/counterexamples/behaviour.h"
#include "refinement/refinement_assertion.h"
#include "runtime/cancellation.h"

namespace Corvane::Testing {
namespace {

// Taus alone name nothing that a check could refuse, so a trace needs a visible event, and an
// empty node path rules it out even with a final event. The acceptance passes with an empty trace
// because the acceptance itself is searched for.
TEST(Projection, WhichBehavioursCanBeSearchedFor)
{
    MachinePtr machine = finalised({{0, a, 1}, {1, b, 1}});
    std::vector<std::unique_ptr<TraceBehaviour>> sections;
    sections.push_back(std::make_unique<TraceBehaviour>(machine, nodes({0}), std::vector<unsigned int>{}, a));
    std::unique_ptr<Behaviour> last =
        std::make_unique<TraceBehaviour>(machine, nodes({1}), std::vector<unsigned int>{}, INVALID_EVENT);
    struct Case {
        char const* name;
        std::unique_ptr<Behaviour> behaviour;
        bool can;
    };
    Case const cases[] = {
        {"taus only, no event",
         std::make_unique<TraceBehaviour>(machine, nodes({0, 0, 0}), std::vector{TAU, TAU}, INVALID_EVENT), false},
        {"a visible event, no final one",
         std::make_unique<TraceBehaviour>(machine, nodes({0, 1, 1}), std::vector{a, TAU}, INVALID_EVENT), true},
        {"an empty node path", std::make_unique<TraceBehaviour>(machine, nodes({}), std::vector<unsigned int>{}, a),
         false},
        {"a segmented behaviour", std::make_unique<SegmentedBehaviour>(last, sections), false},
        {"an acceptance",
         std::make_unique<MinAcceptanceBehaviour>(machine, nodes({0}), std::vector<unsigned int>{}, BitSet()), true},
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(test.behaviour->can_create_behaviour_assertion(), test.can);
    }
    // The check of a, tau: the SPEC side refuses only a at its root.
    auto assertion = cases[1].behaviour->behaviour_assertion(machine, IntNode(0));
    // With no final event, the last visible event of a, tau takes that role. The trace before it
    // is then empty, so the refusal falls on the root, whose initials must be the alphabet without
    // a and nothing less.
    auto* refinement = dynamic_cast<RefinementAssertion*>(assertion.get());
    ASSERT_NE(refinement, nullptr);
    BitSet everything_but_a = machine->alphabet(false);
    everything_but_a.remove(a);
    EXPECT_EQ(refinement->specification()->initials(*refinement->specification()->root_node()), everything_but_a);
    EXPECT_EQ(cases[0].behaviour->behaviour_assertion(machine, IntNode(0)), nullptr);
}

// One behaviour of each kind is found again in a source machine and replays there.
TEST(Projection, FindsEachKindInTheSourceMachine)
{
    // 0 -tau-> 1 -a-> 2 -b-> 3 -c-> 2; 1 -a-> 4 (deadlocked); 2 -d-> 5 -tau-> 5.
    MachinePtr source = finalised({{0, TAU, 1}, {1, a, 2}, {1, a, 4}, {2, b, 3}, {3, c, 2}, {2, d, 5}, {5, TAU, 5}});
    MachinePtr other = finalised({{0, a, 0}});
    struct Case {
        char const* name;
        std::unique_ptr<Behaviour> behaviour;
        Behaviour::Type found;
        std::vector<unsigned int> visible_trace;
    };
    Case const cases[] = {
        {"a, tau and no event: the answer ends with a",
         std::make_unique<TraceBehaviour>(other, nodes({0, -1, -1}), std::vector{a, TAU}, INVALID_EVENT),
         Behaviour::Type::trace,
         {a}},
        {"a then b",
         std::make_unique<TraceBehaviour>(other, nodes({0, 0}), std::vector{a}, b),
         Behaviour::Type::trace,
         {a}},
        {"a deadlock after a",
         std::make_unique<MinAcceptanceBehaviour>(other, nodes({0, 0}), std::vector{a}, BitSet()),
         Behaviour::Type::min_acceptance,
         {a}},
        {"a divergence after a, d",
         std::make_unique<DivergenceBehaviour>(other, nodes({0, 0, 0}), std::vector{a, d}),
         Behaviour::Type::loop,
         {a, d}},
        {"a loop of b, c after a",
         std::make_unique<LoopBehaviour>(other, nodes({0, 0, 0, 0}), std::vector{a, b, c}, 1),
         Behaviour::Type::loop,
         {a, b, c}},
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        auto found = test.behaviour->project_behaviour_onto_machine(source, IntNode(0), nullptr, nullptr);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->type(), test.found);
        EXPECT_TRUE(replays(*found));
        EXPECT_EQ(found->machine(), source);
        // A loop may come back unrolled by whole rounds, b, c, b, c instead of b, c, so only the a
        // before it and an even number of repeated events are fixed. The divergence also comes
        // back as a loop, but its cycle holds only taus, so its whole visible trace can be
        // compared.
        if (test.found == Behaviour::Type::loop && test.behaviour->type() == Behaviour::Type::loop) {
            auto const& loop = static_cast<LoopBehaviour const&>(*found);
            EXPECT_EQ(visible(loop.non_repeated_trace()), std::vector<unsigned int>{a});
            EXPECT_EQ(visible(loop.repeated_trace()).size() % 2, 0u);
        } else {
            EXPECT_EQ(visible(found->trace()), test.visible_trace);
        }
    }
    auto const& first = *cases[0].behaviour;
    // The root reaches a only through the tau to state 1, so the trace is exactly tau, a. State 1
    // has two afters on a and the search may end in either, hence the two accepted states.
    auto answer = first.project_behaviour_onto_machine(source, IntNode(0), nullptr, nullptr);
    EXPECT_EQ(events_text(answer->trace()), events_text({TAU, a}));
    EXPECT_EQ(state_of(*answer->node_path().back()) == 2 || state_of(*answer->node_path().back()) == 4, true);

    Canceller canceller;
    // A fired canceller gives null, the same result as a search that finds nothing, so the return
    // value alone does not tell them apart.
    canceller.cancel();
    EXPECT_EQ(first.project_behaviour_onto_machine(source, IntNode(0), nullptr, &canceller), nullptr);
    TraceBehaviour const impossible(other, nodes({0, 0}), {a}, a);
    EXPECT_EQ(impossible.project_behaviour_onto_machine(source, IntNode(0), nullptr, nullptr), nullptr);
}

// A compression that keeps no node map divides by search: a trace of the
// normal form divides into a trace of the source with the same visible events.
TEST(Projection, NormalFormsDivideBySearch)
{
    std::mt19937 random(33);
    int divided = 0;
    for (unsigned int round = 0; round < random_cases(60, 15); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        boost::intrusive_ptr<MutableEnumeratedMachine> source(new MutableEnumeratedMachine());
        unsigned int const states = 1 + random() % 8;
        for (unsigned int s = 0; s < states; ++s)
            source->create_node();
        for (unsigned int s = 0; s < states; ++s)
            for (unsigned int k = random() % 3; k > 0; --k)
                source->add_transition(s, TAU + random() % 4, random() % states);
        source->finalise();
        MachinePtr normal = Normalise(TracesModel::instance(), source, IntNode(0)).apply(false, true, nullptr);
        ASSERT_NE(normal, nullptr);
        // A random walk of the normal form, ended by an event it can perform.
        std::vector<std::unique_ptr<Node>> path;
        path.push_back(normal->root_node());
        std::vector<unsigned int> trace;
        unsigned int event = INVALID_EVENT;
        // Each step draws an event and, one time in three, stops with it as the final event;
        // otherwise the event joins the trace and the variable is cleared. A walk that meets a
        // node without events or completes all six steps therefore ends with no final event.
        for (int step = 0; step < 6; ++step) {
            BitSet const initials = normal->initials(*path.back());
            if (initials.empty())
                break;
            std::vector<unsigned int> const choices(initials.begin(), initials.end());
            event = choices[random() % choices.size()];
            if (random() % 3 == 0)
                break;
            trace.push_back(event);
            path.push_back(std::move(normal->afters(*path.back(), event).front()));
            event = INVALID_EVENT;
        }
        TraceBehaviour const behaviour(normal, path, trace, event);
        // A walk that stops at a root without events has an empty trace and no final event, which
        // leaves nothing to search for.
        if (!behaviour.can_create_behaviour_assertion())
            continue;
        auto children = behaviour.divide(nullptr, nullptr);
        ASSERT_NE(children, nullptr);
        ASSERT_EQ(children->size(), 1u);
        Behaviour const& child = *children->front();
        EXPECT_EQ(child.machine(), MachinePtr(source));
        EXPECT_TRUE(replays(child));
        // The source may need taus that the normal form has absorbed, so only visible events are
        // compared. The final event must come through unchanged, also when there is none.
        EXPECT_EQ(visible(child.trace()), visible(trace));
        EXPECT_EQ(static_cast<TraceBehaviour const&>(child).event(), event);
        ++divided;
    }
    EXPECT_GT(divided, random_cases(20, 4));
}

// Whether the product of the source with the lasso of the loop's visible
// events, the repeated ones hidden, can run a cycle of hidden steps: the
// source following the lasso until it repeats the loop's events forever, or
// diverging by itself on the way.
bool product_diverges(MachinePtr const& source, std::vector<unsigned int> const& lasso_events, std::size_t loop_at,
                      std::vector<unsigned int> const& hidden)
{
    using State = std::pair<unsigned int, std::size_t>;
    // The last position is followed by loop_at: with events a, b, c and loop_at 1 the positions
    // run 0, 1, 2, 1, 2 and so on. The list must not be empty, and loop_at must lie inside it.
    auto next_position = [&](std::size_t p) { return p + 1 == lasso_events.size() ? loop_at : p + 1; };
    // Hidden successors and every successor of each reachable product state.
    std::map<State, std::vector<State>> quiet;
    // A state pairs a source state with a lasso position. The set admits each pair once, which
    // ends the search and keeps a pair from being expanded twice.
    std::set<State> reached{{0, 0}};
    std::vector<State> pending{{0, 0}};
    while (!pending.empty()) {
        auto const [m, p] = pending.back();
        pending.pop_back();
        for (unsigned int event : source->initials(IntNode(m)))
            for (auto const& target : source->afters(IntNode(m), event)) {
                bool const moves_lasso = event != TAU;
                if (moves_lasso && event != lasso_events[p])
                    continue;
                State const next{state_of(*target), moves_lasso ? next_position(p) : p};
                // Hiding goes by event, not by position, so an event before the loop is hidden too
                // if the loop uses it. This adds no false cycle: positions before loop_at are not
                // entered again, so a cycle either stays at one position on taus or goes round the
                // loop.
                bool const is_hidden = !moves_lasso || std::find(hidden.begin(), hidden.end(), event) != hidden.end();
                if (is_hidden)
                    quiet[{m, p}].push_back(next);
                if (reached.insert(next).second)
                    pending.push_back(next);
            }
    }
    // A cycle of hidden steps among the reachable states: depth-first colouring.
    std::map<State, int> colour;
    // Colour 0 is unvisited, 1 is on the current path and 2 is finished without a cycle, so
    // meeting a 1 closes a cycle. The recursion may add entries to quiet while an outer call
    // iterates over one of its vectors; std::map keeps existing elements in place, so that
    // reference stays valid.
    std::function<bool(State)> cycle_from = [&](State state) {
        colour[state] = 1;
        for (State const& next : quiet[state]) {
            if (colour[next] == 1 || (colour[next] == 0 && cycle_from(next)))
                return true;
        }
        colour[state] = 2;
        return false;
    };
    // Visible steps can separate groups of hidden ones, so a search along hidden steps from the
    // root alone could miss a cycle further on.
    for (State const& state : reached)
        if (colour[state] == 0 && cycle_from(state))
            return true;
    return false;
}

// The check asserts that its product does not diverge, so it has to fail exactly in those rounds
// where product_diverges finds a cycle of hidden steps.
TEST(Projection, LoopProductDivergesExactlyAsAReferenceLassoSearch)
{
    std::mt19937 random(71);
    MachinePtr other = finalised({{0, a, 0}});
    int diverged = 0;
    for (unsigned int round = 0; round < random_cases(40, 12); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        boost::intrusive_ptr<MutableEnumeratedMachine> source(new MutableEnumeratedMachine());
        unsigned int const states = 1 + random() % 6;
        for (unsigned int s = 0; s < states; ++s)
            source->create_node();
        for (unsigned int s = 0; s < states; ++s)
            for (unsigned int k = 1 + random() % 3; k > 0; --k)
                source->add_transition(s, random() % 5 == 0 ? TAU : a + random() % 3, random() % states);
        source->finalise();
        // A loop with 0 to 2 visible events before it and 1 or 2 in it.
        std::vector<unsigned int> trace;
        std::size_t const before = random() % 3;
        std::size_t const in_loop = 1 + random() % 2;
        for (std::size_t i = 0; i < before + in_loop; ++i)
            trace.push_back(a + random() % 3);
        std::vector<std::unique_ptr<Node>> path;
        for (std::size_t i = 0; i <= trace.size(); ++i)
            path.push_back(std::make_unique<IntNode>(0));
        LoopBehaviour const loop(other, path, trace, static_cast<unsigned int>(before));
        auto assertion = loop.behaviour_assertion(source, IntNode(0));
        ASSERT_NE(assertion, nullptr);
        assertion->execute(nullptr, nullptr);
        ASSERT_TRUE(assertion->executed());
        std::vector<unsigned int> const hidden(trace.begin() + before, trace.end());
        bool const expected = product_diverges(source, trace, before, hidden);
        EXPECT_EQ(!assertion->passed(), expected);
        diverged += expected ? 1 : 0;
    }
    // Both outcomes must turn up often enough, since a check with a constant verdict would agree
    // with a one-sided sample.
    EXPECT_GT(diverged, random_cases(5, 1));
    EXPECT_LT(diverged, random_cases(35, 11));
}

// The no-divergence check also fails where the source diverges after a proper
// prefix of the trace, and finds that shorter divergence first: such an answer
// does not do what the behaviour does, and the search gives nothing.
TEST(Projection, ADivergenceAfterAShorterTraceIsNoAnswer)
{
    MachinePtr const other = finalised({{0, a, 0}});
    // Diverges after a, and before it too (or not).
    MachinePtr const early = finalised({{0, TAU, 0}, {0, a, 1}, {1, TAU, 1}});
    MachinePtr const late = finalised({{0, a, 1}, {1, TAU, 1}});
    struct Case {
        char const* name;
        std::unique_ptr<Behaviour> behaviour;
    } const cases[] = {
        {"a divergence", std::make_unique<DivergenceBehaviour>(other, nodes({0, 0}), std::vector{a})},
        {"a loop of taus", std::make_unique<LoopBehaviour>(other, nodes({0, 0, 0}), std::vector{a, TAU}, 1)},
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        // State 0 of this machine diverges on the empty trace, which lacks the a, so the
        // projection gives null although state 1 diverges as well. In the other machine the only
        // divergence comes after a.
        EXPECT_EQ(test.behaviour->project_behaviour_onto_machine(early, IntNode(0), nullptr, nullptr), nullptr);
        auto const found = test.behaviour->project_behaviour_onto_machine(late, IntNode(0), nullptr, nullptr);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(visible(found->trace()), std::vector<unsigned int>{a});
        EXPECT_TRUE(replays(*found));
    }
}

// A target that is neither enumerated nor high-level is searched through a
// lazily enumerated wrapper; the answer, divided out of the product and then
// out of the wrapper, is a loop of the target itself in the loop's phase.
TEST(Projection, ALoopOverAnOpaqueTargetGoesThroughALazyWrapper)
{
    // 0 -a-> 1 -b-> 2 -c-> 1, and 0 -tau-> 3 -a-> 3.
    MachinePtr const source = finalised({{0, a, 1}, {1, b, 2}, {2, c, 1}, {0, TAU, 3}, {3, a, 3}});
    MachinePtr const target(new CountingMachine(source));
    ASSERT_EQ(target->view_as_enumerated_machine(), nullptr);
    ASSERT_EQ(target->view_as_high_level_machine(), nullptr);
    MachinePtr const other = finalised({{0, a, 0}});
    // The second case enters the target's cycle of states 1 and 2 halfway round. The third needs
    // the tau to state 3, where a repeats. The last fails because after a the target offers b in
    // state 1 or a in state 3, but not c.
    struct Case {
        char const* name;
        std::vector<unsigned int> trace;
        unsigned int loop_start;
        bool found;
    } const cases[] = {
        {"a, then b, c forever", {a, b, c}, 1, true},
        {"a, b, then c, b forever", {a, TAU, b, c, b}, 3, true},
        {"a forever", {a}, 0, true},
        {"a, then c, b forever: not in the target", {a, c, b}, 1, false},
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        auto const loop = behaviour(other, test.trace, static_cast<int>(test.loop_start));
        auto found = loop->project_behaviour_onto_machine(target, *target->root_node(), nullptr, nullptr);
        // The search records the wrapping on the loop object itself, even when it finds nothing,
        // and extraction uses it to know that one more division is due.
        EXPECT_TRUE(static_cast<LoopBehaviour const&>(*loop).lazily_wrapped());
        if (!test.found) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        ASSERT_EQ(found->type(), Behaviour::Type::loop);
        EXPECT_EQ(found->machine(), target);
        EXPECT_TRUE(replays(*found));
        auto const& answer = static_cast<LoopBehaviour const&>(*found);
        // The visible events, cycled, follow the loop's from the start.
        auto const& wanted = static_cast<LoopBehaviour const&>(*loop);
        std::vector<unsigned int> events = visible(answer.non_repeated_trace());
        std::vector<unsigned int> expected = visible(wanted.non_repeated_trace());
        // Answer and request may split the same endless run differently, so both are unrolled and
        // compared as plain sequences. An answer a, then b, c grows to 13 events; a request a, b,
        // then c, b grows to 14 and is cut to 13. This relies on each repeated part holding a
        // visible event.
        while (events.size() < 12)
            for (unsigned int e : visible(answer.repeated_trace()))
                events.push_back(e);
        while (expected.size() < events.size())
            for (unsigned int e : visible(wanted.repeated_trace()))
                expected.push_back(e);
        expected.resize(events.size());
        EXPECT_EQ(events, expected);
    }
    // An explicit target is searched as it is.
    auto const direct = behaviour(other, {a}, 0);
    EXPECT_NE(direct->project_behaviour_onto_machine(source, IntNode(0), nullptr, nullptr), nullptr);
    EXPECT_FALSE(static_cast<LoopBehaviour const&>(*direct).lazily_wrapped());
}

// The answer taken out of a product's counterexample must repeat the loop's
// visible events in the loop's phase. The product divides (scripted) into the
// lasso's behaviour and a candidate; when the target was wrapped lazily, the
// candidate is divided out of the wrapper's behaviour once more.
TEST(Projection, ACandidateLoopOutOfPhaseIsRejected)
{
    Scripted const leaf = leaf_machine();
    // a, then b, c forever.
    auto const wanted = behaviour(leaf, {a, b, c}, 1);
    auto const& loop = static_cast<LoopBehaviour const&>(*wanted);
    struct Case {
        char const* name;
        std::vector<unsigned int> trace;
        // The index counts taus, so 2 in the first case marks b. Unrolling decides the verdicts:
        // a, b, c, b repeated from 2 runs a, b, c, b, c, b as wanted, while repeated from 1 it
        // puts two b's side by side.
        int loop_start;
        bool accepted;
    } const cases[] = {
        {"the same loop, taus between", {TAU, a, b, TAU, c}, 2, true},
        {"one more round before the loop", {a, b, c, b, c}, 3, true},
        {"entered at c: whole rounds of c, b", {a, b, c, b}, 2, true},
        {"starting one event out of phase", {a, b, c, b}, 1, false},
        {"ending one event out of phase", {a, b, c, b, c, b}, 3, false},
        {"a different visible sequence", {a, c, b}, 1, false},
        {"too few events before the loop", {b, c}, 0, false},
        {"a trace, not a loop", {a, b, c}, -1, false},
    };
    for (bool const lazily_wrapped : {false, true}) {
        for (auto const& test : cases) {
            SCOPED_TRACE(std::string(test.name) + (lazily_wrapped ? ", lazily wrapped" : ""));
            std::unique_ptr<Behaviour> candidate = behaviour(leaf, test.trace, test.loop_start);
            // The wrapper is a scripted machine whose one child is the candidate. The candidate is
            // moved into that list before the wrapper's behaviour takes over the variable.
            if (lazily_wrapped)
                candidate = behaviour(Scripted(new ScriptedMachine(1, 0, list(std::move(candidate)))), test.trace,
                                      test.loop_start);
            // The lasso child comes first and would itself pass as the wanted loop, so the
            // rejected cases also show that extraction does not take that child by mistake.
            Scripted const product(
                new ScriptedMachine(3, 0, list(behaviour(leaf, {a, b, c}, 1), std::move(candidate))));
            loop.set_lazily_wrapped(lazily_wrapped);
            // The product's own trace shows a and then taus, because the repeated b and c are
            // hidden in it. The events to compare can therefore come only from the divided
            // children.
            auto const taken = loop.extract_behaviour_from_implementation(*behaviour(product, {a, TAU, TAU}, 1));
            EXPECT_EQ(taken != nullptr, test.accepted);
            if (taken != nullptr) {
                // The result belongs to the leaf with or without a wrapper, and its trace keeps
                // the candidate's taus and extra rounds.
                EXPECT_EQ(taken->machine(), MachinePtr(leaf));
                EXPECT_EQ(taken->trace(), test.trace);
            }
        }
    }
    // A product behaviour that does not divide gives nothing.
    loop.set_lazily_wrapped(false);
    EXPECT_EQ(loop.extract_behaviour_from_implementation(*behaviour(leaf, {a, TAU}, 1)), nullptr);
}

TEST(ProjectionDeathTest, ASegmentedBehaviourHasNoCheck)
{
    // In this style the child process starts the test program afresh and runs this test up to the
    // death statement, instead of continuing from a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MachinePtr machine = finalised({{0, a, 0}});
    std::vector<std::unique_ptr<TraceBehaviour>> sections;
    sections.push_back(std::make_unique<TraceBehaviour>(machine, nodes({0}), std::vector<unsigned int>{}, a));
    std::unique_ptr<Behaviour> last =
        std::make_unique<TraceBehaviour>(machine, nodes({0}), std::vector<unsigned int>{}, INVALID_EVENT);
    SegmentedBehaviour const segmented(last, sections);
    // Matching the message keeps a crash for some other reason from passing as the intended
    // refusal.
    EXPECT_DEATH(segmented.behaviour_assertion(machine, IntNode(0)), "SegmentedBehaviour::behaviour_assertion");
}

} // namespace
} // namespace Corvane::Testing
