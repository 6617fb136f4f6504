#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <boost/noncopyable.hpp>

namespace Corvane {

class Task;

// Receives every event of every task. Calls arrive on whichever thread made the
// change, so a monitor must be safe to call from several threads at once.
class TaskMonitor : private boost::noncopyable {
public:
    virtual ~TaskMonitor() = default;

    virtual void task_added(Task* task) = 0;
    // The monitor owns the task from here on and must delete it.
    virtual void task_finished(Task* task) = 0;
    virtual void task_message_output(Task* task, std::string const& message) = 0;
    virtual void task_progress_updated(Task* task) = 0;
    virtual void task_status_line_updated(Task* task) = 0;

    // The process-wide monitor that every task reports to. A silent monitor is
    // installed while the engine loads, so it is never null. The pointer stays
    // valid until the monitor is replaced.
    static TaskMonitor* shared_task_monitor();
    // The shared monitor, kept alive for as long as the caller holds it: tasks
    // report through it, so a monitor replaced meanwhile is not freed under them.
    static std::shared_ptr<TaskMonitor> shared_task_monitor_reference();
    // Installs the monitor (taking ownership) and releases the previous one: it
    // is deleted at once, or when the last report still running through it ends.
    static void set_shared_task_monitor(TaskMonitor* monitor);
};

// Reference-counted, so that replacing the monitor while other threads report
// never frees it under them; read and replaced under global_task_monitor_mutex.
extern std::shared_ptr<TaskMonitor> global_task_monitor;
extern std::mutex global_task_monitor_mutex;

// Shows nothing; deletes finished tasks.
class SilentTaskMonitor : public TaskMonitor {
public:
    void task_added(Task*) override {}
    void task_finished(Task* task) override;
    void task_message_output(Task*, std::string const&) override {}
    void task_progress_updated(Task*) override {}
    void task_status_line_updated(Task*) override {}
};

} // namespace Corvane
