// The strategies end to end over the compiler: what the standard strategy
// compiles for each kind of assertion, in which order it applies the
// transformations, and the engine checks it builds.

#include <gtest/gtest.h>

#include "compiler/compiler.h"
#include "processes/compressed_process.h"
#include "refinement/determinism_assertions.h"
#include "refinement/has_trace_assertion.h"
#include "refinement/refinement_assertion.h"
#include "transformations/tau_priority_over.h"

#include "assertion_fixtures.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

// Records what it is given, in order, and changes nothing.
class RecordingTransformation : public ProcessTransformation {
public:
    explicit RecordingTransformation(Session& session) : ProcessTransformation(session) {}

    SessionPrinter& pretty_print(SessionPrinter& printer) const override { return printer << "recording"; }
    // The same pointer is returned, so a test can compare by identity what the strategy passed in
    // and what it went on to use.
    ProcessPtr transform_implementation(ProcessPtr const& process, Task*, Canceller*) override
    {
        calls.push_back("implementation");
        implementation = process;
        return process;
    }
    ProcessPtr transform_specification(ProcessPtr const& process, Task*, Canceller*) override
    {
        calls.push_back("SPEC");
        specification = process;
        return process;
    }
    // Called with a machine instead of a process; keeping it lets a test check that the finished
    // engine check holds exactly the machine returned from here.
    MachinePtr transform_compiled_implementation(MachinePtr const& machine, Task*, Canceller*) override
    {
        calls.push_back("compiled implementation");
        implementation_machine = machine;
        return machine;
    }
    MachinePtr transform_compiled_specification(MachinePtr const& machine, Task*, Canceller*) override
    {
        calls.push_back("compiled SPEC");
        specification_machine = machine;
        return machine;
    }

    // Calls are appended and not cleared, so compiling one assertion twice lists both runs. A test
    // that expects an exact sequence must compare it before compiling again.
    std::vector<std::string> calls;
    // Each of these four holds the argument of the latest call and stays null if its method was
    // not called.
    ProcessPtr implementation;
    ProcessPtr specification;
    MachinePtr implementation_machine;
    MachinePtr specification_machine;
};

// A process expression that numbers the event "later" when it is evaluated.
// Numbers the event "later" when evaluated and reports its number to the test (a compiled
// assertion has destroyed its expressions, so the number is kept outside).
class NumberingExpression : public PreEvaluatedProcessExpression {
public:
    // The number is written through the reference, so the caller's variable must outlive the
    // expression.
    NumberingExpression(ProcessPtr const& process, unsigned int& later)
        : PreEvaluatedProcessExpression(process), later_(later)
    {}

    // Numbering the event is a side effect that marks the moment of evaluation: events numbered
    // earlier have smaller numbers. The process itself is returned unchanged.
    ProcessPtr evaluate_to_process_strictly(Compiler& compiler) const override
    {
        later_ = compiler.session().compile_event(word_event("later"));
        return process();
    }

private:
    unsigned int& later_;
};

class StandardStrategy : public ::testing::Test {
protected:
    StandardStrategy()
    {
        // a is numbered before b, and both before anything that a test body or a compilation adds;
        // the trace test relies on this order.
        a = session.compile_event(word_event("a"));
        b = session.compile_event(word_event("b"));
    }

    RecordingTransformation& add_recorder(ConfigurableAssertion& assertion)
    {
        std::unique_ptr<ProcessTransformation> recorder = std::make_unique<RecordingTransformation>(session);
        // The reference is taken before the pointer is handed over. It stays usable because the
        // assertion keeps the transformation, also after compiling, but it must not be used once
        // the assertion is gone.
        auto& recording = static_cast<RecordingTransformation&>(*recorder);
        assertion.add_transformation(recorder);
        return recording;
    }

    TestSession session;
    unsigned int a = 0;
    unsigned int b = 0;
    // Kept so that a test can call compile_process_pair on a compiler of its own and inspect what
    // was queued, which assertion.compile does not expose.
    boost::intrusive_ptr<StandardAssertionStrategy> const standard = StandardAssertionStrategy::instance();
};

// a -> STOP: deterministic. a -> STOP |~| a -> b -> STOP, as one explicit machine: not.
ProcessPtr deterministic_process(unsigned int a)
{
    auto const table = std::make_shared<StateProcess::Table>();
    // State 0 does a and reaches state 1, which has no transitions.
    table->transitions = {{{a, 1}}, {}};
    table->memoise = {true, true};
    return new StateProcess(table, 0);
}
ProcessPtr nondeterministic_process(unsigned int a, unsigned int b)
{
    auto const table = std::make_shared<StateProcess::Table>();
    // State 0 chooses silently between states 1 and 2. Both do a, but state 1 then stops in state
    // 3 while state 2 reaches state 4, which still offers b. After the trace <a>, b can thus be
    // either accepted or refused.
    table->transitions = {{{TAU, 1}, {TAU, 2}}, {{a, 3}}, {{a, 4}}, {}, {{b, 3}}};
    // One flag for each of the five states.
    table->memoise.assign(5, true);
    return new StateProcess(table, 0);
}

