/*
 * Tests tasks that report their life and progress to one shared monitor, and the monitors that
 * receive those reports. A task is created with new, reports being added, its changes and its end,
 * and is then deleted by the monitor, so a test must not touch it after mark_as_finished().
 * Installing a monitor hands over its ownership and releases the previous one. The console monitor
 * is also tested on its own, without a task.
 */
#include "runtime/task.h"

#include <atomic>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/format.hpp>
#include <gtest/gtest.h>

#include "runtime/console_task_monitor.h"
#include "runtime/task_monitor.h"

namespace {

using Corvane::Task;
using Corvane::TaskMonitor;

// Records what it is told and deletes finished tasks, like every monitor must.
struct RecordingMonitor : TaskMonitor {
    // The optional flag outlives the monitor and lets a test see that it was deleted.
    explicit RecordingMonitor(bool* deleted = nullptr) : deleted(deleted) {}
    ~RecordingMonitor() override
    {
        if (deleted != nullptr)
            *deleted = true;
    }
    void task_added(Task* task) override { record("added " + task->get_name()); }
    void task_finished(Task* task) override
    {
        // A normal end adds nothing to the name; the suffixes mark a cancelled task, or one
        // reported before it was set as finished.
        record("finished " + task->get_name() + (task->was_cancelled() ? " cancelled" : "") +
               (task->get_finished() ? "" : " unfinished"));
        // The name and flags are read above, so the deletion has to come last.
        delete task;
    }
    void task_message_output(Task* task, std::string const& message) override
    {
        record("message " + task->get_name() + " " + message);
    }
    void task_progress_updated(Task* task) override
    {
        record("progress " + task->get_name() + " " + std::to_string(task->get_progress()));
    }
    void task_status_line_updated(Task* task) override
    {
        record("status " + task->get_name() + " " + task->get_status_line());
    }
    // Tasks may report from several threads at once, so the event list is changed under a lock.
    void record(std::string const& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
    }

    bool* deleted;
    std::mutex mutex;
    std::vector<std::string> events;
};

// Gives each test a fresh recording monitor as the shared one. The pointer is not owned here: it
// is valid until another monitor is installed, in TearDown() at the latest.
class TaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        monitor = new RecordingMonitor;
        TaskMonitor::set_shared_task_monitor(monitor);
    }
    void TearDown() override { TaskMonitor::set_shared_task_monitor(new Corvane::SilentTaskMonitor); }

    RecordingMonitor* monitor = nullptr;
};

TEST_F(TaskTest, ProgressStartsAtZeroOrIndeterminate)
{
    Task* determinate = new Task("d", nullptr, true);
    Task* indeterminate = new Task("i", nullptr, false);
    EXPECT_EQ(determinate->get_progress(), 0.0);
    // An indeterminate task shows -1 until progress is set, and from then on the value that was
    // set.
    EXPECT_EQ(indeterminate->get_progress(), -1.0);
    indeterminate->set_progress(0.5);
    EXPECT_EQ(indeterminate->get_progress(), 0.5);
    determinate->mark_as_finished(false);
    indeterminate->mark_as_finished(false);
}

TEST_F(TaskTest, EveryChangeReachesTheSharedMonitorInOrder)
{
    Task* task = new Task("t", nullptr, true);
    task->set_progress(0.25);
    task->set_status_line(boost::format("Constructed %i states") % 1000);
    task->output_info_string(boost::format("%s done") % "half");
    task->mark_as_finished(true);
    // The progress has six decimals because std::to_string formats it.
    std::vector<std::string> expected{"added t", "progress t 0.250000", "status t Constructed 1000 states",
                                      "message t half done", "finished t cancelled"};
    EXPECT_EQ(monitor->events, expected);
}

TEST_F(TaskTest, AutoFinishingTaskFinishesWhileAnExceptionUnwinds)
{
    try {
        Corvane::AutoFinishingTask task(new Task("auto", nullptr, true));
        task.set_progress(1.0);
        task.set_status_line("working");
        throw std::runtime_error("failure");
    } catch (std::runtime_error const&) {}
    // The wrapper finishes the task in its destructor during unwinding, and an exception does not
    // mark the task as cancelled.
    std::vector<std::string> expected{"added auto", "progress auto 1.000000", "status auto working", "finished auto"};
    EXPECT_EQ(monitor->events, expected);
}

TEST_F(TaskTest, ChildIsLinkedUntilFinished)
{
    Task* parent = new Task("parent", nullptr, false);
    Task* child = new Task("child", parent, false);
    EXPECT_EQ(child->get_parent(), parent);
    EXPECT_EQ(parent->get_child_tasks(), std::set<Task*>{child});
    child->mark_as_finished(false);
    // The child is already deleted here, so the parent must have dropped its pointer by now.
    EXPECT_TRUE(parent->get_child_tasks().empty());
    parent->mark_as_finished(false);
}

TEST_F(TaskTest, ChildOutlivingItsParentForgetsIt)
{
    Task* parent = new Task("parent", nullptr, false);
    Task* child = new Task("child", parent, false);
    parent->mark_as_finished(false);
    // The parent is deleted at this point; a pointer kept by the child would dangle.
    EXPECT_EQ(child->get_parent(), nullptr);
    child->mark_as_finished(false);
}

