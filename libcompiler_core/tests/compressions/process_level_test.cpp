/*
 * Explores compressed processes directly, state by state, without an engine operator. Arguments
 * are states of small machines wrapped as processes, so the transitions offered can be compared
 * with those of a known state. Prioritise filters the argument's transitions, chase follows taus
 * before offering them, and the watchdogs refuse to be explored at all. Where successors are
 * offered, they must carry the compression on, or it would hold for the first step alone.
 */
#include <gtest/gtest.h>

#include "compressions/prioritise.h"
#include "compressions/watchdog.h"
#include "errors/compiler_error.h"
#include "lts/int_node.h"
#include "lts/mutable_enumerated_machine.h"
#include "processes/compressed_process.h"
#include "processes/machine_process.h"

namespace Corvane::ProcessCompiler {
namespace {

using Transitions = std::vector<std::pair<unsigned int, ProcessPtr>>;

// A name source with no names. The arguments here are machine states, so a visit has no definition
// to look up.
struct NoNames : NamedProcessSource {
    ProcessPtr process_for_name(unsigned int) const override { return nullptr; }
};

// Builds a finished machine from source, event, target triples; it is finalised before it leaves
// as a read-only pointer.
MachinePtr machine(std::initializer_list<EnumeratedMachine::Transition> transitions)
{
    boost::intrusive_ptr<MutableEnumeratedMachine> result(new MutableEnumeratedMachine(transitions));
    result->finalise();
    return result;
}

// The given state of the machine as a process, so one machine can serve as several arguments.
ProcessPtr at(MachinePtr const& machine, unsigned int state)
{
    return new MachineProcess(machine, true, T, IntNode(state));
}

// Collects the transitions in the order offered. The visitor returns true each time, since false
// would end the visit early and cut the list short.
Transitions transitions_of(ProcessPtr const& process)
{
    Transitions found;
    process->visit_transitions(NoNames(), [&](unsigned int event, ProcessPtr const& successor) {
        found.emplace_back(event, successor);
        return true;
    });
    return found;
}

// Keeps order and repeats, so tests that compare with a list also check the order of the offers.
std::vector<unsigned int> events_of(Transitions const& transitions)
{
    std::vector<unsigned int> events;
    for (auto const& transition : transitions)
        events.push_back(transition.first);
    return events;
}

// Every successor is the compression of the argument's successor.
void expect_wrapped(Transitions const& found, CompressionPtr const& compression, Transitions const& expected)
{
    // Stops this helper when the lengths differ, since the loop indexes both lists by the length
    // of the first.
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].first, expected[i].first) << i;
        EXPECT_EQ(*found[i].second, CompressedProcess(compression, expected[i].second)) << i;
    }
}

std::vector<unsigned int> prioritised(CompressionPtr const& prioritise, ProcessPtr const& process)
{
    return events_of(transitions_of(new CompressedProcess(prioritise, process)));
}

// Events: tau 1, a 2, b 3, c 4.
TEST(ProcessLevelPrioritise, SetForm)
{
    // Tau joins the first set even when that set is given empty, so tau has the highest priority
    // in each test of this form.
    EXPECT_EQ(Prioritise(std::vector<BitSet>{BitSet{}}).event_sets(), std::vector<BitSet>{BitSet{1}});
    ProcessPtr const tau_and_a = at(machine({{0, 1, 1}, {0, 2, 2}}), 0);
    // With a in no set, tau does not suppress it. Events without a priority are offered first,
    // then those of the best set available, hence 2 before 1.
    EXPECT_EQ(prioritised(new Prioritise(std::vector<BitSet>{BitSet{}}), tau_and_a), (std::vector<unsigned int>{2, 1}));
    // Once a is in the second set, the available tau outranks it and a is dropped.
    EXPECT_EQ(prioritised(new Prioritise(std::vector<BitSet>{BitSet{}, BitSet{2}}), tau_and_a),
              std::vector<unsigned int>{1});
    ProcessPtr const a_b_c = at(machine({{0, 2, 1}, {0, 3, 1}, {0, 4, 1}}), 0);
    // There is no tau, so the best set available is {b}: b stays and a, in the set after it, is
    // dropped. c is in no set and comes first, giving 4, 3.
    EXPECT_EQ(prioritised(new Prioritise(std::vector<BitSet>{BitSet{}, BitSet{3}, BitSet{2}}), a_b_c),
              (std::vector<unsigned int>{4, 3}));
    // None of a, b and c has a priority here, so each passes in its old order, and each successor
    // must again be under the same prioritise.
    CompressionPtr const only_tau = new Prioritise(std::vector<BitSet>{BitSet{}});
    expect_wrapped(transitions_of(new CompressedProcess(only_tau, a_b_c)), only_tau, transitions_of(a_b_c));
}

