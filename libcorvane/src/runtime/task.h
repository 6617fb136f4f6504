#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include <boost/format/format_fwd.hpp>
#include <boost/noncopyable.hpp>

namespace Corvane {

// Guards the child sets of all tasks and the links between tasks.
extern std::mutex child_tasks_mutex;

// One activity in a tree of activities, reporting progress, a status line and
// messages to the shared task monitor. The owner finishes it exactly once with
// mark_as_finished, which hands it to the shared monitor for deletion.
class Task : private boost::noncopyable {
public:
    // A task without progress reports -1.0 until its progress is first set.
    Task(std::string const& name, Task* parent, bool has_progress);
    virtual ~Task();

    void child_task_added(Task* child);
    void child_task_will_remove(Task* child);
    std::set<Task*> get_child_tasks() const;

    std::string const& get_name() const { return name_; }
    std::string const& get_status_line() const { return status_line_; }
    // Null for a root task, and once the parent has been deleted.
    Task* get_parent() const { return parent_.load(std::memory_order_acquire); }
    double get_progress() const { return progress_; }
    bool get_finished() const { return finished_; }
    bool was_cancelled() const { return cancelled_; }

    void set_progress(double progress);
    void set_status_line(std::string const& status_line);
    void set_status_line(boost::format const& status_line);
    void output_info_string(std::string const& message);
    void output_info_string(boost::format const& message);

    // Hands the task to the shared monitor: the caller must not touch it again.
    void mark_as_finished(bool cancelled);

private:
    std::atomic<Task*> parent_;
    std::set<Task*> children_;
    std::string const name_;
    std::string status_line_;
    double progress_;
    bool finished_ = false;
    bool cancelled_ = false;
};

// Finishes a task (as not cancelled) when it goes out of scope, also while an
// exception unwinds, and forwards progress and status lines to it.
class AutoFinishingTask : private boost::noncopyable {
public:
    explicit AutoFinishingTask(Task* task) : task_(task) {}
    ~AutoFinishingTask() { task_->mark_as_finished(false); }

    Task* task() const { return task_; }
    void set_progress(double progress) { task_->set_progress(progress); }
    void set_status_line(std::string const& status_line) { task_->set_status_line(status_line); }
    void set_status_line(boost::format const& status_line) { task_->set_status_line(status_line); }

private:
    Task* task_;
};

} // namespace Corvane
