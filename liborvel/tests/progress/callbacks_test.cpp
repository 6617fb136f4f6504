// Callbacks that call back into the interface or throw: the error reaches
// whoever can act on it, and the monitor's numbering and tasks stay whole.

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "api/precondition.h"
#include "progress_fixture.h"

namespace Orvel {
namespace {

using Testing::precondition_text;
using Testing::Tasks;
using Testing::Thrown;
using Testing::thrown_by;

// Runs the given action in the callback named, and records what the other callbacks see.
class ScriptedReporter : public ProgressReporter {
public:
    std::function<void()> on_started = [] {};
    std::function<void()> on_finished = [] {};
    std::function<void()> on_status = [] {};
    std::vector<TaskId> started;

    void task_started(TaskId id, TaskId, const std::string&) override
    {
        started.push_back(id);
        on_started();
    }
    void task_finished(TaskId) override { on_finished(); }
    void task_status_updated(TaskId, const std::string&) override { on_status(); }
};

TEST(Callbacks, CallingBackIntoTheMonitorRaisesInsteadOfWaitingForItself)
{
    ScriptedReporter reporter;
    ScriptedReporter other;
    std::vector<Thrown> seen;
    reporter.on_status = [&] {
        seen.push_back(thrown_by([&] { other.activate(); }));
        seen.push_back(thrown_by([&] { reporter.deactivate(); }));
        seen.push_back(thrown_by([] { Tasks::finish(Tasks::make("inner")); }));
    };
    reporter.activate();
    Corvane::Task* task = Tasks::make("outer");
    task->set_status_line("go");
    Tasks::finish(task);
    std::string const message = inside_callback_message;
    std::vector<Thrown> const expected = {
        {"PreconditionError", precondition_text(FunctionText::reporter_activate, message)},
        {"PreconditionError", precondition_text(FunctionText::reporter_deactivate, message)},
        {"PreconditionError", precondition_text(FunctionText::task_added, message)},
    };
    EXPECT_EQ(seen, expected);
    // The reporter stayed active, and the monitor goes on.
    reporter.on_status = [] {};
    Corvane::Task* next = Tasks::make("next");
    EXPECT_EQ(reporter.started.size(), 2u);
    Tasks::finish(next);
    reporter.deactivate();
}

TEST(Callbacks, AThrowFromTaskStartedFailsThatTaskOnly)
{
    ScriptedReporter reporter;
    bool thrown = false;
    reporter.on_started = [&] {
        if (!std::exchange(thrown, true))
            throw std::runtime_error("no start");
    };
    reporter.activate();
    EXPECT_EQ(thrown_by([] { Tasks::make("refused"); }), (Thrown{"std::runtime_error", "no start"}));
    Corvane::Task* next = Tasks::make("next");
    Tasks::finish(next);
    reporter.deactivate();
    // Had the refused task been recorded, the next task, which likely reuses its memory, would
    // have taken over its id.
    ASSERT_EQ(reporter.started.size(), 2u);
    EXPECT_EQ(reporter.started[1], reporter.started[0] + 1);
}

TEST(Callbacks, AThrowFromTaskFinishedIsWrittenToStandardErrorAndTheTaskStillGoes)
{
    ScriptedReporter reporter;
    reporter.on_finished = [] { throw std::runtime_error("no finish"); };
    reporter.activate();
    Corvane::Task* task = Tasks::make("task");
    ::testing::internal::CaptureStderr();
    // Finishing happens in destructors too: nothing may escape.
    EXPECT_NO_THROW({ Corvane::AutoFinishingTask finishing(task); });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "no finish\n");
    reporter.deactivate();
}

TEST(Callbacks, AThrowFromAStatusCallbackReachesTheCaller)
{
    ScriptedReporter reporter;
    reporter.on_status = [] { throw std::runtime_error("no status"); };
    reporter.activate();
    Corvane::Task* task = Tasks::make("task");
    EXPECT_EQ(thrown_by([&] { task->set_status_line("s"); }), (Thrown{"std::runtime_error", "no status"}));
    Tasks::finish(task);
    reporter.deactivate();
}

} // namespace
} // namespace Orvel
