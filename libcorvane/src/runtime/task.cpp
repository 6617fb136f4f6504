/*
 * Keeps a tree of tasks and passes each change on to the shared monitor. Every report takes its
 * own reference to the monitor, so a replacement made meanwhile cannot free it during the call.
 * The links between parents and children are guarded by one mutex for all tasks, whereas names,
 * progress, status and flags are written without it. A task's life ends in mark_as_finished, after
 * which the monitor owns it.
 */
#include "runtime/task.h"

#include <boost/format.hpp>

#include "runtime/task_monitor.h"

namespace Corvane {

std::mutex child_tasks_mutex;

Task::Task(std::string const& name, Task* parent, bool has_progress)
    : parent_(parent), name_(name), progress_(has_progress ? 0.0 : -1.0)
{
    // The monitor hears of the task before the parent lists it, and before a derived class's
    // constructor has run.
    TaskMonitor::shared_task_monitor_reference()->task_added(this);
    if (parent != nullptr)
        parent->child_task_added(this);
}

Task::~Task()
{
    // Unlinking from the parent and detaching the children happen under one lock,
    // so a child and its parent may be deleted in either order on any threads.
    std::lock_guard<std::mutex> lock(child_tasks_mutex);
    // Erases directly, because child_task_will_remove would lock the same non-recursive mutex
    // again.
    if (Task* parent = parent_.load(std::memory_order_relaxed))
        parent->children_.erase(this);
    for (Task* child : children_)
        child->parent_.store(nullptr, std::memory_order_release);
}

void Task::child_task_added(Task* child)
{
    std::lock_guard<std::mutex> lock(child_tasks_mutex);
    children_.insert(child);
}

void Task::child_task_will_remove(Task* child)
{
    std::lock_guard<std::mutex> lock(child_tasks_mutex);
    children_.erase(child);
}

std::set<Task*> Task::get_child_tasks() const
{
    std::lock_guard<std::mutex> lock(child_tasks_mutex);
    return children_;
}

void Task::set_progress(double progress)
{
    progress_ = progress;
    TaskMonitor::shared_task_monitor_reference()->task_progress_updated(this);
}

void Task::set_status_line(std::string const& status_line)
{
    status_line_ = status_line;
    TaskMonitor::shared_task_monitor_reference()->task_status_line_updated(this);
}

void Task::set_status_line(boost::format const& status_line)
{
    set_status_line(status_line.str());
}

void Task::output_info_string(std::string const& message)
{
    TaskMonitor::shared_task_monitor_reference()->task_message_output(this, message);
}

void Task::output_info_string(boost::format const& message)
{
    output_info_string(message.str());
}

void Task::mark_as_finished(bool cancelled)
{
    // Both flags are set before the call, since the monitor may delete the task in it.
    cancelled_ = cancelled;
    finished_ = true;
    TaskMonitor::shared_task_monitor_reference()->task_finished(this);
}

} // namespace Corvane
