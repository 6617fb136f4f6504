/*
 * Checks the has-trace assertion in the models T, F and FD against a small reference that walks
 * sets of states directly on the Lts. The random test builds each Lts into a machine, runs the
 * assertion on the machine and the reference on the Lts, and compares the verdicts. A table of
 * hand-made processes then pins down verdicts and counterexample types, including the empty trace,
 * which the random test never draws.
 */
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/random_cases.h"
#include "assertion_fixture.h"
#include "refinement/counterexamples/failure_counterexample.h"
#include "refinement/has_trace_assertion.h"

namespace Corvane::Testing {
namespace {

constexpr int has_trace_rounds = random_cases(400, 60);

// The reference: T, the trace is a visible trace; F, no stable state reached
// by a proper prefix refuses the next event; FD, nor diverges.
bool reference_has_trace(Lts const& lts, std::vector<unsigned int> const& trace, SemanticModel::Kind kind)
{
    std::set<unsigned int> states = lts.closure({0});
    for (unsigned int event : trace) {
        if (kind != SemanticModel::traces) {
            // No state is left to refuse or diverge, so F and FD hold from here on. In F, a
            // process that only diverges after a gets here with the trace a b c: it has no stable
            // state to refuse b, and after b the set is empty.
            if (states.empty())
                return true;
            // The set is tested before each event and not after the last one, so a divergence
            // reached only by the whole trace does not count.
            if (kind == SemanticModel::failures_divergences && lts.divergent(states))
                return false;
            // One acceptance without the event is enough to fail. In may_refuse_b below, state 2
            // is stable after a and its only acceptance is empty, so b can be refused there
            // although state 3 offers it.
            for (unsigned int s : states)
                if (lts.stable(s))
                    for (auto const& acceptance : lts.acceptances[s])
                        if (acceptance.count(event) == 0)
                            return false;
        }
        states = lts.closure(lts.afters(states, event));
    }
    // Only T asks whether the trace can be performed at all. F and FD have already returned false
    // at any refusal they found.
    return kind != SemanticModel::traces || !states.empty();
}

class HasTrace : public ::testing::TestWithParam<SemanticModel::Kind> {};

TEST_P(HasTrace, AgreesWithTheReference)
{
    OptionSetting const workers("refinement.bfs.workers", "1");
    bool const fd = GetParam() == SemanticModel::failures_divergences;
    // The seed is fixed for each model, so a failing round comes back on the next run. The rounds
    // share one generator, so a round can be repeated only by running those before it as well.
    std::mt19937 random(53 + GetParam());
    for (int round = 0; round < has_trace_rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Lts const lts = random_lts(random, 8, fd);
        MachinePtr const process = build(lts);
        // The length is 1 to 4, and each event is then drawn from 2 to 4.
        std::vector<unsigned int> trace(1 + random() % 4);
        for (unsigned int& event : trace)
            event = 2 + static_cast<unsigned int>(random() % 3);
        boost::intrusive_ptr<HasTraceAssertion> assertion(
            new HasTraceAssertion(SemanticModel::from_kind(GetParam()), process, trace));
        assertion->execute(nullptr, nullptr);
        ASSERT_EQ(assertion->passed(), reference_has_trace(lts, trace, GetParam()));
        // The behaviour has to replay on the process itself. The static_cast relies on each
        // counterexample of this assertion being a RefinementCounterexample.
        for (auto const& counterexample : assertion->counterexamples())
            expect_replays(static_cast<RefinementCounterexample const&>(*counterexample).implementation_behaviour(),
                           process);
    }
}

INSTANTIATE_TEST_SUITE_P(HasTraceAssertion, HasTrace,
                         ::testing::Values(SemanticModel::traces, SemanticModel::failures,
                                           SemanticModel::failures_divergences),
                         [](auto const& info) {
                             // GoogleTest accepts only unique names made of letters, digits and
                             // underscores here.
                             return std::string(info.param == SemanticModel::traces   ? "T" :
                                                info.param == SemanticModel::failures ? "F" :
                                                                                        "FD");
                         });

struct Case {
    char const* name;
    SemanticModel::Kind model;
    Lts process;
    std::vector<unsigned int> trace;
    bool passes;
    // The expected counterexample types, in order. An empty list does not imply a pass: the
    // failing T case expects no counterexample.
    std::vector<unsigned int> types;
};

TEST(HasTraceAssertion, Cases)
{
    // Transitions are written as source, event, target, followed by the acceptances of each state.
    // A stable state that offers nothing has one empty acceptance, {{}}, while a state with a TAU
    // step has no acceptances, {}.
    Lts const a_then_b{3, {{0, a, 1}, {1, b, 2}}, {{{a}}, {{b}}, {{}}}, {}};
    Lts const may_refuse_b{4, {{0, a, 1}, {1, TAU, 2}, {1, TAU, 3}, {3, b, 0}}, {{{a}}, {}, {{}}, {{b}}}, {}};
    // State 1 only loops on TAU. With the trace a b in FD, the divergence is met before b and the
    // check fails. With the trace a alone, only state 0 is examined, so it passes.
    Lts const diverges_after_a{2, {{0, a, 1}, {1, TAU, 1}}, {{{a}}, {}}, {}};
    Case const cases[] = {
        {"T: a b is a trace", SemanticModel::traces, a_then_b, {a, b}, true, {}},
        {"T: a c is not", SemanticModel::traces, a_then_b, {a, c}, false, {}},
        {"F: b may be refused after a", SemanticModel::failures, may_refuse_b, {a, b}, false, {3}},
        {"FD: divergence after a", SemanticModel::failures_divergences, diverges_after_a, {a, b}, false, {5}},
        {"FD: divergence after the whole trace", SemanticModel::failures_divergences, diverges_after_a, {a}, true, {}},
        {"T: the empty trace", SemanticModel::traces, a_then_b, {}, true, {}},
        {"F: the empty trace", SemanticModel::failures, may_refuse_b, {}, true, {}},
        {"FD: the empty trace", SemanticModel::failures_divergences, diverges_after_a, {}, true, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        MachinePtr const process = build(c.process);
        boost::intrusive_ptr<HasTraceAssertion> assertion(
            new HasTraceAssertion(SemanticModel::from_kind(c.model), process, c.trace));
        assertion->execute(nullptr, nullptr);
        EXPECT_TRUE(assertion->executed());
        EXPECT_EQ(assertion->passed(), c.passes);
        std::vector<unsigned int> types;
        for (auto const& counterexample : assertion->counterexamples()) {
            types.push_back(counterexample->type());
            // The process's own behaviour, not the composition's.
            EXPECT_EQ(
                static_cast<RefinementCounterexample const&>(*counterexample).implementation_behaviour().machine(),
                process);
        }
        EXPECT_EQ(types, c.types);
    }
}

} // namespace
} // namespace Corvane::Testing
