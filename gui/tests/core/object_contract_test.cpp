// The meta-objects of the six session objects (tracker, assertion, print statement, session, GUI task
// and GUI task monitor): what windows that connect by
// signature text and read properties by name rely on.
#include <string>
#include <vector>

#include <QMetaType>

#include <gtest/gtest.h>

#include "core/session_action_tracker.h"
#include "core/task.h"
#include "core/task_monitor.h"
#include "session_object_contracts.h"

namespace Corvane::GUI {
namespace {

using Testing::ObjectContract;

TEST(ObjectContract, SignalsSlotsAndPropertiesOfTheSixSessionObjects)
{
    for (ObjectContract const& contract : Testing::session_object_contracts())
        Testing::expect_object_contract(contract);
    // The types that queued connections carry are known by these names once a monitor exists.
    TaskMonitor const monitor;
    EXPECT_NE(QMetaType::type("QSharedPointer<Task>"), QMetaType::UnknownType);
    EXPECT_NE(QMetaType::type("Corvane::Task*"), QMetaType::UnknownType);
}

} // namespace
} // namespace Corvane::GUI
