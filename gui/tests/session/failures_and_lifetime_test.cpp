// What the runs of checks and evaluations do when the work under them fails in an unexpected way (an
// engine or file-system error, no memory), and that a reload never frees an object under its run.
#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

#include <QWeakPointer>

#include <gtest/gtest.h>

#include "assertions/assertion.h"
#include "core/console/interactive_console.h"
#include "cspm/csp_session.h"
#include "expressions/expression.h"
#include "refinement/assertion.h"
#include "session_test_support.h"

namespace Corvane::GUI {
namespace {

using Testing::handle_events_until;
using Testing::RecordingConsole;
using Testing::SessionTest;
using Testing::SignalRecorder;

using Fault = std::function<void()>;

Fault const fails_with_error = [] { throw std::runtime_error("the disk is full"); };
Fault const fails_without_memory = [] { throw std::bad_alloc(); };

// An engine assertion whose check fails with the fault.
class FailingEngineAssertion : public Corvane::Assertion {
public:
    explicit FailingEngineAssertion(Fault fault) : fault_(std::move(fault)) {}

    int kind() const override { return 1; }
    std::unique_ptr<Progress> progress() const override { return nullptr; }
    std::pair<std::uint32_t, std::uint32_t> per_node_storage() const override { return {0, 0}; }

protected:
    bool execute_check(Corvane::Task*, Canceller*) override
    {
        fault_();
        return true;
    }
    bool execute_check_using_cluster(Cluster::Master&, Corvane::Task*, Canceller*) override
    {
        fault_();
        return true;
    }

private:
    Fault fault_;
};

// A compiler assertion whose compilation fails with `compile_fault`, or else gives an engine assertion
// whose check fails with `check_fault`.
class FailingAssertion : public ProcessCompiler::Assertion {
public:
    FailingAssertion(ProcessCompiler::Session& session, Fault compile_fault, Fault check_fault)
        : ProcessCompiler::Assertion(session, "test", "FAILING"), compile_fault_(std::move(compile_fault)),
          check_fault_(std::move(check_fault))
    {}

    std::uint8_t kind() const override { return 1; }

protected:
    boost::intrusive_ptr<Corvane::Assertion> internal_compile(Corvane::Task*, Canceller*) override
    {
        if (compile_fault_)
            compile_fault_();
        return new FailingEngineAssertion(check_fault_);
    }

private:
    Fault compile_fault_;
    Fault check_fault_;
};

// An expression whose evaluation fails with the fault.
class FailingExpression : public ProcessCompiler::Expression {
public:
    explicit FailingExpression(Fault fault) : fault_(std::move(fault)) {}

    std::string evaluate_to_string(ProcessCompiler::Session const&, Canceller*) const override
    {
        fault_();
        return {};
    }

private:
    Fault fault_;
};

// A CSPM session whose interactive statements fail with `parse_fault`, or else are expressions whose
// evaluation fails with `evaluation_fault`.
class FailingSession : public ProcessCompiler::CSP::CSPSession {
public:
    FailingSession(Fault parse_fault, Fault evaluation_fault)
        : parse_fault_(std::move(parse_fault)), evaluation_fault_(std::move(evaluation_fault))
    {}

