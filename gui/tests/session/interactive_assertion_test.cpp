// Interactive assertions: compilation and check in the background, one at a time in ticket order, the
// statuses and signals of each step, cancellation while waiting and while checking, compile errors,
// progress samples, and the action tracker's part.
#include <atomic>
#include <utility>

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "core/console/interactive_console.h"
#include "refinement/assertion.h"
#include "session_test_support.h"

namespace Corvane::GUI {
namespace {

using Testing::handle_events_until;
using Testing::RecordingConsole;
using Testing::SessionTest;
using Testing::SignalRecorder;

using AssertionStatus = InteractiveAssertion::Status;

class InteractiveAssertionTest : public SessionTest {
protected:
    // Starts the slow check of slow.csp's assertion and waits until it is checking.
    QSharedPointer<InteractiveAssertion> start_slow_check()
    {
        load("slow.csp");
        QSharedPointer<InteractiveAssertion> slow = assertion("Counters :[deadlock free]");
        slow->start(console());
        EXPECT_TRUE(handle_events_until([&] { return slow->status() == InteractiveAssertion::Checking; }));
        return slow;
    }

    // Adds the assertion typed at the console.
    QSharedPointer<InteractiveAssertion> typed(QString const& text)
    {
        session().handle_interactive_statement(text);
        return session().assertions().last();
    }

