// The meta-objects of the tracker, the GUI task and the GUI task monitor: what windows that connect by
// signature text and read properties by name rely on.
#include <string>
#include <vector>

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>

#include <gtest/gtest.h>

#include "core/session_action_tracker.h"
#include "core/task.h"
#include "core/task_monitor.h"

namespace Corvane::GUI {
namespace {

struct Contract {
    QMetaObject const& meta_object;
    // By index among the class's own methods: its signals first, then its slots.
    std::vector<std::string> signals;
    std::vector<std::string> public_slots;
    std::vector<std::string> private_slots;
    // "name type" for a read-only property, "name type writable" otherwise.
    std::vector<std::string> properties;
};

std::vector<std::string> methods(QMetaObject const& meta_object, QMetaMethod::MethodType type,
                                 QMetaMethod::Access access)
{
    std::vector<std::string> found;
    for (int i = meta_object.methodOffset(); i < meta_object.methodCount(); ++i) {
        QMetaMethod const method = meta_object.method(i);
        if (method.methodType() == type && (type == QMetaMethod::Signal || method.access() == access))
            found.push_back(method.methodSignature().toStdString());
    }
    return found;
}

TEST(ObjectContract, SignalsSlotsAndPropertiesOfTheTrackerTheTaskAndTheMonitor)
{
    std::vector<Contract> const contracts{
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
    for (Contract const& contract : contracts) {
        QMetaObject const& meta_object = contract.meta_object;
        SCOPED_TRACE(meta_object.className());
        EXPECT_EQ(methods(meta_object, QMetaMethod::Signal, QMetaMethod::Public), contract.signals);
        // Signals come first, so a signal's index among the class's methods is its signal index.
        for (std::size_t i = 0; i < contract.signals.size(); ++i)
            EXPECT_EQ(meta_object.indexOfSignal(contract.signals[i].c_str()) - meta_object.methodOffset(),
                      static_cast<int>(i))
                << contract.signals[i];
        EXPECT_EQ(methods(meta_object, QMetaMethod::Slot, QMetaMethod::Public), contract.public_slots);
        EXPECT_EQ(methods(meta_object, QMetaMethod::Slot, QMetaMethod::Private), contract.private_slots);
        EXPECT_EQ(methods(meta_object, QMetaMethod::Slot, QMetaMethod::Protected), std::vector<std::string>{});
        std::vector<std::string> properties;
        for (int i = meta_object.propertyOffset(); i < meta_object.propertyCount(); ++i) {
            QMetaProperty const property = meta_object.property(i);
            properties.push_back(std::string(property.name()) + " " + property.typeName() +
                                 (property.isWritable() ? " writable" : ""));
        }
        EXPECT_EQ(properties, contract.properties);
    }
    // The types that queued connections carry are known by these names once a monitor exists.
    TaskMonitor const monitor;
    EXPECT_NE(QMetaType::type("QSharedPointer<Task>"), QMetaType::UnknownType);
    EXPECT_NE(QMetaType::type("Corvane::Task*"), QMetaType::UnknownType);
}

} // namespace
} // namespace Corvane::GUI