TEST(ProcessLevelPrioritise, PairForm)
{
    // The pair means a over b: b is dropped when a is also offered, and kept when it is alone.
    CompressionPtr const a_over_b = new Prioritise(std::vector<Prioritise::EventPair>{{2, 3}});
    EXPECT_EQ(prioritised(a_over_b, at(machine({{0, 2, 1}, {0, 3, 1}}), 0)), std::vector<unsigned int>{2});
    EXPECT_EQ(prioritised(a_over_b, at(machine({{0, 3, 1}}), 0)), std::vector<unsigned int>{3});
    // b comes last though c has the higher number. Whether b may be offered depends on a being
    // absent, so it waits until the other transitions have been seen, while tau and c pass at
    // once.
    EXPECT_EQ(prioritised(a_over_b, at(machine({{0, 1, 1}, {0, 3, 1}, {0, 4, 1}}), 0)),
              (std::vector<unsigned int>{1, 4, 3}));
}

// Three transitions are available, so a visit that ignored the refusal would count more than one.
// Both forms are tried, the pair form with no pairs at all.
TEST(ProcessLevelPrioritise, ARefusingVisitorStopsTheVisit)
{
    ProcessPtr const process = at(machine({{0, 2, 1}, {0, 3, 1}, {0, 4, 1}}), 0);
    for (CompressionPtr const& prioritise : {CompressionPtr(new Prioritise(std::vector<BitSet>{BitSet{3}})),
                                             CompressionPtr(new Prioritise(std::vector<Prioritise::EventPair>{}))}) {
        unsigned int offered = 0;
        EXPECT_FALSE(
            CompressedProcess(prioritise, process).visit_transitions(NoNames(), [&](unsigned int, ProcessPtr const&) {
                ++offered;
                return false;
            }));
        EXPECT_EQ(offered, 1u);
    }
}

// 0 -a-> 1, 0 -tau-> 2, 0 -b-> 3; 2 -c-> 3, 2 -tau-> 4; 4 -a-> 3, 4 -b-> 0.
TEST(ProcessLevelChase, FollowsTheFirstTauAndOffersTheTargetsTransitions)
{
    // From 0 the chase goes by tau to 2 and by tau to 4, which has none. So it offers a to 3 and b
    // to 0 from state 4, and the a and b of state 0 and the c of state 2 are lost. Starting at 4
    // there is nothing to chase, and 4 offers its own.
    MachinePtr const m = machine({{0, 2, 1}, {0, 1, 2}, {0, 3, 3}, {2, 4, 3}, {2, 1, 4}, {4, 2, 3}, {4, 3, 0}});
    expect_wrapped(transitions_of(new CompressedProcess(Chase(), at(m, 0))), Chase(), transitions_of(at(m, 4)));
    expect_wrapped(transitions_of(new CompressedProcess(Chase(), at(m, 4))), Chase(), transitions_of(at(m, 4)));

    // State 3 has no transitions, so the refusing visitor is not called and the visit still counts
    // as finished. The result says whether a visitor stopped the visit, not whether anything was
    // offered.
    bool finished = false;
    EXPECT_TRUE(transitions_of(new CompressedProcess(Chase(), at(m, 3))).empty());
    finished = CompressedProcess(Chase(), at(m, 3)).visit_transitions(NoNames(), [](unsigned int, ProcessPtr const&) {
        return false;
    });
    EXPECT_TRUE(finished);

    // From 0 the chase ends at 4, which has two transitions; the refusal of the first must stop
    // the second and come back as false.
    unsigned int offered = 0;
    finished = CompressedProcess(Chase(), at(m, 0)).visit_transitions(NoNames(), [&](unsigned int, ProcessPtr const&) {
        ++offered;
        return false;
    });
    EXPECT_FALSE(finished);
    EXPECT_EQ(offered, 1u);
}