TEST_F(StandardStrategy, ARefinementSpecSideIsNormalisedEvenWhenDeterministic)
{
    // Both sides share one process object, so the identity checks below show that just the
    // specification is wrapped.
    ProcessPtr const process = deterministic_process(a);
    std::unique_ptr<ProcessExpression> specification = std::make_unique<PreEvaluatedProcessExpression>(process);
    std::unique_ptr<ProcessExpression> implementation = std::make_unique<PreEvaluatedProcessExpression>(process);
    RefinementAssertion assertion(session, specification, T, implementation, "here", "P [T= P");
    RecordingTransformation& recorder = add_recorder(assertion);

    // The compiler is local so that its list of processes can be read after the strategy has used
    // it. Its model has to agree with the assertion's, here T.
    Compiler compiler(session, T, nullptr, nullptr);
    auto const machines = standard->compile_process_pair(compiler, assertion);
    // The specification is queued at index 0 and the implementation at index 1; the size is
    // asserted first because both are indexed below.
    ASSERT_EQ(compiler.processes_to_compile().size(), 2u);
    auto const* normalised = dynamic_cast<CompressedProcess const*>(compiler.processes_to_compile()[0].get());
    ASSERT_NE(normalised, nullptr);
    // The process has no choice to resolve, yet it still has to be wrapped in Normalise.
    EXPECT_EQ(normalised->compression(), Normalise());
    EXPECT_EQ(normalised->argument(0), process);
    EXPECT_EQ(compiler.processes_to_compile()[1], process);
    // Both processes are transformed before either compiled machine is, and the specification goes
    // first in each pair. This is compared before the full compile below, which would append
    // further calls.
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"SPEC", "implementation", "compiled SPEC", "compiled implementation"}));
    // The strategy must hand back the machines that came out of the transformation, not the ones
    // from before it.
    EXPECT_EQ(machines.first, recorder.specification_machine);
    EXPECT_EQ(machines.second, recorder.implementation_machine);

    // Calling the strategy directly did not use up the assertion's expressions, so the same
    // assertion can still be compiled in full. A process refines itself, hence the pass.
    auto const compiled = assertion.compile(nullptr, nullptr);
    compiled->execute(nullptr, nullptr);
    EXPECT_TRUE(compiled->passed());
}

TEST_F(StandardStrategy, FailuresDivergencesDeterminismChecksTheProcessAgainstItsDeterminisation)
{
    for (bool deterministic : {true, false}) {
        SCOPED_TRACE(deterministic ? "deterministic" : "nondeterministic");
        ProcessPtr const process = deterministic ? deterministic_process(a) : nondeterministic_process(a, b);
        std::unique_ptr<ProcessExpression> expression = std::make_unique<PreEvaluatedProcessExpression>(process);
        // With the Default model the determinism check takes the failures-divergences form, as the
        // engine type below shows.
        DeterministicAssertion assertion(session, expression, Default, "here", "P :[deterministic]");
        RecordingTransformation& recorder = add_recorder(assertion);
        auto const compiled = assertion.compile(nullptr, nullptr);

        // The SPEC side is the determinised process as transformed; it is not transformed again.
        EXPECT_EQ(recorder.calls,
                  (std::vector<std::string>{"implementation", "compiled SPEC", "compiled implementation"}));
        // The transformation is given the plain process, so determinisation comes after it and
        // works on its result.
        EXPECT_EQ(recorder.implementation, process);

        auto const* engine = dynamic_cast<Corvane::DeterministicAssertion const*>(compiled.get());
        ASSERT_NE(engine, nullptr);
        // Although the specification process was not transformed separately, its compiled machine
        // still was, and the engine must hold that one.
        EXPECT_EQ(engine->specification(), recorder.specification_machine);
        EXPECT_EQ(engine->implementation(), recorder.implementation_machine);
        compiled->execute(nullptr, nullptr);
        // The nondeterministic process fails because after a it may either offer b or refuse it.
        EXPECT_EQ(compiled->passed(), deterministic);
    }
}