// Four threads create 50 pairs each below one root, so 200 tasks are linked to and unlinked from
// the same parent concurrently.
TEST_F(TaskTest, ChildrenAndParentsFinishedOnManyThreads)
{
    Task* root = new Task("root", nullptr, false);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([root] {
            for (int j = 0; j < 50; ++j) {
                Task* parent = new Task("p", root, true);
                Task* child = new Task("c", parent, true);
                child->set_progress(0.5);
                // Parents go first half of the time; either order must be safe.
                if (j % 2 == 0) {
                    parent->mark_as_finished(false);
                    child->mark_as_finished(false);
                } else {
                    child->mark_as_finished(false);
                    parent->mark_as_finished(false);
                }
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_TRUE(root->get_child_tasks().empty());
    root->mark_as_finished(false);
}

TEST_F(TaskTest, InstallingNewMonitorDeletesThePreviousOne)
{
    bool first_deleted = false;
    auto* first = new RecordingMonitor(&first_deleted);
    // This releases the fixture's monitor, so the member pointer must not be used in the rest of
    // the test.
    TaskMonitor::set_shared_task_monitor(first);
    Task* task = new Task("moved", nullptr, false);
    auto* second = new RecordingMonitor;
    TaskMonitor::set_shared_task_monitor(second);
    EXPECT_TRUE(first_deleted);
    EXPECT_EQ(TaskMonitor::shared_task_monitor(), second);
    // Events go to the monitor that is shared now, not the one the task began with.
    task->set_status_line("later");
    task->mark_as_finished(false);
    // The "added" event is absent because it went to the first monitor.
    std::vector<std::string> expected{"status moved later", "finished moved"};
    EXPECT_EQ(second->events, expected);
}

struct ConsoleCase {
    unsigned int indent;
    std::string message;
    std::string output;
};

TEST(ConsoleTaskMonitor, IndentsEveryLineOfAMessage)
{
    // Empty lines are indented as well, a missing final newline is added, an existing one is not
    // doubled, and an empty message prints nothing.
    std::vector<ConsoleCase> const cases{
        {8, "a\n\nb", "        a\n        \n        b\n"},
        {8, "a\n", "        a\n"},
        {8, "", ""},
        {8, "a\nb", "        a\n        b\n"},
        {8, "\n", "        \n"},
        {0, "x\ny\n", "x\ny\n"},
    };
    for (ConsoleCase const& c : cases) {
        std::ostringstream out;
        Corvane::ConsoleTaskMonitor monitor(c.indent, out);
        // The console monitor has to print messages without looking at the task, which is null
        // here.
        monitor.task_message_output(nullptr, c.message);
        EXPECT_EQ(out.str(), c.output) << "message \"" << c.message << "\"";
    }
}

TEST(ConsoleTaskMonitor, WritesStatusLinesUnchangedAndDeletesFinishedTasks)
{
    std::ostringstream out;
    TaskMonitor::set_shared_task_monitor(new Corvane::ConsoleTaskMonitor(0, out));
    Task* task = new Task("t", nullptr, true);
    task->set_progress(0.5);
    task->set_status_line("two\nlines");
    task->output_info_string("info");
    task->mark_as_finished(true);
    // The console monitor writes to the local stream, so it is replaced before that stream goes
    // out of scope.
    TaskMonitor::set_shared_task_monitor(new Corvane::SilentTaskMonitor);
    // Neither the progress nor the end of the task leaves anything in the output.
    EXPECT_EQ(out.str(), "two\nlines\ninfo\n");
}

TEST(ConsoleTaskMonitor, MessagesFromManyThreadsStayWhole)
{
    std::ostringstream out;
    Corvane::ConsoleTaskMonitor monitor(2, out);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&monitor, i] {
            // Each thread writes its own letter, so mixed output would show up as a line with
            // different characters.
            std::string const line(20, static_cast<char>('a' + i));
            for (int j = 0; j < 100; ++j)
                monitor.task_message_output(nullptr, line + "\n" + line);
        });
    for (std::thread& t : threads)
        t.join();
    std::istringstream lines(out.str());
    std::string line;
    std::string previous;
    int count = 0;
    for (bool second = false; std::getline(lines, line); second = !second, ++count) {
        // Two spaces of indent and twenty letters.
        ASSERT_EQ(line.size(), 22u);
        EXPECT_EQ(line.substr(0, 2), "  ");
        EXPECT_EQ(line.find_first_not_of(line[2], 2), std::string::npos) << line;
        // The two lines of one message are written together.
        if (second) {
            EXPECT_EQ(line, previous);
        }
        previous = line;
    }
    // 4 threads * 100 messages * 2 lines.
    EXPECT_EQ(count, 800);
}

} // namespace

namespace {

using Corvane::Task;
using Corvane::TaskMonitor;

// Replaced monitors are reference-counted: one that is busy with a report stays
// alive until the report ends.
TEST(TaskMonitorLifetime, ReplacingTheMonitorWhileTasksReportFreesNothingInUse)
{
    // Set after the last replacement, so the tasks below keep reporting for as long as monitors
    // are being exchanged.
    std::atomic<bool> done{false};
    std::thread installer([&] {
        for (int i = 0; i < 10000; ++i)
            TaskMonitor::set_shared_task_monitor(new Corvane::SilentTaskMonitor);
        done = true;
    });
    std::vector<Task*> tasks;
    for (int i = 0; i < 8; ++i)
        tasks.push_back(new Task("busy", nullptr, true));
    for (int round = 0; !done; ++round)
        for (Task* task : tasks) {
            // Cycles through 0.00 to 0.99; round 250, for example, gives 50 / 100.0 = 0.5.
            task->set_progress(round % 100 / 100.0);
            task->set_status_line("working");
        }
    installer.join();
    for (Task* task : tasks)
        task->mark_as_finished(false);
    TaskMonitor::set_shared_task_monitor(new Corvane::SilentTaskMonitor);
}

} // namespace
