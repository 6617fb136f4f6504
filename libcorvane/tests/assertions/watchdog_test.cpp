/*
 * Checks trace refinement recast as a watchdog check, in which a specification and an
 * implementation are combined into one machine that performs a special event when refinement
 * fails. The tests first construct that machine, hand it to an assertion, execute the assertion
 * and only then read the verdict and the counterexamples. Random pairs are judged against a
 * separately computed reference verdict, and cancellation is tried at both construction and
 * execution.
 */
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "../support/random_cases.h"
#include "assertion_fixture.h"
#include "refinement/counterexamples/trace_counterexample.h"
#include "refinement/trace_watchdog_refinement_assertion.h"
#include "runtime/cancellation.h"

namespace Corvane::Testing {
namespace {

constexpr int watchdog_rounds = random_cases(300, 40);

constexpr unsigned int w = 4;

TEST(TraceWatchdogRefinementAssertion, SpecificationLoopsOnAllButTheWatchdogEvent)
{
    BitSet alphabet;
    for (unsigned int e : {a, b, w})
        alphabet.insert(e);
    // The alphabet has three events, so the two transitions are the loops on a and b; the root has
    // no successor for w.
    auto const specification = TraceWatchdogRefinementAssertion::construct_watchdog_specification(w, alphabet);
    EXPECT_EQ(specification->transition_count(), 2u);
    EXPECT_EQ(specification->afters(*specification->root_node(), w).size(), 0u);
}

// On random pairs the check machine performs the watchdog event exactly when
// the implementation does not trace-refine the SPEC side; the counterexample
// maps to a trace counterexample whose implementation side replays and whose
// error event the SPEC side refuses after the trace.
TEST(TraceWatchdogRefinementAssertion, AgreesWithTheTracesReference)
{
    OptionSetting const workers("refinement.bfs.workers", "1");
    // The fixed seed repeats the same sequence on each run, so the round number in a failure
    // message leads back to the same pair.
    std::mt19937 random(61);
    for (int round = 0; round < watchdog_rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Lts const specification = random_lts(random, 6, false);
        Lts const implementation = random_lts(random, 6, false);
        MachinePtr const spec = build(specification);
        MachinePtr const impl = build(implementation);
        unsigned int const watchdog_event = 5;
        MachinePtr const check = TraceWatchdogRefinementAssertion::construct_trace_watchdog_check(
            spec, *spec->root_node(), false, impl, watchdog_event, nullptr, nullptr);
        ASSERT_NE(check, nullptr);
        boost::intrusive_ptr<TraceWatchdogRefinementAssertion> assertion(
            new TraceWatchdogRefinementAssertion(check, watchdog_event, {}));
        assertion->execute(nullptr, nullptr);
        ReferenceVerdict const reference = reference_refinement(specification, implementation, SemanticModel::traces);
        // Past this line the two verdicts agree, so the rest of the loop body runs just for pairs
        // where refinement fails.
        ASSERT_EQ(assertion->passed(), reference.refines);
        if (reference.refines)
            continue;
        // Stops the test unless there is exactly one element, since the next line indexes it and
        // casts without a runtime check.
        ASSERT_EQ(assertion->counterexamples().size(), 1u);
        auto const& counterexample = static_cast<TraceCounterexample const&>(*assertion->counterexamples()[0]);
        auto const& performed = static_cast<TraceBehaviour const&>(counterexample.implementation_behaviour());
        expect_replays(performed, impl);
        EXPECT_TRUE(specification.afters(closure_after(specification, performed.trace()), performed.event()).empty());
        EXPECT_EQ(counterexample.specification_behaviour().type(), Behaviour::Type::trace);
    }
}

TEST(TraceWatchdogRefinementAssertion, CancelledRunsGiveNothing)
{
    // The specification loops on a and the implementation on b, so refinement already fails at the
    // first event and the last run below has a counterexample to find.
    MachinePtr const spec = build(Lts{1, {{0, a, 0}}, {{{a}}}, {}});
    MachinePtr const impl = build(Lts{1, {{0, b, 0}}, {{{b}}}, {}});
    Canceller cancelled;
    cancelled.cancel();
    EXPECT_EQ(TraceWatchdogRefinementAssertion::construct_trace_watchdog_check(spec, *spec->root_node(), false, impl, 5,
                                                                               nullptr, &cancelled),
              nullptr);
    MachinePtr const check = TraceWatchdogRefinementAssertion::construct_trace_watchdog_check(
        spec, *spec->root_node(), false, impl, 5, nullptr, nullptr);
    boost::intrusive_ptr<TraceWatchdogRefinementAssertion> assertion(
        new TraceWatchdogRefinementAssertion(check, 5, {}));
    // A cancelled run leaves the assertion unexecuted, so the same object can be executed again
    // below and then gives its verdict.
    assertion->execute(nullptr, &cancelled);
    EXPECT_FALSE(assertion->executed());
    EXPECT_TRUE(assertion->counterexamples().empty());
    assertion->execute(nullptr, nullptr);
    EXPECT_FALSE(assertion->passed());
    EXPECT_EQ(assertion->counterexamples().size(), 1u);
}

} // namespace
} // namespace Corvane::Testing
