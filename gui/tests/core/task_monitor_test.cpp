// Engine tasks made, updated and finished on worker threads, mirrored by GUI tasks on the GUI thread.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "core/task.h"
#include "core/task_monitor.h"
#include "event_loop.h"
#include "runtime/task.h"

namespace Corvane::GUI {
namespace {

using Testing::handle_events_until;
using Testing::wake_gui_thread;

// Runs the function on a worker thread of its own and waits for it.
void on_worker(std::function<void()> const& work)
{
    // The join means every call made by the work has returned before the test goes on, so lambdas
    // may capture the test's locals by reference, and the events posted by the work are already
    // queued when the test next handles events.
    std::thread(work).join();
}

// Handles every event posted so far.
void handle_posted_events()
{
    // Called without arguments, this delivers the queued events of this thread's receivers
    // synchronously and returns without entering an event loop. The tests can therefore look at
    // the state before and after delivery.
    QCoreApplication::sendPostedEvents();
}

// Installs a GUI task monitor as the engine's shared monitor for one test, and puts a silent one back
// afterwards, which deletes the GUI monitor through the engine's interface.
class GUITaskMonitor : public ::testing::Test {
protected:
    GUITaskMonitor()
    {
        monitor = new TaskMonitor;
        Corvane::TaskMonitor::set_shared_task_monitor(monitor);
    }
    ~GUITaskMonitor() override
    {
        // Whatever the test left queued, such as the report of a final mark_as_finished, is
        // delivered while the GUI monitor still exists. The next statement destroys it.
        handle_posted_events();
        Corvane::TaskMonitor::set_shared_task_monitor(new SilentTaskMonitor);
    }

    // The GUI task that the next created engine task gets, once its creation has been handled.
    QSharedPointer<Task> created_task(Corvane::Task*& engine_task, std::string const& name,
                                      Corvane::Task* parent = nullptr, bool determinate = true)
    {
        // The spy has to be connected before the events are handled, since it records just the
        // emissions that happen during its lifetime.
        QSignalSpy created(monitor, &TaskMonitor::task_created);
        // The pointer is written on the worker through the caller's reference. The join inside
        // on_worker makes it readable here afterwards.
        on_worker([&] { engine_task = new Corvane::Task(name, parent, determinate); });
        handle_posted_events();
        // Zero or several creations give a null pointer, which a test can catch with ASSERT_TRUE
        // before it dereferences the result.
        if (created.count() != 1)
            return {};
        return created.takeFirst().at(0).value<QSharedPointer<Task>>();
    }

