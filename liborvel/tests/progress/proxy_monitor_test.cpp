// The proxy task monitor: numbering of the engine's tasks, and forwarding of
// their events to the one active reporter.

#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "progress_fixture.h"
#include "runtime/task_monitor.h"

namespace Orvel {
namespace {

using Testing::Log;
using Testing::RecordingReporter;
using Testing::Tasks;

TEST(ProxyMonitor, ForwardsEachTaskEventToTheActiveReporter)
{
    using Run = std::function<void(RecordingReporter & a, RecordingReporter & b)>;
    // The log holds the expected lines, each starting with the reporter's letter and naming ids as
    // #k, counted from the start of the case.
    struct Case {
        char const* name;
        Run run;
        std::vector<std::string> log;
    };
    std::vector<Case> const cases = {
        {"a top-level task's parent is 0, a sub-task's is its parent; events carry the task's id",
         [](RecordingReporter& a, RecordingReporter&) {
             a.activate();
             Corvane::Task* parent = Tasks::make("P");
             Corvane::Task* child = Tasks::make("C", parent);
             child->set_status_line("s");
             child->output_info_string("m");
             Tasks::finish(child);
             Tasks::finish(parent);
         },
         {"A started #1 0 P", "A started #2 #1 C", "A status #2 s", "A message #2 m", "A finished #2",
          "A finished #1"}},
        {"ids advance while no reporter is active",
         [](RecordingReporter& a, RecordingReporter&) {
             // X is made while nobody listens but still takes #1. Y therefore becomes #2 with
             // parent #1, and the end of X is reported although its start was not.
             Corvane::Task* unseen = Tasks::make("X");
             a.activate();
             Corvane::Task* seen = Tasks::make("Y", unseen);
             Tasks::finish(seen);
             Tasks::finish(unseen);
         },
         {"A started #2 #1 Y", "A finished #2", "A finished #1"}},
        {"activating B silences A, and A's deactivate then silences B",
         [](RecordingReporter& a, RecordingReporter& b) {
             a.activate();
             Corvane::Task* task = Tasks::make("T");
             // Only one reporter is active at a time: A has seen the start of T, and from here on
             // B gets its events.
             b.activate();
             task->set_status_line("b");
             // Deactivating A clears the active reporter even though that is now B, so the next
             // status and the finish reach nobody.
             a.deactivate();
             task->set_status_line("none");
             Tasks::finish(task);
         },
         {"A started #1 0 T", "B status #1 b"}},
        {"each task finishes once, no id comes twice, progress forwards nothing",
         [](RecordingReporter& a, RecordingReporter&) {
             a.activate();
             Corvane::Task* first = Tasks::make("T");
             first->set_progress(0.5);
             Tasks::finish(first);
             // U may be placed at the address T has just freed; it must still get a new id and not
             // T's.
             Corvane::Task* second = Tasks::make("U");
             second->set_progress(1.0);
             Tasks::finish(second);
         },
         {"A started #1 0 T", "A finished #1", "A started #2 0 U", "A finished #2"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        // Has to come before any reporter is active, since its constructor makes a probe task. It
        // also has to outlive the reporters, whose namers point back to it.
        Tasks const tasks;
        RecordingReporter a(log, "A ", tasks.namer());
        RecordingReporter b(log, "B ", tasks.namer());
        c.run(a, b);
        // Some cases leave a reporter active. Clearing it keeps the next case's probe out of a log
        // that no longer exists.
        a.deactivate();
        EXPECT_EQ(log.lines(), c.log);
    }
}

// In a process of its own: the first task the program makes is task 1.
void number_tasks_from_the_start()
{
    Log log;
    // No namer is given and no Tasks object is made: the raw ids are wanted here, and a probe task
    // would take id 1.
    RecordingReporter reporter(log, "");
    reporter.activate();
    Corvane::Task* first = Tasks::make("first");
    Corvane::Task* second = Tasks::make("second", first);
    Corvane::Task* third = Tasks::make("third");
    Tasks::finish(second);
    Tasks::finish(first);
    Tasks::finish(third);
    reporter.deactivate();
    // Written to standard error because that is the stream the death test matches.
    for (std::string const& line : log.lines())
        std::cerr << line << "\n";
    // The process must exit by itself; if the function returned, EXPECT_EXIT would count that as a
    // failure.
    std::exit(0);
}

using ProxyMonitorDeathTest = ::testing::Test;

TEST_F(ProxyMonitorDeathTest, IdsCountFromOneInTheOrderTasksAreMade)
{
    // The child has to start from a fresh run of the binary. A plain fork would inherit the ids
    // already used by earlier tests, and counting would not start at 1.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(number_tasks_from_the_start(), ::testing::ExitedWithCode(0),
                "^started 1 0 first\nstarted 2 1 second\nstarted 3 0 third\nfinished 2\nfinished 1\nfinished 3\n$");
}

// Swaps the engine's shared monitor without freeing either: the test's own
// monitor stands in for a moment, so a task can be made that the proxy never saw.
std::shared_ptr<Corvane::TaskMonitor> swap_shared_monitor(std::shared_ptr<Corvane::TaskMonitor> monitor)
{
    // The lock covers only the exchange. Between two swaps the caller must see to it that no other
    // task is made, or the proxy would miss that one too.
    std::lock_guard<std::mutex> lock(Corvane::global_task_monitor_mutex);
    return std::exchange(Corvane::global_task_monitor, std::move(monitor));
}

TEST(ProxyMonitor, ATaskItNeverRecordedForwardsNothingAndIsStillDeleted)
{
    Log log;
    RecordingReporter reporter(log, "");
    // Holding the returned pointer keeps the proxy alive while it is not the shared monitor.
    std::shared_ptr<Corvane::TaskMonitor> const proxy =
        swap_shared_monitor(std::make_shared<Corvane::SilentTaskMonitor>());
    Corvane::Task* stranger = Tasks::make("stranger");
    swap_shared_monitor(proxy);
    reporter.activate();
    // The proxy has no id for the parent, so the child is reported with parent 0, like a top-level
    // task.
    Corvane::Task* child = Tasks::make("child", stranger);
    stranger->set_status_line("s");
    stranger->output_info_string("m");
    // Deleted here (the sanitizers would see a leak otherwise), telling the reporter nothing.
    Tasks::finish(stranger);
    Tasks::finish(child);
    reporter.deactivate();
    // Two lines, both about the child: the stranger's status, message and finish have left
    // nothing.
    ASSERT_EQ(log.lines().size(), 2u);
    // The child's raw id depends on the tests that ran before, so only the text around it is
    // checked.
    EXPECT_TRUE(log.lines()[0].starts_with("started ") && log.lines()[0].ends_with(" 0 child")) << log.lines()[0];
    EXPECT_TRUE(log.lines()[1].starts_with("finished ")) << log.lines()[1];
}

} // namespace
} // namespace Orvel
