#pragma once

// A task monitor that keeps, for every task, its name, its status lines and
// how it finished, and frees finished tasks as the silent monitor does.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/task.h"
#include "runtime/task_monitor.h"

namespace Corvane::Testing {

struct TaskRecord {
    std::string name;
    std::vector<std::string> status_lines;
    bool finished = false;
    bool cancelled = false;
};

// Any thread may report; installed for the lifetime of a TaskLog.
class TaskLogMonitor : public TaskMonitor {
public:
    void task_added(Task* task) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        index_[task] = records_.size();
        records_.push_back({task->get_name(), {}, false, false});
    }
    void task_finished(Task* task) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            TaskRecord& record = records_[index_.at(task)];
            record.finished = true;
            record.cancelled = task->was_cancelled();
            index_.erase(task);
        }
        delete task;
    }
    void task_message_output(Task*, std::string const&) override {}
    void task_progress_updated(Task*) override {}
    void task_status_line_updated(Task* task) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        records_[index_.at(task)].status_lines.push_back(task->get_status_line());
    }
    // The records of the tasks with that name, in order of creation.
    std::vector<TaskRecord> named(std::string const& name) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<TaskRecord> found;
        for (auto const& record : records_)
            if (record.name == name)
                found.push_back(record);
        return found;
    }

private:
    mutable std::mutex mutex_;
    std::vector<TaskRecord> records_;
    std::map<Task*, std::size_t> index_;
};

class TaskLog {
public:
    TaskLog() : monitor_(new TaskLogMonitor()) { TaskMonitor::set_shared_task_monitor(monitor_); }
    ~TaskLog() { TaskMonitor::set_shared_task_monitor(new SilentTaskMonitor()); }
    std::vector<TaskRecord> checks() const { return monitor_->named("Checking refinement"); }

private:
    TaskLogMonitor* monitor_;
};

} // namespace Corvane::Testing