    // Not owned by the fixture: the engine deletes it when another monitor is installed. A test
    // that replaces the monitor has to store the new one here before it calls created_task again.
    TaskMonitor* monitor;
};

TEST_F(GUITaskMonitor, FinishedTasksStatusProgressAndCancellation)
{
    struct Row {
        char const* status;
        bool determinate;
        bool cancelled;
        char const* finished_status;
    };
    // An empty status finishes as plain "Finished", without a colon. A non-empty one is trimmed
    // and put after the prefix, so "  Checking 3 plies  " becomes "Finished: Checking 3 plies".
    // Cancellation does not change the wording.
    std::vector<Row> const rows{
        {"", true, false, "Finished"},
        {"Compiling", true, false, "Finished: Compiling"},
        {"", false, false, "Finished"},
        {"  Checking 3 plies  ", false, true, "Finished: Checking 3 plies"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.finished_status);
        Corvane::Task* engine_task = nullptr;
        QSharedPointer<Task> const task = created_task(engine_task, "check", nullptr, row.determinate);
        ASSERT_TRUE(task);
        // An indeterminate task reports -1.0, a value outside the range 0 to 1, until it finishes.
        EXPECT_EQ(task->progress(), row.determinate ? 0.0 : -1.0);
        // The name finished is both a getter without arguments and a signal with a bool, so the
        // overload has to be picked explicitly.
        QSignalSpy finished(task.data(), QOverload<bool>::of(&Task::finished));
        QSignalSpy progress(task.data(), &Task::progress_changed);
        on_worker([&] {
            // The rows with an empty status skip the call, so they cover a task that finishes
            // without having been given a status line.
            if (*row.status != '\0')
                engine_task->set_status_line(row.status);
            engine_task->mark_as_finished(row.cancelled);
        });
        handle_posted_events();
        EXPECT_TRUE(task->finished());
        EXPECT_EQ(task->status(), QString::fromUtf8(row.finished_status));
        EXPECT_EQ(task->progress(), 1.0);
        // No row calls set_progress, so the single report comes from finishing itself, which moves
        // the progress to 1.0 for indeterminate and cancelled tasks as well.
        ASSERT_EQ(progress.count(), 1);
        EXPECT_EQ(progress.at(0).at(0).toDouble(), 1.0);
        EXPECT_EQ(task->was_cancelled(), row.cancelled);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toBool(), row.cancelled);
        EXPECT_TRUE(task->finish_time().isValid());
        // Equality is allowed because a task may start and finish within the clock's resolution.
        EXPECT_GE(task->finish_time(), task->start_time());
    }
}

TEST_F(GUITaskMonitor, NamesStatusLinesAndMessagesAreTrimmed)
{
    Corvane::Task* engine_task = nullptr;
    // Spaces, tabs and newlines go from both ends, while the blanks inside the name stay.
    QSharedPointer<Task> const task = created_task(engine_task, " \t Checking P [T= Q \n");
    ASSERT_TRUE(task);
    EXPECT_EQ(task->name(), QStringLiteral("Checking P [T= Q"));
    QSignalSpy status(task.data(), &Task::status_changed);
    QSignalSpy messages(task.data(), &Task::message_output);
    on_worker([&] {
        engine_task->set_status_line("  Ply 3  ");
        engine_task->output_info_string("\n  Compiled 12 machines \n");
        engine_task->output_info_string("  \t\n ");
        engine_task->mark_as_finished(false);
    });
    handle_posted_events();
    // The second change comes from finishing, which builds its text from the trimmed line: "Ply 3"
    // becomes "Finished: Ply 3".
    ASSERT_EQ(status.count(), 2);
    EXPECT_EQ(status.at(0).at(0).toString(), QStringLiteral("Ply 3"));
    EXPECT_EQ(status.at(1).at(0).toString(), QStringLiteral("Finished: Ply 3"));
    // The message made of blanks alone is still reported, as an empty string. Trimming does not
    // drop it.
    ASSERT_EQ(messages.count(), 2);
    EXPECT_EQ(messages.at(0).at(0).toString(), QStringLiteral("Compiled 12 machines"));
    EXPECT_EQ(messages.at(1).at(0).toString(), QString());
}

TEST_F(GUITaskMonitor, TheTableHoldsExactlyTheOutstandingTasks)
{
    EXPECT_EQ(monitor->outstanding_tasks(), 0);
    EXPECT_TRUE(monitor->tasks().isEmpty());
    QSignalSpy removed(monitor, &TaskMonitor::task_removed);
    std::vector<Corvane::Task*> engine_tasks(3);
    // These references keep the GUI tasks alive after the monitor has let go of them, so the
    // removal signal's argument can be compared with them.
    std::vector<QSharedPointer<Task>> tasks;
    for (Corvane::Task*& engine_task : engine_tasks)
        tasks.push_back(created_task(engine_task, "task"));
    EXPECT_EQ(monitor->outstanding_tasks(), 3);
    EXPECT_EQ(monitor->tasks().size(), 3);
    for (std::size_t i = 0; i < tasks.size(); ++i)
        EXPECT_EQ(monitor->gui_task_for_task(engine_tasks[i]), tasks[i]);

    // Once the task has finished, the test uses this pointer just as a lookup key and does not
    // dereference it.
    Corvane::Task const* const finished_task = engine_tasks[1];
    on_worker([&] { engine_tasks[1]->mark_as_finished(false); });
    handle_posted_events();
    EXPECT_EQ(monitor->outstanding_tasks(), 2);
    EXPECT_TRUE(monitor->gui_task_for_task(finished_task).isNull());
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).value<QSharedPointer<Task>>(), tasks[1]);

    // One task finishes normally and one is cancelled, and both leave the table. With the earlier
    // removal that makes three signals.
    on_worker([&] {
        engine_tasks[0]->mark_as_finished(false);
        engine_tasks[2]->mark_as_finished(true);
    });
    handle_posted_events();
    EXPECT_EQ(monitor->outstanding_tasks(), 0);
    EXPECT_TRUE(monitor->tasks().isEmpty());
    EXPECT_EQ(removed.count(), 3);
}