    InteractiveStatementResult process_interactive_statement(std::string const&) override
    {
        if (parse_fault_)
            parse_fault_();
        InteractiveStatementResult result;
        result.kind = InteractiveStatementResult::ExpressionStatement;
        result.expression = std::make_unique<FailingExpression>(evaluation_fault_);
        return result;
    }

private:
    Fault parse_fault_;
    Fault evaluation_fault_;
};

class FailuresTest : public SessionTest {
protected:
    // Once a run failed: a check of the script still runs (the turn was passed on) and a file change may
    // happen at once (the registration was removed).
    void expect_later_work_goes_on()
    {
        QSharedPointer<InteractiveAssertion> const next = session().assertions()[0];
        next->start(console());
        EXPECT_TRUE(handle_events_until([&] { return next->status() == InteractiveAssertion::Finished; }));
        EXPECT_TRUE(handle_events_until(Testing::no_run_under_way));
        EXPECT_TRUE(session().action_tracker().start_file_change());
        load("good.csp");
    }
};

TEST_F(FailuresTest, AFailingCompilationOrCheckIsReportedAndPassesTheTurnOn)
{
    struct Case {
        char const* name;
        Fault compile_fault;
        Fault check_fault;
        QStringList emitted;
        QString message;
    };
    QStringList const failed_compilation{"2", "compilation_will_start", "4", "compilation_finished(false)"};
    QStringList const failed_check{"2", "compilation_will_start", "3", "compilation_finished(true)",
                                   "5", "checking_will_start",    "3", "checking_finished(false)"};
    std::vector<Case> const cases{
        {"compilation, error", fails_with_error, {}, failed_compilation, "Whilst compiling FAILING:\nthe disk is full"},
        {"compilation, memory",
         fails_without_memory,
         {},
         failed_compilation,
         "Whilst compiling FAILING:\nstd::bad_alloc"},
        {"check, error", {}, fails_with_error, failed_check, "Whilst checking FAILING:\nthe disk is full"},
        {"check, memory", {}, fails_without_memory, failed_check, "Whilst checking FAILING:\nstd::bad_alloc"},
    };
    load("good.csp");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ProcessCompiler::Assertion> owned =
            std::make_unique<FailingAssertion>(*session().session(), c.compile_fault, c.check_fault);
        ProcessCompiler::Assertion& failing_assertion = *owned;
        auto const failing =
            QSharedPointer<InteractiveAssertion>::create(session().session(), failing_assertion, owned);
        SignalRecorder recorder;
        recorder.record_assertion(*failing);
        console().clear();
        failing->start(console());
        EXPECT_TRUE(handle_events_until(Testing::no_run_under_way));
        EXPECT_EQ(recorder.recorded(), c.emitted);
        EXPECT_EQ(console().blocks(),
                  (std::vector<RecordingConsole::Block>{{c.message, InteractiveConsole::ErrorText, true}}));
        EXPECT_TRUE(failing->task().isNull());
        expect_later_work_goes_on();
    }
}

TEST_F(FailuresTest, AFailingEvaluationIsReportedAndEndsItsRegistration)
{
    struct Case {
        char const* name;
        Fault parse_fault;
        Fault evaluation_fault;
        QStringList emitted;
        QString message;
    };
    std::vector<Case> const cases{
        {"parsing, error",
         fails_with_error,
         {},
         {"evaluation_will_start", "3", "evaluation_finished(false)"},
         "Whilst evaluating 1+1:\nthe disk is full"},
        {"evaluation, memory",
         {},
         fails_without_memory,
         {"evaluation_will_start", "2", "3", "evaluation_finished(false)"},
         "Whilst evaluating 1+1:\nstd::bad_alloc"},
    };
    load("good.csp");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const failing = QSharedPointer<InteractivePrintStatement>::create(
            std::make_shared<FailingSession>(c.parse_fault, c.evaluation_fault),
            ProcessCompiler::Session::PrintStatement{"test", "1+1"});
        SignalRecorder recorder;
        recorder.record_print_statement(*failing);
        console().clear();
        failing->start(console());
        EXPECT_TRUE(handle_events_until(Testing::no_run_under_way));
        EXPECT_EQ(recorder.recorded(), c.emitted);
        EXPECT_EQ(failing->status(), InteractivePrintStatement::EvaluationFailed);
        EXPECT_EQ(console().blocks(),
                  (std::vector<RecordingConsole::Block>{{c.message, InteractiveConsole::ErrorText, true}}));
        expect_later_work_goes_on();
    }
}

// A reload may come as soon as the check has unregistered, while its run still passes the turn on and
// unlocks: the run's own reference keeps the object alive until it returns.
TEST_F(FailuresTest, ReloadsAtOnceAfterChecksNeverFreeAnObjectUnderItsRun)
{
    load("good.csp");
    SessionActionTracker& tracker = session().action_tracker();
    bool can_occur = false;
    QObject::connect(&tracker, &SessionActionTracker::file_change_can_occur, &tracker, [&] { can_occur = true; });
    std::vector<QWeakPointer<InteractiveAssertion>> checked;
    for (int round = 0; round < 200; ++round) {
        QSharedPointer<InteractiveAssertion> assertion = session().assertions()[round % 2];
        checked.push_back(assertion);
        assertion->start(console());
        assertion.reset();
        can_occur = false;
        if (!tracker.start_file_change()) {
            ASSERT_TRUE(handle_events_until([&] { return can_occur; })) << round;
        }
        ASSERT_TRUE(session().reload());
    }
    // Every object of an old session goes once its run has returned.
    EXPECT_TRUE(handle_events_until([&] {
        Testing::no_run_under_way();
        for (QWeakPointer<InteractiveAssertion> const& old : checked)
            if (!old.isNull())
                return false;
        return true;
    }));
}

} // namespace
} // namespace Corvane::GUI
