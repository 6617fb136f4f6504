// Assertions: execution and results of a script's assertions, the task each
// execution makes, cancellation and repeated executions, and assertions built
// over machines.

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/orvel_test_support.h"
#include "../support/scripts.h"
#include "api/precondition.h"
#include "orvel/assertions/behaviour/irrelevant_behaviour.h"
#include "orvel/assertions/behaviour/trace_behaviour.h"
#include "orvel/assertions/bfs_refinement_progress.h"
#include "orvel/assertions/counterexample/deadlock_counterexample.h"
#include "orvel/assertions/counterexample/trace_counterexample.h"
#include "orvel/assertions/deadlock_free_assertion.h"
#include "orvel/assertions/deterministic_assertion.h"
#include "orvel/assertions/divergence_free_assertion.h"
#include "orvel/assertions/has_trace_assertion.h"
#include "orvel/assertions/negated_assertion.h"
#include "orvel/assertions/refinement_assertion.h"
#include "orvel/evaluator/event.h"
#include "orvel/evaluator/process_name.h"
#include "orvel/lts/machine.h"
#include "orvel/tasks/canceller.h"

namespace Orvel::Assertions {
namespace {

using Testing::precondition_text;
using Testing::Thrown;
using Testing::thrown_by;

// The trace counterexample of a failed traces refinement of t.csp, as text:
// the implementation's trace and the event it then performs.
std::string described(Session const& session, Assertion const& assertion)
{
    // at() throws when there is no counterexample, so a check that wrongly passed shows up as an
    // exception in the test.
    auto const counterexample = std::dynamic_pointer_cast<TraceCounterexample>(assertion.counterexamples().at(0));
    if (counterexample == nullptr)
        return "not a trace counterexample";
    std::string text;
    for (LTS::CompiledEvent event : counterexample->implementation_behaviour()->trace())
        text += session.uncompile_event(event)->to_string() + " ";
    // The failing event stands apart from the trace before it: trace <a> with error event a gives
    // "a then a", and an empty trace gives "then a".
    return text + "then " + session.uncompile_event(counterexample->error_event())->to_string();
}

TEST(AssertionTest, AFailedRefinementHasOneTraceCounterexampleAndAPassedCheckNone)
{
    auto const session = Testing::loaded_fixture("t.csp");
    // The tests rely on the order of the assertions in t.csp: number 0 is SPEC [T= IMPL and number
    // 2 the deadlock check of SPEC.
    auto const& refinement = session->assertions()[0];
    refinement->execute();
    EXPECT_FALSE(refinement->passed());
    // ASSERT rather than EXPECT, because the next line indexes the list.
    ASSERT_EQ(refinement->counterexamples().size(), 1u);
    auto const counterexample = std::dynamic_pointer_cast<TraceCounterexample>(refinement->counterexamples()[0]);
    ASSERT_NE(counterexample, nullptr);
    auto const implementation = std::dynamic_pointer_cast<TraceBehaviour>(counterexample->implementation_behaviour());
    ASSERT_NE(implementation, nullptr);
    // The failing event can be read from the counterexample or from the implementation's
    // behaviour, and both must agree.
    EXPECT_EQ(counterexample->error_event(), implementation->error_event());
    EXPECT_EQ(session->uncompile_event(counterexample->error_event())->to_string(), "a");
    // The SPEC side performs no event of its own at the failing step.
    EXPECT_NE(std::dynamic_pointer_cast<IrrelevantBehaviour>(counterexample->specification_behaviour()), nullptr);
    auto const progress = std::dynamic_pointer_cast<BFSRefinementProgress>(refinement->progress());
    ASSERT_NE(progress, nullptr);
    // Any positive count will do: the test asks that the search was counted, not how large it was.
    EXPECT_GT(progress->state_pairs_count(), 0u);

    auto const& passing = session->assertions()[2];
    EXPECT_EQ(passing->to_string(), "SPEC :[deadlock free [F]]");
    passing->execute();
    EXPECT_TRUE(passing->passed());
    EXPECT_TRUE(passing->counterexamples().empty());
}

TEST(AssertionTest, AFreshAssertionHasNoResultsYet)
{
    auto const session = Testing::loaded_fixture("t.csp");
    auto const& assertion = session->assertions()[0];
    EXPECT_EQ(assertion->progress(), nullptr);
    EXPECT_EQ(assertion->root_task_id(), ProgressReporter::INVALID_TASK);
    // This message is spelt out in full, with the function's signature, and so pins the exact
    // wording. The next one is put together by precondition_text and follows that helper.
    EXPECT_EQ(thrown_by([&] { assertion->passed(); }),
              (Thrown{"PreconditionError",
                      "liborvel precondition violated. Function bool Orvel::Assertions::Assertion::passed() const: "
                      "execute() must be called first."}));
    EXPECT_EQ(thrown_by([&] { assertion->counterexamples(); }),
              (Thrown{"PreconditionError",
                      precondition_text(FunctionText::assertion_counterexamples, "execute() must be called first.")}));
}

TEST(AssertionTest, EachExecutionIsATaskOfItsOwnNamedAfterTheAssertion)
{
    auto const session = Testing::loaded_fixture("t.csp");
    auto const& assertion = session->assertions()[0];
    Testing::Log log;
    Testing::RecordingReporter reporter(log, "");
    reporter.activate();
    assertion->execute();
    // Saved now, because the second execution replaces the assertion's root task.
    TaskId const first = assertion->root_task_id();
    assertion->execute();
    reporter.deactivate();
    EXPECT_GT(assertion->root_task_id(), first);
    std::vector<std::string> const lines = log.lines();
    for (TaskId id : {first, assertion->root_task_id()}) {
        // The whole line has to match, so both the task's number and its name are checked: for
        // task 5 it reads "started 5 0 Checking SPEC [T= IMPL".
        auto const started =
            std::find(lines.begin(), lines.end(), "started " + std::to_string(id) + " 0 Checking SPEC [T= IMPL");
        auto const finished = std::find(lines.begin(), lines.end(), "finished " + std::to_string(id));
        EXPECT_NE(started, lines.end()) << id;
        EXPECT_GT(finished, started) << id;
    }
}

TEST(AssertionTest, ACancelledRunKeepsNothingAndTheNextCompletesOnce)
{
    // The script must be large enough for its check to be still running when the cancellation
    // comes after 300 ms; a quicker one would finish and throw nothing.
    auto const session = Testing::loaded_text(Testing::big_script(7));
    auto const& assertion = session->assertions()[0];
    Canceller canceller;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        canceller.cancel();
    });
    auto const start = std::chrono::steady_clock::now();
    // thrown_by turns the exception into a value, so the thread is joined below. Were it to leave
    // the test here, destroying the joinable thread would terminate the process.
    Thrown const cancelled = thrown_by([&] { assertion->execute(&canceller); });
    auto const elapsed = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_EQ(cancelled, (Thrown{"CancelledError", "Cancelled"}));
    // Soon after the cancellation on an idle machine; the bound only tells a hang from a loaded one.
    EXPECT_LT(elapsed, std::chrono::seconds(60));
    // A check cancelled while it compiled has no results at all yet; one cancelled later (its explorer
    // being set up, or exploring) keeps no counterexamples.
    Thrown const asked = thrown_by([&] { assertion->counterexamples(); });
    // An empty type means that nothing was thrown. Where the cancellation lands depends on timing,
    // so both outcomes are accepted, but neither may show a counterexample.
    if (asked.type.empty())
        EXPECT_TRUE(assertion->counterexamples().empty());
    else
        EXPECT_EQ(asked.type, "PreconditionError");