TEST_F(GUITaskMonitor, ChildrenJoinTheirParentsAndOrphansBecomeRoots)
{
    // A parent made before the monitor was installed is not in the table.
    Corvane::TaskMonitor::set_shared_task_monitor(new SilentTaskMonitor);
    // The silent monitor is installed at this point, so no GUI task is made for this one.
    auto* const unknown_parent = new Corvane::Task("earlier", nullptr, true);
    monitor = new TaskMonitor;
    Corvane::TaskMonitor::set_shared_task_monitor(monitor);

    Corvane::Task* engine_parent = nullptr;
    QSharedPointer<Task> const parent = created_task(engine_parent, "parent");
    ASSERT_TRUE(parent);
    // Declared before the receiver and so destroyed after it: no connection can write to the
    // vector once it is gone.
    std::vector<std::string> order;
    QObject const receiver; // ends the connections with the test
    QObject::connect(parent.data(), &Task::child_added, &receiver, [&] { order.push_back("child_added"); });
    QObject::connect(monitor, &TaskMonitor::task_created, &receiver, [&] { order.push_back("task_created"); });
    Corvane::Task* engine_child = nullptr;
    QSharedPointer<Task> const child = created_task(engine_child, "child", engine_parent);
    ASSERT_TRUE(child);
    // The parent knows its child before the creation is announced, so a handler of task_created
    // can already find the child under its parent.
    EXPECT_EQ(order, (std::vector<std::string>{"child_added", "task_created"}));
    EXPECT_EQ(child->depth(), 1);
    EXPECT_EQ(child->parent_task(), parent);
    EXPECT_EQ(parent->child_tasks(), QSet<QSharedPointer<Task>>{child});
    Corvane::Task* engine_grandchild = nullptr;
    // Depth counts the ancestors: 0 for the parent, 1 for the child, 2 here. The returned
    // reference is dropped at once, yet the task still counts as outstanding below.
    EXPECT_EQ(created_task(engine_grandchild, "grandchild", engine_child)->depth(), 2);

    Corvane::Task* engine_orphan = nullptr;
    // A parent that the table does not hold is treated like no parent: the task becomes a root at
    // depth 0 instead of being rejected.
    QSharedPointer<Task> const orphan = created_task(engine_orphan, "orphan", unknown_parent);
    ASSERT_TRUE(orphan);
    EXPECT_EQ(orphan->depth(), 0);
    EXPECT_TRUE(orphan->parent_task().isNull());
    EXPECT_TRUE(monitor->gui_task_for_task(unknown_parent).isNull());
    // Parent, child, grandchild and orphan. The unknown parent is not counted.
    EXPECT_EQ(monitor->outstanding_tasks(), 4);

    on_worker([&] {
        // Innermost first, so no task finishes while a descendant of it is outstanding.
        engine_grandchild->mark_as_finished(false);
        engine_child->mark_as_finished(false);
        engine_parent->mark_as_finished(false);
        engine_orphan->mark_as_finished(false);
    });
    handle_posted_events();
    EXPECT_EQ(monitor->outstanding_tasks(), 0);
    // This task was not marked as finished, so the test deletes it itself, after the orphan that
    // names it as parent has finished.
    delete unknown_parent;
}

