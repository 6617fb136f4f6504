/*
 * Checks TraceWatchdog, which turns a specification into a machine that enters an alarm state on
 * an event the specification does not allow, and there offers a signal event. Small examples fix
 * the exact transitions, numbering and progress reports. Random pairs then compare reachability of
 * the signal with a separate traces refinement check. The last tests cover archiving and how a
 * behaviour of the watchdog is divided into one of the normal form, where steps into and after the
 * alarm have no counterpart.
 */
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../support/behaviour_text.h"
#include "../support/binary_archive.h"
#include "compression_reference.h"
#include "lts/operators/trace_watchdog.h"
#include "operator_fixtures.h"
#include "refinement/counterexamples/behaviour.h"
#include "runtime/cancellation.h"

namespace Corvane::Testing {
namespace {

// signal_reachable takes a state that offers this event to be the alarm, so the machines under
// test must not use the event themselves.
constexpr unsigned int trace_signal = 20;

BitSet events(std::initializer_list<unsigned int> list)
{
    BitSet set;
    for (unsigned int e : list)
        set.insert(e);
    return set;
}

using Triples = std::vector<std::tuple<unsigned int, unsigned int, unsigned int>>;

// Lists moves by ascending source state, then in the order the machine gives its events and
// targets. The result is a vector, so comparisons with it also check order and duplicates.
Triples triples_of(Machine& machine)
{
    auto* table = machine.view_as_tabular_enumerated_machine();
    Triples moves;
    for (unsigned int s = 0; s < table->state_count(); ++s)
        for (unsigned int event : table->enumerated_initials(s))
            for (unsigned int target : table->enumerated_afters(s, event))
                moves.emplace_back(s, event, target);
    return moves;
}

// STOP watching {a, b}: the root goes to the alarm on both, the alarm signals
// into the final state; progress and status lines as the watchdog is built.
TEST(TraceWatchdog, WatchesStop)
{
    // Has to exist before apply runs, so that it sees the task from its first status line.
    RecordedTasks tasks;
    TraceWatchdog watchdog(TracesModel::instance(), finalised({}), IntNode(0), false, events({a, b}), trace_signal);
    watchdog.set_machine_name("SPEC");
    MachinePtr output = watchdog.apply(false, true, nullptr);
    ASSERT_NE(output, nullptr);
    auto* machine = dynamic_cast<TraceWatchdogMachine*>(output.get());
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(machine->alteration(), AlteredMachine::AlterationType::TraceWatchdog);
    // STOP contributes one state, and the alarm 1 and final state 2 are added after it. The status
    // lines below still say 1, as they leave out the two added states.
    EXPECT_EQ(machine->view_as_tabular_enumerated_machine()->state_count(), 3u);
    EXPECT_EQ(machine->view_as_enumerated_machine()->enumerated_root_node(), 0u);
    EXPECT_EQ(triples_of(*machine), (Triples{{0, a, 1}, {0, b, 1}, {1, trace_signal, 2}}));
    auto records = tasks.records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].name, "Creating trace watchdog for SPEC");
    // At least two lines are required, so that front and back are separate reports and not the
    // same one read twice.
    ASSERT_GE(records[0].status_lines.size(), 2u);
    EXPECT_EQ(records[0].status_lines.front(), "Modified: 1 states");
    EXPECT_EQ(records[0].status_lines.back(), "Modified: 1 states");
    ASSERT_FALSE(records[0].progress.empty());
    EXPECT_EQ(records[0].progress.front(), 0.0);
    EXPECT_EQ(records[0].progress.back(), 1.0);
}