    // No canceller this time, so the run goes to its end.
    assertion->execute();
    EXPECT_FALSE(assertion->passed());
    // A copy, not a reference, so it still holds the first run's counterexamples after the next
    // execution.
    auto const found = assertion->counterexamples();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<DeadlockCounterexample>(found[0]), nullptr);
    assertion->execute();
    // Compares shared pointers, so the repeated execution has to keep the very same object; an
    // equal counterexample made anew, or a second one added, would fail.
    EXPECT_EQ(assertion->counterexamples(), found);
}

TEST(AssertionTest, AssertionsOverMachinesCheckAsTheScriptsDo)
{
    auto const session = Testing::loaded_fixture("t.csp");
    // The machines are evaluated in the model the refinement is then checked in.
    auto const specification = session->evaluate_process("SPEC", LTS::SemanticModel::Traces).result();
    auto const implementation = session->evaluate_process("IMPL", LTS::SemanticModel::Traces).result();
    RefinementAssertion refinement(session, specification, LTS::SemanticModel::Traces, implementation);
    EXPECT_EQ(refinement.to_string(), "<dynamic assertion>");
    EXPECT_EQ(refinement.model(), LTS::SemanticModel::Traces);
    // Null until the assertion has been executed; the same call is expected to give the machine
    // further down.
    EXPECT_EQ(refinement.implementation(), nullptr);
    refinement.execute();
    Assertion& scripts = *session->assertions()[0];
    scripts.execute();
    EXPECT_EQ(refinement.passed(), scripts.passed());
    // The two assertions have counterexample objects of their own, so they are compared as text.
    EXPECT_EQ(described(*session, refinement), described(*session, scripts));
    EXPECT_EQ(described(*session, refinement), "a then a");
    ASSERT_NE(refinement.implementation(), nullptr);
    EXPECT_EQ(session->machine_name(refinement.implementation())->to_string(), "IMPL");

    auto const failures = session->evaluate_process("IMPL", LTS::SemanticModel::Failures).result();
    DeadlockFreeAssertion deadlock(session, failures, LTS::SemanticModel::Failures);
    EXPECT_EQ(deadlock.semantic_model(), LTS::SemanticModel::Failures);
    deadlock.execute();
    EXPECT_FALSE(deadlock.passed());
    EXPECT_NE(deadlock.machine(), nullptr);

    auto const divergences = session->evaluate_process("IMPL", LTS::SemanticModel::FailuresDivergences).result();
    // Unlike evaluate_process, this constructor accepts Default. The assertion does not report it
    // back: it answers FailuresDivergences, which is also the model the machine was evaluated in.
    DivergenceFreeAssertion divergence(session, divergences, LTS::SemanticModel::Default);
    EXPECT_EQ(divergence.semantic_model(), LTS::SemanticModel::FailuresDivergences);
    divergence.execute();
    EXPECT_TRUE(divergence.passed());
    // Uses the machine of the deadlock check again: one machine can serve several assertions. IMPL
    // fails that check yet is deterministic, so the two results differ.
    DeterministicAssertion determinism(session, failures, LTS::SemanticModel::Failures);
    determinism.execute();
    EXPECT_TRUE(determinism.passed());
    // Checked as a refinement: the machine is the implementation side's.
    EXPECT_NE(determinism.machine(), nullptr);
}