TEST_F(GUITaskMonitor, ACallbackOnTheGUIThreadIsHandledAfterTheEventsPostedBeforeIt)
{
    Corvane::Task* engine_task = nullptr;
    QSharedPointer<Task> const task = created_task(engine_task, "task");
    ASSERT_TRUE(task);
    QSignalSpy status(task.data(), &Task::status_changed);
    on_worker([&] { engine_task->set_status_line("first"); });
    // This call is made on the GUI thread but has to be queued like the worker's. Handled at once,
    // "second" would overtake "first", which is still waiting, and the older line would end up as
    // the status.
    engine_task->set_status_line("second");
    EXPECT_EQ(status.count(), 0);
    EXPECT_EQ(task->status(), QString());
    handle_posted_events();
    ASSERT_EQ(status.count(), 2);
    EXPECT_EQ(status.at(0).at(0).toString(), QStringLiteral("first"));
    EXPECT_EQ(status.at(1).at(0).toString(), QStringLiteral("second"));
    // The report of this is delivered by the fixture's destructor.
    engine_task->mark_as_finished(false);
}

// The engine task's status line and progress change without a lock while the GUI thread handles the
// reports of earlier changes: each report carries the values of its own change, in order.
TEST_F(GUITaskMonitor, StatusLinesAndProgressRewrittenWhileTheGUIThreadReadsArriveWholeAndInOrder)
{
    int const updates = 100000;
    Corvane::Task* engine_task = nullptr;
    QSharedPointer<Task> const task = created_task(engine_task, "rewritten");
    ASSERT_TRUE(task);
    // Counts the reports and is also the index expected next, so a lost, repeated or reordered
    // line makes in_order false.
    int statuses = 0;
    bool in_order = true;
    QObject const receiver; // ends the connections with the test
    QObject::connect(task.data(), &Task::status_changed, &receiver, [&](QString const& status) {
        // Lines of changing length: "<i>:" followed by i % 40 dashes.
        int const i = status.section(QLatin1Char(':'), 0, 0).toInt();
        // The whole line is rebuilt from its number and compared: 41 has to give "41:-" and 40
        // just "40:". A line mixed from two updates would not match.
        in_order = in_order && i == statuses &&
                   status == QStringLiteral("%1:%2").arg(i).arg(QString(i % 40, QLatin1Char('-')));
        ++statuses;
    });
    int progress_reports = 0;
    // Below the first reported value, 0.0, so the strict comparison holds from the first report
    // on.
    double last_progress = -1.0;
    QObject::connect(task.data(), &Task::progress_changed, &receiver, [&](double progress) {
        in_order = in_order && progress > last_progress;
        last_progress = progress;
        ++progress_reports;
    });
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < updates; ++i) {
            engine_task->set_status_line(std::to_string(i) + ":" + std::string(i % 40, '-'));
            engine_task->set_progress(static_cast<double>(i) / updates);
        }
        // Set before the wake-up, so the condition is already true when the GUI thread checks it
        // again.
        done = true;
        wake_gui_thread();
    });
    // An expectation rather than an assertion: returning early on a timeout would destroy a
    // joinable thread, which terminates the program.
    EXPECT_TRUE(handle_events_until([&] { return done.load(); }, 120000));
    worker.join();
    // The flag can be seen while reports are still queued, so the rest are delivered before
    // counting.
    handle_posted_events();
    EXPECT_EQ(statuses, updates);
    EXPECT_EQ(progress_reports, updates);
    EXPECT_TRUE(in_order);
    // For 100000 updates this is "99999:" followed by 39 dashes, as 99999 % 40 is 39.
    std::string const last = std::to_string(updates - 1) + ":" + std::string((updates - 1) % 40, '-');
    EXPECT_EQ(task->status().toStdString(), last);
    EXPECT_EQ(task->progress(), static_cast<double>(updates - 1) / updates);
    // Finished while the receivers above still exist.
    engine_task->mark_as_finished(false);
    handle_posted_events();
}