// An already normal machine keeps its numbering and the root given; an
// event it can perform everywhere adds nothing, and tau is never watched.
TEST(TraceWatchdog, AlreadyNormalKeepsNumbering)
{
    // The root is moved to 1 and the same state is passed as the start node, so renumbering from
    // the root would show up as swapped states in the triples below.
    auto normal = finalised({{0, a, 1}, {1, a, 0}, {1, b, 1}});
    normal->set_enumerated_root(1);
    TraceWatchdog watchdog(TracesModel::instance(), normal, IntNode(1), true, events({a}), trace_signal);
    MachinePtr output = watchdog.apply(false, true, nullptr);
    auto* machine = dynamic_cast<TraceWatchdogMachine*>(output.get());
    ASSERT_NE(machine, nullptr);
    // With the already-normal flag set, the original machine must be the very object passed in,
    // not an equal copy.
    EXPECT_EQ(machine->original_machine(), MachinePtr(normal));
    EXPECT_EQ(static_cast<IntNode const&>(machine->original_start_node()).state(), 1u);
    EXPECT_EQ(machine->view_as_enumerated_machine()->enumerated_root_node(), 1u);
    // Only a was passed in, yet state 0 gets b into the alarm: b is in the machine's own alphabet,
    // through state 1, and is watched as well. State 1 performs both events, so it gains nothing.
    // The alarm and final state follow as 2 and 3.
    EXPECT_EQ(triples_of(*machine), (Triples{{0, a, 1}, {0, b, 2}, {1, a, 0}, {1, b, 1}, {2, trace_signal, 3}}));
    EXPECT_EQ(watchdog.visited_states(), 2u);
}

// Whether the implementation, run against the watchdog on every event but
// tau, can bring it to the alarm state.
bool signal_reachable(PlainMachine const& implementation, EnumeratedMachine const& watchdog)
{
    // A depth-first search over pairs of states. There are finitely many pairs and each is
    // expanded once, so cycles in either machine do not keep it running.
    std::set<std::pair<unsigned int, unsigned int>> seen;
    std::vector<std::pair<unsigned int, unsigned int>> pending{{implementation.root, watchdog.enumerated_root_node()}};
    while (!pending.empty()) {
        auto [i, w] = pending.back();
        pending.pop_back();
        if (!seen.insert({i, w}).second)
            continue;
        // Offering the signal is enough, so the search stops on entering the alarm and need not
        // perform the event.
        if (watchdog.enumerated_initials(w).member(trace_signal))
            return true;
        for (auto [event, target] : implementation.transitions[i]) {
            // A tau moves the implementation alone, as the watchdog does not observe it.
            if (event == TAU) {
                pending.emplace_back(target, w);
                continue;
            }
            for (unsigned int next : watchdog.enumerated_afters(w, event))
                pending.emplace_back(target, next);
        }
    }
    return false;
}

// A plain traces check: pairs of an implementation state and the subset of
// SPEC states after the same trace.
bool refines_in_traces(PlainMachine const& specification, PlainMachine const& implementation)
{
    // The subset is needed because the specification may be nondeterministic. With 0 -a-> 1 and 0
    // -a-> 2, the trace a leads to {1, 2}, and what follows is allowed if either state can do it.
    std::set<std::pair<unsigned int, std::vector<unsigned int>>> seen;
    std::vector<std::pair<unsigned int, std::vector<unsigned int>>> pending{
        {implementation.root, tau_closure(specification, {specification.root})}};
    while (!pending.empty()) {
        auto [i, set] = pending.back();
        pending.pop_back();
        if (!seen.insert({i, set}).second)
            continue;
        auto const afters = set_afters(specification, set);
        for (auto [event, target] : implementation.transitions[i]) {
            // The trace is unchanged by a tau, so the subset stays as it is.
            if (event == TAU) {
                pending.emplace_back(target, set);
                continue;
            }
            // No state in the subset can perform the event, so this trace belongs to the
            // implementation alone and refinement fails.
            auto found = afters.find(event);
            if (found == afters.end())
                return false;
            pending.emplace_back(target, found->second);
        }
    }
    return true;
}