    // Once every run has returned and its signals have arrived.
    static bool ended(QSharedPointer<InteractiveAssertion> const& assertion, AssertionStatus status)
    {
        return assertion->status() == status && assertion->task().isNull() && Testing::no_run_under_way();
    }
};

// The times at which the GUI thread learnt that each assertion began and ended its run.
struct Span {
    qint64 begin = -1;
    qint64 end = -1;
};

TEST_F(InteractiveAssertionTest, TwoStartedTogetherRunOneAfterTheOther)
{
    load("good.csp");
    QSharedPointer<InteractiveAssertion> const first = session().assertions()[0];
    QSharedPointer<InteractiveAssertion> const second = session().assertions()[1];
    QElapsedTimer clock;
    clock.start();
    Span spans[2];
    for (int i = 0; i < 2; ++i) {
        InteractiveAssertion* const assertion = session().assertions()[i].get();
        QObject::connect(assertion, &InteractiveAssertion::compilation_will_start, assertion,
                         [&, i] { spans[i].begin = clock.nsecsElapsed(); });
        QObject::connect(assertion, &InteractiveAssertion::checking_finished, assertion,
                         [&, i] { spans[i].end = clock.nsecsElapsed(); });
    }
    first->start(console());
    second->start(console());
    EXPECT_TRUE(handle_events_until(
        [&] { return ended(first, AssertionStatus::Finished) && ended(second, AssertionStatus::Finished); }));
    // Whichever drew the first ticket had ended before the other began.
    if (spans[1].begin < spans[0].begin)
        std::swap(spans[0], spans[1]);
    EXPECT_LT(spans[0].begin, spans[0].end);
    EXPECT_LT(spans[0].end, spans[1].begin);
    EXPECT_LT(spans[1].begin, spans[1].end);
    // The verdicts: P [T= Q passes, Q :[deadlock free] fails.
    EXPECT_TRUE(first->refinement_assertion()->passed());
    EXPECT_FALSE(second->refinement_assertion()->passed());
    for (QSharedPointer<InteractiveAssertion> const& assertion : {first, second}) {
        EXPECT_TRUE(assertion->compilation_start_time().isValid());
        EXPECT_LE(assertion->compilation_start_time(), assertion->compilation_end_time());
        EXPECT_LE(assertion->compilation_end_time(), assertion->checking_start_time());
        EXPECT_LE(assertion->checking_start_time(), assertion->checking_end_time());
        // A check shorter than a second has the final sample only (a loaded machine may make it longer).
        if (assertion->checking_start_time().msecsTo(assertion->checking_end_time()) < 900) {
            EXPECT_EQ(assertion->progress_sample_count(), 1U);
        } else {
            EXPECT_GE(assertion->progress_sample_count(), 1U);
        }
    }
}

TEST_F(InteractiveAssertionTest, AQueuedRunWaitsWithStatusOneAndThenGoesThroughEveryStep)
{
    QSharedPointer<InteractiveAssertion> const slow = start_slow_check();
    QSharedPointer<InteractiveAssertion> const waiting = typed("assert STOP [T= STOP");
    SignalRecorder recorder;
    recorder.record_assertion(*waiting);
    waiting->start(console());
    EXPECT_TRUE(handle_events_until([&] { return waiting->status() == AssertionStatus::Queued; }));
    // Waiting for the turn, the run has no task yet, and a new start queues another run.
    EXPECT_TRUE(waiting->task().isNull());
    waiting->start(console());
    slow->request_cancel();
    EXPECT_TRUE(handle_events_until([&] { return ended(waiting, AssertionStatus::Finished); }));
    // The second run found the check finished and changed nothing.
    EXPECT_TRUE(handle_events_until(Testing::no_run_under_way));
    QStringList const expected{"1", "0",
                               "2", "compilation_will_start",
                               "3", "compilation_finished(true)",
                               "5", "checking_will_start",
                               "6", "checking_finished(true)"};
    EXPECT_EQ(recorder.recorded(), expected);
}

TEST_F(InteractiveAssertionTest, TwoStartsBeforeTheTurnRunOnceUnlessTheFirstIsCancelled)
{
    for (bool const cancel_first : {false, true}) {
        SCOPED_TRACE(cancel_first ? "first cancelled" : "not cancelled");
        QSharedPointer<InteractiveAssertion> const slow = start_slow_check();
        QSharedPointer<InteractiveAssertion> const waiting = typed("assert STOP [T= STOP");
        SignalRecorder recorder;
        recorder.record_assertion(*waiting);
        waiting->start(console());
        waiting->start(console());
        EXPECT_TRUE(handle_events_until([&] { return waiting->status() == AssertionStatus::Queued; }));
        if (cancel_first)
            waiting->request_cancel();
        slow->request_cancel();
        EXPECT_TRUE(handle_events_until([&] { return ended(waiting, AssertionStatus::Finished); }));
        // The cancelled compilation went back to 0; the second run then compiled and checked.
        QStringList expected{"1", "0"};
        if (cancel_first)
            expected << "2"
                     << "compilation_will_start"
                     << "0"
                     << "compilation_finished(false)";
        expected << "2"
                 << "compilation_will_start"
                 << "3"
                 << "compilation_finished(true)"
                 << "5"
                 << "checking_will_start"
                 << "6"
                 << "checking_finished(true)";
        EXPECT_EQ(recorder.recorded(), expected);
    }
}

TEST_F(InteractiveAssertionTest, CancellingAWaitingCheckOfACompiledAssertionEndsItQuietly)
{
    QSharedPointer<InteractiveAssertion> const slow = start_slow_check();
    // Compiled, and its check cancelled: status 3.
    slow->request_cancel();
    EXPECT_TRUE(handle_events_until([&] { return ended(slow, AssertionStatus::Compiled); }));
    QSharedPointer<InteractiveAssertion> const blocker = typed("assert Counters :[deadlock free [F]]");
    blocker->start(console());
    EXPECT_TRUE(handle_events_until([&] { return blocker->status() == AssertionStatus::Checking; }));
    SignalRecorder recorder;
    recorder.record_assertion(*slow);
    slow->start(console());
    EXPECT_TRUE(handle_events_until([&] { return slow->status() == AssertionStatus::Queued; }));
    slow->request_cancel();
    blocker->request_cancel();
    EXPECT_TRUE(handle_events_until([&] { return ended(blocker, AssertionStatus::Compiled); }));
    EXPECT_EQ(recorder.recorded(), (QStringList{"1", "3"}));
    EXPECT_EQ(slow->status(), AssertionStatus::Compiled);
}

TEST_F(InteractiveAssertionTest, ACancelledCheckKeepsItsSamplesAndMayRunAgain)
{
    QSharedPointer<InteractiveAssertion> const slow = start_slow_check();
    QSharedPointer<Task> task;
    EXPECT_TRUE(handle_events_until([&] { return !(task = slow->task()).isNull(); }));
    EXPECT_EQ(task->name(), "Checking Counters :[deadlock free]");
    // The first sample is taken by the timer, a second after the check started: from 0.5 to 1.5 seconds.
    // A tick that finds no search under way yet takes no sample, and a loaded machine delays ticks: then
    // the next tick takes it.
    EXPECT_TRUE(handle_events_until([&] { return slow->progress_sample_count() >= 1; }));
    std::int64_t const first = slow->progress_sample_milliseconds(0);
    EXPECT_GE(first, 500);
    EXPECT_LE(first, 2500);
    EXPECT_NE(slow->progress_sample(0).second, nullptr);
    QSignalSpy finished(slow.get(), &InteractiveAssertion::checking_finished);
    slow->request_cancel();
    EXPECT_TRUE(handle_events_until([&] { return ended(slow, AssertionStatus::Compiled); }));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(slow->checking_start_time().isValid());
    EXPECT_FALSE(slow->checking_end_time().isValid());
    EXPECT_TRUE(slow->compilation_end_time().isValid());
    EXPECT_GE(slow->progress_sample_count(), 1U);
    EXPECT_TRUE(handle_events_until([&] { return task->finished(); }));
    EXPECT_TRUE(task->was_cancelled());

    // Started again, it goes straight to a new check, which drops the samples of the last.
    SignalRecorder recorder;
    recorder.record_assertion(*slow);
    slow->start(console());
    EXPECT_TRUE(handle_events_until([&] { return recorder.contains("checking_will_start"); }));
    // Dropped before the sampling timer is started on the GUI thread.
    EXPECT_TRUE(handle_events_until([&] { return slow->progress_sample_count() == 0; }));
    slow->request_cancel();
    EXPECT_TRUE(handle_events_until([&] { return ended(slow, AssertionStatus::Compiled); }));
    // The result that a cancelled check reports means nothing: status 3 tells the cancellation.
    ASSERT_EQ(recorder.recorded().size(), 4);
    EXPECT_EQ(recorder.recorded().mid(0, 3), (QStringList{"5", "checking_will_start", "3"}));
    EXPECT_TRUE(recorder.recorded()[3].startsWith("checking_finished("));
}

TEST_F(InteractiveAssertionTest, ACompileErrorIsReportedBeforeThePromptAndIsFinal)
{
    load("good.csp");
    // Type-checks, but its process cannot be built.
    QSharedPointer<InteractiveAssertion> const failing = typed("assert STOP [T= head(<>)");
    SignalRecorder recorder;
    recorder.record_assertion(*failing);
    console().clear();
    failing->start(console());
    EXPECT_TRUE(handle_events_until([&] { return ended(failing, AssertionStatus::CompilationFailed); }));
    EXPECT_EQ(recorder.take(), (QStringList{"2", "compilation_will_start", "4", "compilation_finished(false)"}));
    EXPECT_FALSE(failing->compilation_error().isEmpty());
    std::vector<RecordingConsole::Block> const blocks = console().blocks();
    ASSERT_EQ(blocks.size(), 1U);
    EXPECT_EQ(blocks[0],
              (RecordingConsole::Block{"Whilst compiling STOP [T= head(<>):\n" + failing->compilation_error(),
                                       InteractiveConsole::ErrorText, true}));
    EXPECT_TRUE(failing->task().isNull());
    // Final states: a start changes nothing and emits nothing, for a failed compilation as for a check
    // that finished.
    QSharedPointer<InteractiveAssertion> const done = session().assertions()[0];
    done->start(console());
    EXPECT_TRUE(handle_events_until([&] { return ended(done, AssertionStatus::Finished); }));
    SignalRecorder final_recorder;
    final_recorder.record_assertion(*done);
    for (QSharedPointer<InteractiveAssertion> const& assertion : {failing, done})
        assertion->start(console());
    EXPECT_TRUE(handle_events_until(Testing::no_run_under_way));
    EXPECT_TRUE(recorder.recorded().isEmpty());
    EXPECT_TRUE(final_recorder.recorded().isEmpty());
}

TEST_F(InteractiveAssertionTest, ARunningCheckBlocksAFileChangeUntilItHasEnded)
{
    QSharedPointer<InteractiveAssertion> const slow = start_slow_check();
    SessionActionTracker& tracker = session().action_tracker();
    bool can_occur = false;
    QObject::connect(&tracker, &SessionActionTracker::file_change_can_occur, &tracker, [&] {
        // The run has unregistered: it will change nothing more that a reload could see.
        EXPECT_EQ(slow->status(), AssertionStatus::Compiled);
        can_occur = true;
    });
    EXPECT_FALSE(tracker.start_file_change());
    EXPECT_TRUE(slow->canceller().cancelled());
    EXPECT_TRUE(handle_events_until([&] { return can_occur; }));
    EXPECT_TRUE(tracker.start_file_change());
    // While the change is pending a check is refused: the run returns without a signal.
    SignalRecorder recorder;
    recorder.record_assertion(*slow);
    slow->start(console());
    EXPECT_TRUE(handle_events_until(Testing::no_run_under_way));
    EXPECT_TRUE(recorder.recorded().isEmpty());
    // So it is during a shut-down.
    load("good.csp");
    QSharedPointer<InteractiveAssertion> const good = session().assertions()[0];
    recorder.record_assertion(*good);
    EXPECT_TRUE(tracker.start_shutdown());
    good->start(console());
    EXPECT_TRUE(handle_events_until(Testing::no_run_under_way));
    EXPECT_TRUE(recorder.recorded().isEmpty());
    EXPECT_EQ(good->status(), AssertionStatus::NotStarted);
}

// A clock whose time of day is 23:59:58.700 when a check starts (its first reading), so that samples
// taken after 1.3 seconds show times past midnight.
class ClockBeforeMidnight : public InteractiveAssertion::Clock {
public:
    static QTime start() { return QTime(23, 59, 58, 700); }