TEST_F(GUITaskMonitor, TheEnginesReplacingOfTheMonitorRunsItsWholeDestructor)
{
    QPointer<TaskMonitor> const watched(monitor);
    // QObject's own destructor emits this signal, so one emission shows that deletion through the
    // engine's interface reached the QObject base.
    QSignalSpy destroyed(monitor, &QObject::destroyed);
    Corvane::TaskMonitor::set_shared_task_monitor(new SilentTaskMonitor);
    EXPECT_EQ(destroyed.count(), 1);
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(TaskMonitor::shared_instance(), nullptr);
    // The old pointer dangles by now. A new monitor restores what the fixture's destructor expects
    // to replace.
    monitor = new TaskMonitor;
    Corvane::TaskMonitor::set_shared_task_monitor(monitor);
    EXPECT_EQ(TaskMonitor::shared_instance(), monitor);
}

// GUI tasks made directly, over engine tasks that report to the silent monitor.
TEST(GUITask, AChildAddedTwiceIsOneEntryAndTwoSignals)
{
    // Declared before the GUI tasks that refer to them, the engine tasks are destroyed after them.
    Corvane::Task parent_engine("parent", nullptr, true);
    Corvane::Task child_engine("child", &parent_engine, false);
    QSharedPointer<Task> const parent(new Task(parent_engine, QStringLiteral("parent"), {}));
    QSharedPointer<Task> const child(new Task(child_engine, QStringLiteral("child"), parent));
    EXPECT_EQ(child->progress(), -1.0);
    QSignalSpy added(parent.data(), &Task::child_added);
    parent->add_child_task(child);
    parent->add_child_task(child);
    EXPECT_EQ(parent->child_tasks().size(), 1);
    // The children form a set, so the second call adds no entry, but the signal is emitted for
    // each call.
    EXPECT_EQ(added.count(), 2);
}

TEST(GUITask, AChildDoesNotKeepItsParentAliveButAParentKeepsItsChildren)
{
    Corvane::Task parent_engine("parent", nullptr, true);
    Corvane::Task child_engine("child", &parent_engine, true);
    QSharedPointer<Task> parent(new Task(parent_engine, QStringLiteral("parent"), {}));
    QSharedPointer<Task> child(new Task(child_engine, QStringLiteral("child"), parent));
    parent->add_child_task(child);
    QPointer<Task> const parent_watch(parent.data());
    QPointer<Task> const child_watch(child.data());

    // Dropping every reference to the parent frees it while its child lives on.
    parent.reset();
    EXPECT_TRUE(parent_watch.isNull());
    EXPECT_FALSE(child_watch.isNull());
    EXPECT_TRUE(child->parent_task().isNull());
    // The depth outlives the parent, so it does not depend on the parent still being there.
    EXPECT_EQ(child->depth(), 1);

    // Destroying a parent releases its children.
    parent.reset(new Task(parent_engine, QStringLiteral("parent"), {}));
    parent->add_child_task(child);
    // From here on the parent's set holds the last reference to the child.
    child.reset();
    EXPECT_FALSE(child_watch.isNull());
    parent.reset();
    EXPECT_TRUE(child_watch.isNull());
}

TEST(GUITask, RunningTimeGrowsFromTheStart)
{
    Corvane::Task engine("task", nullptr, true);
    Task const task(engine, QStringLiteral("task"), {});
    // Zero is allowed, since no measurable time may have passed since construction.
    EXPECT_GE(task.running_time(), 0);
    EXPECT_TRUE(task.finish_time().isNull());
    EXPECT_LE(task.start_time(), QDateTime::currentDateTime());
}

} // namespace
} // namespace Corvane::GUI