TEST(TraceWatchdog, SignalIsReachableExactlyWhenTracesRefinementFails)
{
    std::mt19937 random(307);
    int failures = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        RandomShape const spec_shape{1 + static_cast<unsigned int>(random() % 6), 3, 3};
        RandomShape const impl_shape{1 + static_cast<unsigned int>(random() % 6), 3, 2};
        auto specification = random_plain_machine(random, spec_shape);
        auto implementation = random_plain_machine(random, impl_shape);
        PlainMachine const spec = plain(*specification, spec_shape.states);
        PlainMachine const impl = plain(*implementation, impl_shape.states);
        // The implementation's alphabet is what gets watched, so an event that the specification
        // never performs still leads to the alarm.
        TraceWatchdog watchdog(TracesModel::instance(), specification, IntNode(0), false,
                               implementation->alphabet(false), trace_signal);
        MachinePtr output = watchdog.apply(false, true, nullptr);
        ASSERT_NE(output, nullptr);
        auto* table = output->view_as_tabular_enumerated_machine();
        bool const refines = refines_in_traces(spec, impl);
        failures += refines ? 0 : 1;
        EXPECT_EQ(signal_reachable(impl, *table), !refines);
    }
    // Guards against a vacuous test: of 400 rounds, more than 50 must fail refinement and more
    // than 50 must pass, so both directions of the equivalence are exercised.
    EXPECT_GT(failures, 50);
    EXPECT_LT(failures, 350);
}

// Archived under its key with the signal event; which behaviours stay clear
// of the alarm; divergence is not divided.
TEST(TraceWatchdog, ArchivesAndDividesOnlyInnerBehaviours)
{
    // The watchdog has the single normal state 0 with a to itself, then b into the alarm 1, which
    // signals into 2.
    TraceWatchdog watchdog(TracesModel::instance(), finalised({{0, a, 0}}), IntNode(0), false, events({b}),
                           trace_signal);
    MachinePtr output = watchdog.apply(false, true, nullptr);
    // Saved and loaded through the base pointer, so the cast below also shows that the archive
    // restores the derived type.
    auto loaded = Testing::load_binary<MachinePtr>(Testing::save_binary(output));
    auto* machine = dynamic_cast<TraceWatchdogMachine*>(loaded.get());
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(machine->signal_event(), trace_signal);
    EXPECT_EQ(triples_of(*machine), triples_of(*output));

    std::vector<std::unique_ptr<Node>> root_path;
    root_path.push_back(std::make_unique<IntNode>(0));
    std::vector<std::unique_ptr<Node>> alarm_path;
    alarm_path.push_back(std::make_unique<IntNode>(0));
    alarm_path.push_back(std::make_unique<IntNode>(1));
    // From state 0, a stays in the normal form while b enters the alarm. The third check has no
    // final event, but its path already visits the alarm, which is enough to disqualify it. An
    // empty behaviour counts as inner.
    EXPECT_TRUE(machine->is_behaviour_of_inner_machine(TraceBehaviour(loaded, root_path, {}, a)));
    EXPECT_FALSE(machine->is_behaviour_of_inner_machine(TraceBehaviour(loaded, root_path, {}, b)));
    EXPECT_FALSE(machine->is_behaviour_of_inner_machine(TraceBehaviour(loaded, alarm_path, {b}, INVALID_EVENT)));
    EXPECT_TRUE(machine->is_behaviour_of_inner_machine(TraceBehaviour(loaded, {}, {}, INVALID_EVENT)));
    EXPECT_EQ(machine->division_type(TraceBehaviour(loaded, {}, {}, INVALID_EVENT)), 0u);
    // A divergence gives null, even though its path stays at the root and away from the alarm.
    EXPECT_EQ(machine->divide_behaviour(DivergenceBehaviour(loaded, root_path, {}), nullptr, nullptr), nullptr);
}