TEST_F(StandardStrategy, FailuresDeterminismBuildsTheTwoCopyCheck)
{
    // The same two processes as in the failures-divergences test give the same verdicts here,
    // though model F selects another engine check.
    for (bool deterministic : {true, false}) {
        SCOPED_TRACE(deterministic ? "deterministic" : "nondeterministic");
        std::unique_ptr<ProcessExpression> expression = std::make_unique<PreEvaluatedProcessExpression>(
            deterministic ? deterministic_process(a) : nondeterministic_process(a, b));
        DeterministicAssertion assertion(session, expression, F, "here", "P :[deterministic [F]]");
        auto const compiled = assertion.compile(nullptr, nullptr);
        ASSERT_NE(dynamic_cast<Corvane::LazicDeterministicAssertion const*>(compiled.get()), nullptr);
        compiled->execute(nullptr, nullptr);
        EXPECT_EQ(compiled->passed(), deterministic);
    }
}

TEST_F(StandardStrategy, AHasTraceNumbersANewEventOfItsTraceBeforeTheProcessIsCompiled)
{
    // The session arrives as const and the event is given as a word, so this expression does not
    // number it. The number has to come from the strategy when it compiles the trace.
    struct FreshTrace : EventSequenceExpression {
        std::unique_ptr<std::vector<EventPtr>> evaluate_to_sequence(Session const&, Canceller*) const override
        {
            return std::make_unique<std::vector<EventPtr>>(std::vector<EventPtr>{word_event("fresh")});
        }
    };
    // Filled in by the expression during compile, and declared first so that it outlives the
    // assertion.
    unsigned int later = 0;
    std::unique_ptr<ProcessExpression> process = std::make_unique<NumberingExpression>(deterministic_process(a), later);
    std::unique_ptr<EventSequenceExpression> trace = std::make_unique<FreshTrace>();
    HasTraceAssertion assertion(session, process, trace, T, "here", "P :[has trace]: <fresh>");
    auto const compiled = assertion.compile(nullptr, nullptr);
    ASSERT_NE(dynamic_cast<Corvane::HasTraceAssertion const*>(compiled.get()), nullptr);
    // The word has been numbered by now, so this looks up its number. Had compilation skipped it,
    // it would get a new number here, greater than later, and the comparison below would fail.
    unsigned int const fresh = session.compile_event(word_event("fresh"));
    EXPECT_GT(fresh, b);
    // The expected order is a, b, fresh, later: the trace is numbered before the process
    // expression is evaluated.
    EXPECT_LT(fresh, later);
    compiled->execute(nullptr, nullptr);
    // The process can do just a, so it does not have the trace <fresh>.
    EXPECT_FALSE(compiled->passed());
}

TEST_F(StandardStrategy, PropertyChecksAreBuiltInTheirModel)
{
    std::unique_ptr<ProcessExpression> process =
        std::make_unique<PreEvaluatedProcessExpression>(nondeterministic_process(a, b));
    DeadlockFreeAssertion deadlock(session, process, F, "here", "P :[deadlock free [F]]");
    auto const compiled = deadlock.compile(nullptr, nullptr);
    auto const* engine = dynamic_cast<Corvane::DeadlockFreeAssertion const*>(compiled.get());
    ASSERT_NE(engine, nullptr);
    // Addresses are compared, so the engine must refer to the very model object that the lookup
    // returns.
    EXPECT_EQ(&engine->model(), &semantic_model_for_model(F));
    compiled->execute(nullptr, nullptr);
    // Doing a by way of state 1 leads to state 3, which has no transitions, so a deadlock is
    // reachable.
    EXPECT_FALSE(compiled->passed());

    // The first assertion was given the earlier expression, so the second one gets a new one.
    process = std::make_unique<PreEvaluatedProcessExpression>(nondeterministic_process(a, b));
    LivelockFreeAssertion livelock(session, process, Default, "here", "P :[divergence free]");
    auto const divergence = livelock.compile(nullptr, nullptr);
    ASSERT_NE(dynamic_cast<Corvane::DivergenceFreeAssertion const*>(divergence.get()), nullptr);
    divergence->execute(nullptr, nullptr);
    // The only taus leave state 0 for states 1 and 2, which have none themselves. There is no
    // cycle of taus, hence no divergence.
    EXPECT_TRUE(divergence->passed());
}

