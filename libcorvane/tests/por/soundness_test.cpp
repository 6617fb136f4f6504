// The main test of the reduction: on random networks and the usual families,
// checks over the reduced machine give the verdicts of the same checks over
// the full machine, never visit more states, keep a stubborn set in every
// state, and produce counterexamples that divide back to behaviours of the
// user's machine.

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "por_fixtures.h"
#include "refinement/counterexamples/behaviour.h"

namespace Corvane::Testing {
namespace {

// Searches the reduced machine, checking at every node that the accessor's sets form a stubborn set.
Search checked_search(PartialOrderReductionMachine const& reduced, unsigned int signal = INVALID_EVENT)
{
    return search(reduced, signal, [](MachineAccessor& accessor) {
        if (auto* removal = dynamic_cast<POR::PartialOrderReductionMachineAccessor*>(&accessor)) {
            ASSERT_TRUE(removal->state_graph().check_is_result_set(removal->key_actions(), removal->members()));
        }
    });
}

// Divides a trace behaviour of the reduced machine back to the wrapped
// machine and checks that it is a run of that machine.
void expect_divides_to_a_run(PartialOrderReductionMachinePtr const& reduced, Search const& found, std::size_t at,
                             unsigned int event)
{
    auto [trace, path] = found.path_to(at);
    trace.pop_back();
    path.pop_back();
    TraceBehaviour behaviour(reduced, path, trace, event);
    auto divided = behaviour.divide(nullptr, nullptr);
    ASSERT_NE(divided, nullptr);
    ASSERT_EQ(divided->size(), 1u);
    Behaviour const& part = *divided->front();
    EXPECT_EQ(part.machine(), reduced->original_machine());
    EXPECT_TRUE(replays(*reduced->original_machine(), part.node_path(), part.trace()));
    EXPECT_FALSE(reduced->original_machine()->afters(*part.node_path().back(), event).empty());
}

std::vector<Mode> const modes = {Mode::standard, Mode::hybrid, Mode::fast};

TEST(Soundness, DeadlocksAreFoundExactlyWhenTheFullMachineHasThem)
{
    for (auto const& network : reduction_networks())
        for (Mode mode : modes) {
            SCOPED_TRACE(network.name);
            SCOPED_TRACE(::testing::Message() << "mode " << mode);
            PartialOrderReductionMachinePtr reduced = reduction(network.machine, mode);
            Search full = search(*network.machine);
            Search small = checked_search(*reduced);
            ASSERT_EQ(small.deadlock.has_value(), full.deadlock.has_value());
            EXPECT_LE(small.entries.size(), full.entries.size());
            if (small.deadlock) {
                auto [trace, path] = small.path_to(*small.deadlock);
                EXPECT_TRUE(replays(*network.machine, path, trace));
                EXPECT_TRUE(network.machine->initials(*path.back()).empty());
            }
        }
}

// A random SPEC process over the events of the networks (2 to 5).
boost::intrusive_ptr<Machine> random_specification(std::mt19937& random)
{
    unsigned int states = 1 + random() % 4;
    std::vector<EnumeratedMachine::Transition> transitions;
    for (unsigned int s = 0; s < states; ++s)
        for (unsigned int e = 2; e <= 5; ++e)
            if (random() % 3 != 0)
                transitions.push_back({s, e, static_cast<unsigned int>(random() % states)});
    if (random() % 4 == 0)
        transitions.push_back({0, TAU, static_cast<unsigned int>(random() % states)});
    return leaf(states, transitions);
}

TEST(Soundness, TraceRefinementThroughTheWatchdogGivesTheFullVerdict)
{
    unsigned int failures = 0;
    unsigned int passes = 0;
    for (auto const& network : reduction_networks())
        for (Mode mode : modes) {
            SCOPED_TRACE(network.name);
            SCOPED_TRACE(::testing::Message() << "mode " << mode);
            std::mt19937 random(network.seed);
            boost::intrusive_ptr<Machine> spec = random_specification(random);
            unsigned int signal = 0;
            HighLevelMachinePtr check = watchdog_check(spec, network.machine, signal);
            ASSERT_TRUE(PartialOrderReductionMachine::supports_machine(check));
            PartialOrderReductionMachinePtr reduced = reduction(check, mode);
            Search full = search(*check, signal);
            Search small = checked_search(*reduced, signal);
            bool refines = trace_refines(*spec, *network.machine);
            ASSERT_EQ(!full.signal.has_value(), refines);
            ASSERT_EQ(!small.signal.has_value(), refines);
            EXPECT_LE(small.entries.size(), full.entries.size());
            (refines ? passes : failures) += 1;
            if (small.signal)
                expect_divides_to_a_run(reduced, small, *small.signal, signal);
        }
    EXPECT_GT(failures, random_cases(30, 5));
    EXPECT_GT(passes, random_cases(30, 5));
}

TEST(Soundness, IndependentCountersCollapse)
{
    HighLevelMachinePtr machine = counters(4, 5);
    PartialOrderReductionMachinePtr reduced = reduction(machine);
    std::size_t full = search(*machine).entries.size();
    std::size_t small = checked_search(*reduced).entries.size();
    EXPECT_EQ(full, 625u);
    EXPECT_LE(small, 25u) << "reduced " << small << " of " << full;
    RecordProperty("unreduced_states", std::to_string(full));
    RecordProperty("reduced_states", std::to_string(small));
}

} // namespace
} // namespace Corvane::Testing