// SPEC 0 -a-> 1 -b-> 0, already normal, watching c: W has the alarm 2 and the
// final state 3; 0 -b,c-> 2 and 1 -a,c-> 2. Behaviours that reach the alarm
// map onto the normal form, the steps into and after the alarm absent.
TEST(TraceWatchdog, DividesBehavioursThatReachTheAlarm)
{
    auto normal = finalised({{0, a, 1}, {1, b, 0}});
    MachinePtr output = TraceWatchdog(TracesModel::instance(), normal, IntNode(0), true, events({c}), trace_signal)
                            .apply(false, true, nullptr);
    auto const& machine = dynamic_cast<TraceWatchdogMachine const&>(*output);
    // Builds a trace behaviour of the watchdog from its path of states, the events between them
    // and the final event.
    auto section = [&](std::initializer_list<int> states, std::vector<unsigned int> const& trace, unsigned int event) {
        return std::make_unique<TraceBehaviour>(output, path_of(states), trace, event);
    };
    struct Case {
        char const* name;
        std::unique_ptr<Behaviour> behaviour;
        char const* expected;
    };
    // The earlier section runs into the alarm on c and ends with the signal. The last section then
    // starts again from state 0, as a restarted watchdog would.
    std::vector<std::unique_ptr<TraceBehaviour>> sections;
    sections.push_back(section({0, 2}, {c}, trace_signal));
    std::unique_ptr<Behaviour> last = section({0}, {}, c);
    std::vector<std::unique_ptr<TraceBehaviour>> bad_sections;
    // On b, state 0 goes to the alarm and not to 1, so this section matches no run of the
    // watchdog.
    bad_sections.push_back(section({0, 1}, {b}, trace_signal));
    std::unique_ptr<Behaviour> bad_last = section({0}, {}, c);
    // Expected texts give the path, the events, then the last event or kind, with - for an absent
    // state and 0 for an absent event. In the first case 0 -a-> 1 survives as 0 1 and 2, but the
    // second a enters the alarm, so its state becomes -, its event 0, and the signal after it 0.
    Case cases[] = {
        {"the signal ends the trace", section({0, 1, 2}, {a, a}, trace_signal), "0 1 - / 2 0 / then 0"},
        {"an event into the alarm ends it", section({0, 1}, {a}, a), "0 1 / 2 / then 0"},
        {"a watched event into the alarm", section({0}, {}, c), "0 /  / then 0"},
        {"the alarm at a node that cannot signal", section({0, 1, 2}, {b, c}, trace_signal), "none"},
        {"after the alarm nothing is known",
         std::make_unique<LoopBehaviour>(output, path_of({0, 2, -1, -1}), std::vector<unsigned int>{c, 0, 0}, 1),
         "0 - - - / 0 0 0 / loop from 1"},
        {"an event the normal form cannot perform after the alarm", section({0, 2}, {c}, b), "none"},
        {"a restarted watchdog, section by section", std::make_unique<SegmentedBehaviour>(last, sections),
         "0 - 0 / 0 0 / kind 4"},
        {"a section that cannot be divided", std::make_unique<SegmentedBehaviour>(bad_last, bad_sections), "none"},
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        // The type is 2 even for the cases whose division comes to none, so it does not tell
        // whether dividing will succeed.
        EXPECT_EQ(machine.division_type(*test.behaviour), 2u);
        EXPECT_EQ(division_text(test.behaviour->divide(nullptr, nullptr)), test.expected);
    }
    // Index 6 is the restarted watchdog case. A case inserted before it shifts the index, and the
    // static_cast would not notice.
    auto const& segmented = static_cast<SegmentedBehaviour const&>(*cases[6].behaviour);
    auto divided = segmented.divide(nullptr, nullptr);
    auto const& child = static_cast<SegmentedBehaviour const&>(*divided->front());
    // The divided behaviour must belong to the normal form itself. In its first section the alarm
    // state is absent and the signal has become INVALID_EVENT.
    EXPECT_EQ(child.machine(), MachinePtr(normal));
    EXPECT_EQ(states_text(child.prior_sections().front()->node_path()), "0 -");
    EXPECT_EQ(child.prior_sections().front()->event(), INVALID_EVENT);
    EXPECT_EQ(machine.division_alignment(segmented), 0u);
    EXPECT_EQ(machine.division_alignment(*cases[0].behaviour), 0u);
}

} // namespace
} // namespace Corvane::Testing
