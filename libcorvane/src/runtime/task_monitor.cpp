#include "runtime/task_monitor.h"

#include <utility>

#include "runtime/task.h"

namespace Corvane {

std::shared_ptr<TaskMonitor> global_task_monitor;
std::mutex global_task_monitor_mutex;

namespace {

// Makes sure a monitor is there before any task can be created; the engine's
// start-up may replace it with its own silent monitor.
struct InstallSilentMonitor {
    InstallSilentMonitor()
    {
        std::lock_guard<std::mutex> lock(global_task_monitor_mutex);
        if (global_task_monitor == nullptr)
            global_task_monitor = std::make_shared<SilentTaskMonitor>();
    }
} const install_silent_monitor;

} // namespace

TaskMonitor* TaskMonitor::shared_task_monitor()
{
    return shared_task_monitor_reference().get();
}

std::shared_ptr<TaskMonitor> TaskMonitor::shared_task_monitor_reference()
{
    std::lock_guard<std::mutex> lock(global_task_monitor_mutex);
    return global_task_monitor;
}

void TaskMonitor::set_shared_task_monitor(TaskMonitor* monitor)
{
    std::shared_ptr<TaskMonitor> previous;
    {
        std::lock_guard<std::mutex> lock(global_task_monitor_mutex);
        if (monitor == global_task_monitor.get())
            return;
        previous = std::exchange(global_task_monitor, std::shared_ptr<TaskMonitor>(monitor));
    }
    // The previous monitor is released here, outside the lock, so that its
    // destructor may use the registry.
}

void SilentTaskMonitor::task_finished(Task* task)
{
    delete task;
}

} // namespace Corvane