    QTime time_of_day() const override { return start().addMSecs(static_cast<int>(milliseconds() - anchor_)); }
    std::int64_t milliseconds() const override
    {
        std::int64_t const now = Clock::milliseconds();
        std::int64_t expected = -1;
        anchor_.compare_exchange_strong(expected, now);
        return now;
    }

private:
    mutable std::atomic<std::int64_t> anchor_{-1};
};

TEST_F(InteractiveAssertionTest, IntervalsBetweenSamplesStayPositiveAcrossMidnight)
{
    load("slow.csp");
    QSharedPointer<InteractiveAssertion> const slow = assertion("Counters :[deadlock free]");
    slow->set_clock(std::make_shared<ClockBeforeMidnight>());
    slow->start(console());
    EXPECT_TRUE(handle_events_until([&] { return slow->progress_sample_count() >= 2; }));
    slow->request_cancel();
    EXPECT_TRUE(handle_events_until([&] { return ended(slow, AssertionStatus::Compiled); }));
    unsigned const count = slow->progress_sample_count();
    ASSERT_GE(count, 2U);
    // The times of day went past midnight, yet every interval from the start of the check is positive.
    EXPECT_LT(slow->progress_sample(count - 1).first, ClockBeforeMidnight::start());
    std::int64_t previous = 0;
    for (unsigned i = 0; i < count; ++i) {
        EXPECT_GT(slow->progress_sample_milliseconds(i), previous) << i;
        previous = slow->progress_sample_milliseconds(i);
    }
}

} // namespace
} // namespace Corvane::GUI
