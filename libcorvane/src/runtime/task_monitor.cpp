#include "runtime/task_monitor.h"

#include "runtime/task.h"

namespace Corvane {

std::atomic<std::shared_ptr<TaskMonitor>> global_task_monitor;

namespace {

// Makes sure a monitor is there before any task can be created; the engine's
// start-up may replace it with its own silent monitor.
struct InstallSilentMonitor {
    InstallSilentMonitor()
    {
        std::shared_ptr<TaskMonitor> expected;
        global_task_monitor.compare_exchange_strong(expected, std::make_shared<SilentTaskMonitor>());
    }
} const install_silent_monitor;

} // namespace

TaskMonitor* TaskMonitor::shared_task_monitor()
{
    return global_task_monitor.load().get();
}

std::shared_ptr<TaskMonitor> TaskMonitor::shared_task_monitor_reference()
{
    return global_task_monitor.load();
}

void TaskMonitor::set_shared_task_monitor(TaskMonitor* monitor)
{
    if (monitor == shared_task_monitor())
        return;
    global_task_monitor.store(std::shared_ptr<TaskMonitor>(monitor));
}

void SilentTaskMonitor::task_finished(Task* task)
{
    delete task;
}

} // namespace Corvane
