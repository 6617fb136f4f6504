// The meta-objects of the tracker, the GUI task and the GUI task monitor: what windows that connect by
// signature text and read properties by name rely on.
#include <string>
#include <vector>

#include <QMetaType>

#include <gtest/gtest.h>

#include "core/session_action_tracker.h"
#include "core/task.h"
#include "core/task_monitor.h"
#include "object_contract.h"

namespace Corvane::GUI {
namespace {

using Testing::ObjectContract;

TEST(ObjectContract, SignalsSlotsAndPropertiesOfTheTrackerTheTaskAndTheMonitor)
{
    std::vector<ObjectContract> const contracts{
        {SessionActionTracker::staticMetaObject,
         {"session_created()", "file_change_can_occur()", "file_change_disallowed()", "shutdown_requested()",
          "shutdown_can_occur()"},
         {},
         {},
         {}},
        {Task::staticMetaObject,
         {"finished(bool)", "status_changed(QString)", "progress_changed(double)", "message_output(QString)",
          "child_added(QSharedPointer<Task>)"},
         {"set_progress(double)", "set_status(QString)", "mark_as_finished()", "output_message(QString)"},
         {},
         {"name QString", "progress double writable", "status QString writable", "parent_Task QSharedPointer<Task>",
          "depth int"}},
        {TaskMonitor::staticMetaObject,
         {"task_created(QSharedPointer<Task>)", "task_removed(QSharedPointer<Task>)", "_task_added(Corvane::Task*)",
          "_task_finished(Corvane::Task*)", "_task_message_output(Corvane::Task*,QString)",
          "_task_progress_updated(Corvane::Task*)", "_task_status_line_updated(Corvane::Task*)"},
         {},
         {"task_added_slot(Corvane::Task*)", "task_finished_slot(Corvane::Task*)",
          "task_message_output_slot(Corvane::Task*,QString)", "task_progress_updated_slot(Corvane::Task*)",
          "task_status_line_updated_slot(Corvane::Task*)"},
         {}},
    };
    for (ObjectContract const& contract : contracts)
        Testing::expect_object_contract(contract);
    // The types that queued connections carry are known by these names once a monitor exists.
    TaskMonitor const monitor;
    EXPECT_NE(QMetaType::type("QSharedPointer<Task>"), QMetaType::UnknownType);
    EXPECT_NE(QMetaType::type("Corvane::Task*"), QMetaType::UnknownType);
}

} // namespace
} // namespace Corvane::GUI