TEST(AssertionTest, AnAssertionThatDoesNotCompileStaysUnexecuted)
{
    auto const session = Testing::loaded_fixture("t.csp");
    auto const machine = session->evaluate_process("IMPL", LTS::SemanticModel::Traces).result();
    // Deadlock needs refusals: the traces model cannot tell.
    DeadlockFreeAssertion deadlock(session, machine, LTS::SemanticModel::Traces);
    // The constructor accepts the unsuitable model; the refusal comes when the assertion is
    // executed.
    Thrown const rejected = thrown_by([&] { deadlock.execute(); });
    EXPECT_EQ(rejected.type, "InputFileError");
    EXPECT_FALSE(rejected.what.empty());
    EXPECT_EQ(thrown_by([&] { deadlock.passed(); }).type, "PreconditionError");
    EXPECT_EQ(deadlock.progress(), nullptr);
    // A second attempt must give the same type and text, so the failed one may leave nothing
    // behind that changes the answer.
    EXPECT_EQ(thrown_by([&] { deadlock.execute(); }), rejected);
}

TEST(AssertionTest, ATraceAssertionNeedsATraceBeforeAnythingElse)
{
    // Session and machine are null as well, so this passes only if the empty trace is noticed
    // before either of them is looked at.
    EXPECT_EQ(thrown_by([] { HasTraceAssertion(nullptr, nullptr, LTS::SemanticModel::Traces, {}); }),
              (Thrown{"PreconditionError", precondition_text(FunctionText::has_trace_assertion_constructor,
                                                             "The trace for a HasTraceAssertion must not be empty.")}));
    auto const session = Testing::loaded_fixture("t.csp");
    auto const machine = session->evaluate_process("IMPL", LTS::SemanticModel::Traces).result();
    // Takes the number from the machine itself: its first initial event, which is the "a" of the
    // script.
    LTS::CompiledEvent const a = machine->initials(*machine->root_node()).at(0);
    HasTraceAssertion once(session, machine, LTS::SemanticModel::Traces, {a});
    once.execute();
    EXPECT_TRUE(once.passed());
    // IMPL can perform a twice, as the refinement's "a then a" shows, but not three times, so the
    // single event is a trace of it and the triple is not.
    HasTraceAssertion thrice(session, machine, LTS::SemanticModel::Traces, {a, a, a});
    thrice.execute();
    EXPECT_FALSE(thrice.passed());
}

TEST(AssertionTest, ANegatedAssertionReportsTheNegatedResult)
{
    // Appended to the fixture's text, so it is the last assertion and back() finds it however many
    // come before.
    auto const session = Testing::loaded_text(Testing::fixture_text("t.csp") + "assert not SPEC [T= IMPL\n");
    auto const negated = std::dynamic_pointer_cast<NegatedAssertion>(session->assertions().back());
    ASSERT_NE(negated, nullptr);
    EXPECT_EQ(negated->inner_assertion(), nullptr);
    negated->execute();
    // The plain SPEC [T= IMPL fails in the first test, so its negation has to pass.
    EXPECT_TRUE(negated->passed());
}

} // namespace
} // namespace Orvel::Assertions
