#include "runtime/task_monitor.h"

#include "runtime/task.h"

namespace Corvane {

std::atomic<TaskMonitor*> global_task_monitor{nullptr};

namespace {

// Makes sure a monitor is there before any task can be created; the engine's
// start-up may replace it with its own silent monitor.
struct InstallSilentMonitor {
    InstallSilentMonitor()
    {
        TaskMonitor* expected = nullptr;
        auto* monitor = new SilentTaskMonitor;
        if (!global_task_monitor.compare_exchange_strong(expected, monitor))
            delete monitor;
    }
} const install_silent_monitor;

} // namespace

TaskMonitor* TaskMonitor::shared_task_monitor()
{
    return global_task_monitor.load(std::memory_order_acquire);
}

void TaskMonitor::set_shared_task_monitor(TaskMonitor* monitor)
{
    TaskMonitor* previous = global_task_monitor.exchange(monitor, std::memory_order_acq_rel);
    if (previous != monitor)
        delete previous;
}

void SilentTaskMonitor::task_finished(Task* task)
{
    delete task;
}

} // namespace Corvane
