// Interactive print statements: evaluation in the background with its statuses, texts, times and
// signals; errors of typing and of evaluation; cancellation; refused starts.
#include <QThreadPool>

#include <gtest/gtest.h>

#include "core/console/interactive_console.h"
#include "session_test_support.h"

namespace Corvane::GUI {
namespace {

using Testing::handle_events_until;
using Testing::RecordingConsole;
using Testing::SessionTest;
using Testing::SignalRecorder;

using PrintStatus = InteractivePrintStatement::Status;

// Evaluations run in the background, so the tests here start a statement, handle events until a
// condition holds, and only then read its status, texts and times.
class InteractivePrintStatementTest : public SessionTest {
protected:
    // A print statement of the loaded script's session with the text.
    QSharedPointer<InteractivePrintStatement> statement(QString const& text)
    {
        return QSharedPointer<InteractivePrintStatement>::create(
            session().session(), ProcessCompiler::Session::PrintStatement{"test", text.toStdString()});
    }

    // Starts the statement and waits until its evaluation has ended.
    void evaluate(InteractivePrintStatement& statement)
    {
        statement.start(console());
        // Waits for the run to end instead of for a status, so the same helper serves evaluations
        // that succeed and those that fail.
        EXPECT_TRUE(handle_events_until(Testing::no_run_under_way));
    }
};

TEST_F(InteractivePrintStatementTest, EvaluationsAndTheirOutcomes)
{
    load("good.csp");
    struct Case {
        QString text;
        QStringList emitted;
        QString result;
        // The start of the error text, for a failed evaluation.
        QString error;
    };
    // The digits are the statuses in the order they were set: 2 while evaluating, then 4 for
    // evaluated or 3 for failed. A cancelled evaluation goes back to 0.
    QStringList const evaluated{"evaluation_will_start", "2", "4", "evaluation_finished(true)"};
    // The 5 for double(1) + 1 needs double(1) to be 4, so the value follows the definition in
    // good.csp and not the name. The type error never reaches status 2 because it is found before
    // evaluation begins, while head(<>) + 1 is well typed and fails only once evaluated.
    std::vector<Case> const cases{
        {"1+1", evaluated, "2", {}},
        {"double(1) + 1", evaluated, "5", {}},
        // The printed form of an assertion.
        {"assert P [T= Q", evaluated, "P [T= Q", {}},
        // A type error: straight to 3.
        {"1 + true", {"evaluation_will_start", "3", "evaluation_finished(false)"}, {}, "<interactive>"},
        // An error of evaluation: 2, then 3.
        {"head(<>) + 1",
         {"evaluation_will_start", "2", "3", "evaluation_finished(false)"},
         {},
         "<interactive>:1:1-8: head applied to the empty sequence"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QSharedPointer<InteractivePrintStatement> const printed = statement(c.text);
        SignalRecorder recorder;
        // Attached before the start, or evaluation_will_start could be missed.
        recorder.record_print_statement(*printed);
        // The cases share one console, and the checks below compare its whole contents, so the
        // blocks of the previous case must go first.
        console().clear();
        evaluate(*printed);
        EXPECT_EQ(recorder.recorded(), c.emitted);
        EXPECT_EQ(printed->result(), c.result);
        EXPECT_TRUE(printed->evaluation_start_time().isValid());
        EXPECT_LE(printed->evaluation_start_time(), printed->evaluation_end_time());
        // A successful evaluation writes nothing to the console; its text is found in result()
        // only.
        if (c.error.isEmpty()) {
            EXPECT_EQ(printed->status(), PrintStatus::Evaluated);
            EXPECT_TRUE(printed->error().isEmpty());
            EXPECT_TRUE(console().blocks().empty());
            continue;
        }
        EXPECT_EQ(printed->status(), PrintStatus::EvaluationFailed);
        // Only the start is compared, which leaves the rest of the wording free. In the head case,
        // columns 1-8 are the eight characters of head(<>), without the + 1.
        EXPECT_TRUE(printed->error().startsWith(c.error)) << printed->error().toStdString();
        // Exactly one block, built from the same text that error() returns, so the console and the
        // statement cannot disagree.
        EXPECT_EQ(console().blocks(),
                  (std::vector<RecordingConsole::Block>{{"Whilst evaluating " + c.text + ":\n" + printed->error(),
                                                         InteractiveConsole::ErrorText, true}}));
    }
}

TEST_F(InteractivePrintStatementTest, TheScriptsPrintStatementAndANewEvaluationsTexts)
{
    load("good.csp");
    QSharedPointer<InteractivePrintStatement> const printed = session().print_statements()[0];
    EXPECT_EQ(printed->status(), PrintStatus::NotEvaluated);
    EXPECT_FALSE(printed->evaluation_start_time().isValid());
    evaluate(*printed);
    EXPECT_EQ(printed->result(), "5");
    // A new evaluation starts from an empty warning list and error text.
    QSharedPointer<InteractivePrintStatement> const shadowing = statement("let P = 1 within P");
    for (int i = 0; i < 2; ++i) {
        evaluate(*shadowing);
        // The inner P hides the script's P, which gives one warning. If the list were kept between
        // evaluations, the second round would count 2.
        EXPECT_EQ(shadowing->warnings().size(), 1);
    }
}

TEST_F(InteractivePrintStatementTest, AScriptWithAnIllTypedPrintStatementDoesNotLoad)
{
    EXPECT_FALSE(session().load_file(script("ill_typed_print.csp")));
    EXPECT_TRUE(session().print_statements().isEmpty());
    std::vector<RecordingConsole::Block> const blocks = console().blocks();
    // Stops the test here when nothing was reported, since back() on an empty vector is undefined.
    ASSERT_FALSE(blocks.empty());
    EXPECT_TRUE(blocks.back().text.contains("ill_typed_print.csp:5:11-14")) << blocks.back().text.toStdString();
}

TEST_F(InteractivePrintStatementTest, ACancelledEvaluationLeavesNothing)
{
    load("slow.csp");
    QSharedPointer<InteractivePrintStatement> const slow = session().print_statements()[0];
    SignalRecorder recorder;
    recorder.record_print_statement(*slow);
    slow->start(console());
    // A second start while the evaluation is under way is refused.
    slow->start(console());
    // Cancelling only after this point guarantees that status 2 is among the recorded steps.
    EXPECT_TRUE(handle_events_until([&] { return slow->status() == PrintStatus::Evaluating; }));
    slow->request_cancel();
    EXPECT_TRUE(handle_events_until(Testing::no_run_under_way));
    // A single evaluation_will_start shows that the second start ran nothing. The status returns
    // to 0, not 3: a cancellation is not a failure.
    EXPECT_EQ(recorder.recorded(), (QStringList{"evaluation_will_start", "2", "0", "evaluation_finished(false)"}));
    EXPECT_EQ(slow->status(), PrintStatus::NotEvaluated);
    EXPECT_TRUE(slow->result().isEmpty());
    EXPECT_TRUE(slow->error().isEmpty());
    EXPECT_TRUE(slow->warnings().isEmpty());
    // The times are cleared too, whereas a failed evaluation keeps them.
    EXPECT_FALSE(slow->evaluation_start_time().isValid());
    EXPECT_FALSE(slow->evaluation_end_time().isValid());
}

TEST_F(InteractivePrintStatementTest, AFileChangeCancelsAnEvaluationAndRefusesNewOnes)
{
    load("slow.csp");
    QSharedPointer<InteractivePrintStatement> const slow = session().print_statements()[0];
    SessionActionTracker& tracker = session().action_tracker();
    bool can_occur = false;
    QObject::connect(&tracker, &SessionActionTracker::file_change_can_occur, &tracker, [&] { can_occur = true; });
    slow->start(console());
    // Cancelled even when the change comes before the evaluation has begun.
    EXPECT_FALSE(tracker.start_file_change());
    // The refused change has asked the evaluation to stop; the signal tells that the change may
    // now be made.
    EXPECT_TRUE(handle_events_until([&] { return can_occur; }));
    EXPECT_EQ(slow->status(), PrintStatus::NotEvaluated);
    SignalRecorder recorder;
    // Attached after the cancelled evaluation has ended, so an empty record speaks for the refused
    // start alone. The change was requested only once and returned false, yet it still holds off
    // new evaluations.
    recorder.record_print_statement(*slow);
    slow->start(console());
    EXPECT_TRUE(handle_events_until(Testing::no_run_under_way));
    EXPECT_TRUE(recorder.recorded().isEmpty());
}

// Checks wait for their turn on a pool of their own: with Qt's global pool at two threads, three checks
// (one running, two waiting) leave it free for print statements.
TEST_F(InteractivePrintStatementTest, QueuedChecksLeaveTheGlobalPoolToPrintStatements)
{
    // The global pool belongs to the whole process, so its limit is saved here and put back at the
    // end for later tests.
    int const threads = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    load("slow.csp");
    QSharedPointer<InteractiveAssertion> const running = assertion("Counters :[deadlock free]");
    running->start(console());
    EXPECT_TRUE(handle_events_until([&] { return running->status() == InteractiveAssertion::Checking; }));
    for (QString const text : {"assert STOP [T= STOP", "assert SKIP [T= SKIP"}) {
        // The statement only adds the assertion at the end of the list; it has to be started
        // separately.
        session().handle_interactive_statement(text);
        session().assertions().last()->start(console());
    }
    // The script's own assertion is at index 0 and the typed ones at 1 and 2. Both must be waiting
    // before the print statement starts, or the pool would not be tested under full load.
    EXPECT_TRUE(handle_events_until([&] {
        return session().assertions()[1]->status() == InteractiveAssertion::Queued &&
               session().assertions()[2]->status() == InteractiveAssertion::Queued;
    }));
    QSharedPointer<InteractivePrintStatement> const printed = statement("1+1");
    printed->start(console());
    EXPECT_TRUE(handle_events_until([&] { return printed->status() == PrintStatus::Evaluated; }));
    // The slow check is still running, so 1+1 was evaluated beside it and not after it.
    EXPECT_EQ(running->status(), InteractiveAssertion::Checking);
    running->request_cancel();
    // The two waiting checks are not cancelled: they get their turns once the slow one stops, and
    // this waits for them as well.
    EXPECT_TRUE(handle_events_until(Testing::no_run_under_way));
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
}

} // namespace
} // namespace Corvane::GUI