// A cycle of first taus would be chased for ever: the chase stops at the
// first process it meets again, which offers its own transitions, its tau
// among them, so the chased process diverges. 0 -tau-> 1, 0 -a-> 3,
// 1 -tau-> 2, 1 -b-> 3, 2 -tau-> 1, 3 -tau-> 3.
TEST(ProcessLevelChase, ACycleOfTausStopsWhereTheChaseMeetsItself)
{
    MachinePtr const m = machine({{0, 1, 1}, {0, 2, 3}, {1, 1, 2}, {1, 3, 3}, {2, 1, 1}, {3, 1, 3}});
    // Pairs of start state and the state where the chase stops. From 0 it runs 0, 1, 2 and meets 1
    // again, so 1's transitions are offered and not those of 0. From 2 it runs 2, 1 and is back at
    // 2. State 3 is its own tau successor and stops there.
    for (auto const& [state, met_again] : {std::pair{0u, 1u}, {1u, 1u}, {2u, 2u}, {3u, 3u}}) {
        SCOPED_TRACE(state);
        expect_wrapped(transitions_of(new CompressedProcess(Chase(), at(m, state))), Chase(),
                       transitions_of(at(m, met_again)));
    }
}

// Exploring a watchdog has to fail loudly with an error that names its kind. ADD_FAILURE is
// reached when nothing was thrown, and an exception of another type would escape the handler and
// fail the test too.
TEST(ProcessLevelWatchdogs, CannotBeExplored)
{
    ProcessPtr const process = at(machine({{0, 2, 1}}), 0);
    struct Row {
        CompressionPtr watchdog;
        std::string message;
    };
    for (Row const& row :
         {Row{new TraceWatchdog(BitSet{2}, 3), "Cannot visit the transitions of a trace watchdog"},
          Row{new FailureWatchdog(BitSet{2}, 3), "Cannot visit the transitions of a failure watchdog"}}) {
        try {
            transitions_of(new CompressedProcess(row.watchdog, process));
            ADD_FAILURE() << row.message;
        } catch (PreFormattedError const& error) {
            EXPECT_EQ(error.text(), row.message);
        }
    }
}

TEST(ProcessLevelWatchdogs, CompareAndHashByKindEventAndMembers)
{
    BitSet in_order{2, 3};
    // The same members as in_order, put in the other way round. Equality and hash must depend on
    // what the set holds and not on how it was filled.
    BitSet backwards;
    backwards.insert(3);
    backwards.insert(2);
    TraceWatchdog const trace(in_order, 4);
    FailureWatchdog const failure(in_order, 4);
    // Both watchdogs have the same set and event, so the kind itself must enter both the
    // comparison and the hash.
    EXPECT_NE(trace, failure);
    EXPECT_NE(trace.hash_code(), failure.hash_code());
    EXPECT_EQ(trace, TraceWatchdog(backwards, 4));
    EXPECT_EQ(trace.hash_code(), TraceWatchdog(backwards, 4).hash_code());
    EXPECT_EQ(failure.hash_code(), FailureWatchdog(backwards, 4).hash_code());
    // Each variant changes one thing: the event, a member missing, or a member added. The added
    // 200 lies far above the others, so a hash that looked at the low members alone would not
    // notice it.
    for (TraceWatchdog const& other :
         {TraceWatchdog(in_order, 5), TraceWatchdog(BitSet{2}, 4), TraceWatchdog(BitSet{2, 3, 200}, 4)}) {
        EXPECT_NE(trace, other);
        EXPECT_NE(trace.hash_code(), other.hash_code());
    }
}

} // namespace
} // namespace Corvane::ProcessCompiler