TEST_F(StandardStrategy, TauPriorityPutsBothSidesOfARefinementUnderOneCompression)
{
    // tau -> a -> STOP [] b -> STOP: with tau over b, b is never possible.
    auto const table = std::make_shared<StateProcess::Table>();
    // State 0 has both a tau to state 1 and a b to state 2. Without priority the trace <b> is
    // possible, which the specification a -> STOP does not allow.
    table->transitions = {{{TAU, 1}, {b, 2}}, {{a, 2}}, {}};
    table->memoise.assign(3, true);
    ProcessPtr const implementation_process = new StateProcess(table, 0);
    ProcessPtr const specification_process = deterministic_process(a);
    for (bool prioritised : {false, true}) {
        SCOPED_TRACE(prioritised ? "with tau priority" : "without");
        std::unique_ptr<ProcessExpression> specification =
            std::make_unique<PreEvaluatedProcessExpression>(specification_process);
        std::unique_ptr<ProcessExpression> implementation =
            std::make_unique<PreEvaluatedProcessExpression>(implementation_process);
        RefinementAssertion assertion(session, specification, T, implementation, "here", "S [T= I");
        // A borrowed pointer: the assertion owns the transformation, and in the round without
        // priority it stays null.
        TauPriorityOver* over = nullptr;
        if (prioritised) {
            std::unique_ptr<EventSetExpression> first = std::make_unique<CompiledEventSetExpression>(BitSet{});
            // Only b is put below tau. The event a needs no entry, because it is offered in state
            // 1, where there is no tau to compete with it.
            std::unique_ptr<EventSetExpression> second = std::make_unique<CompiledEventSetExpression>(BitSet{b});
            std::unique_ptr<ProcessTransformation> transformation =
                std::make_unique<TauPriorityOver>(session, first, second);
            over = static_cast<TauPriorityOver*>(transformation.get());
            assertion.add_transformation(transformation);

            Compiler compiler(session, T, nullptr, nullptr);
            standard->compile_process_pair(compiler, assertion);
            // The nesting matters: on the specification side Normalise is outermost and the
            // priority compression lies inside it, directly around the original process. The
            // implementation has the priority compression alone.
            auto const& normalised = dynamic_cast<CompressedProcess const&>(*compiler.processes_to_compile()[0]);
            auto const& spec = dynamic_cast<CompressedProcess const&>(*normalised.argument(0));
            auto const& impl = dynamic_cast<CompressedProcess const&>(*compiler.processes_to_compile()[1]);
            ASSERT_TRUE(over->compression());
            EXPECT_EQ(spec.compression(), over->compression());
            EXPECT_EQ(impl.compression(), over->compression());
            EXPECT_EQ(spec.argument(0), specification_process);
            EXPECT_EQ(impl.argument(0), implementation_process);
        }
        // Remembered from the direct strategy call so that the full compile below can be shown to
        // keep the same compression. The condition also avoids dereferencing the null pointer in
        // the other round.
        CompressionPtr const built = prioritised ? over->compression() : nullptr;
        auto const compiled = assertion.compile(nullptr, nullptr);
        if (prioritised) {
            EXPECT_EQ(over->compression(), built);
        }
        compiled->execute(nullptr, nullptr);
        // With priority, b is cut from state 0 and the tau followed by a remains, whose traces are
        // those of the specification.
        EXPECT_EQ(compiled->passed(), prioritised);
    }
}

TEST_F(StandardStrategy, FailuresDivergencesDeterminismUnderTauPriorityDeterminisesThePrioritisedProcess)
{
    // tau -> a -> STOP [] b -> STOP: b may be refused after it was offered, unless tau has priority over b.
    auto const table = std::make_shared<StateProcess::Table>();
    table->transitions = {{{TAU, 1}, {b, 2}}, {{a, 2}}, {}};
    table->memoise.assign(3, true);
    // One process serves both rounds, so a difference in the verdict can come only from the
    // transformation.
    ProcessPtr const process = new StateProcess(table, 0);
    for (bool prioritised : {false, true}) {
        SCOPED_TRACE(prioritised ? "with tau priority" : "without");
        std::unique_ptr<ProcessExpression> expression = std::make_unique<PreEvaluatedProcessExpression>(process);
        DeterministicAssertion assertion(session, expression, FD, "here", "P :[deterministic]");
        if (prioritised) {
            std::unique_ptr<EventSetExpression> first = std::make_unique<CompiledEventSetExpression>(BitSet{});
            std::unique_ptr<EventSetExpression> second = std::make_unique<CompiledEventSetExpression>(BitSet{b});
            std::unique_ptr<ProcessTransformation> transformation =
                std::make_unique<TauPriorityOver>(session, first, second);
            assertion.add_transformation(transformation);
        }
        auto const compiled = assertion.compile(nullptr, nullptr);
        compiled->execute(nullptr, nullptr);
        // With priority what remains is a tau and then a -> STOP, which is deterministic, so the
        // check passes in that round alone.
        EXPECT_EQ(compiled->passed(), prioritised);
    }
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
