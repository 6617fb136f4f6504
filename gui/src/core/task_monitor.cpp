/*
 * Turns engine task callbacks into queued signals whose slots keep a table from engine task to GUI
 * task. The callbacks for creation, progress and status also queue a copy of the changing values
 * under a mutex, and each matching slot takes one copy back, so copies and events must stay paired
 * one to one. The table and the task count have no lock, because just the GUI thread uses them.
 */
#include "core/task_monitor.h"

#include <QMetaType>

#include "core/pretty_print.h"
#include "runtime/fatal_error.h"
#include "runtime/task.h"

namespace Corvane::GUI {

TaskMonitor::TaskMonitor()
{
    // A queued connection stores its arguments in an event, which needs their types registered by
    // name.
    qRegisterMetaType<QSharedPointer<Task>>("QSharedPointer<Task>");
    qRegisterMetaType<Corvane::Task*>("Corvane::Task*");
    // Queued even for a callback made on the GUI thread: a direct call would enter take_snapshot
    // while the callback still holds the same non-recursive mutex.
    connect(this, &TaskMonitor::_task_added, this, &TaskMonitor::task_added_slot, Qt::QueuedConnection);
    connect(this, &TaskMonitor::_task_finished, this, &TaskMonitor::task_finished_slot, Qt::QueuedConnection);
    connect(this, &TaskMonitor::_task_message_output, this, &TaskMonitor::task_message_output_slot,
            Qt::QueuedConnection);
    connect(this, &TaskMonitor::_task_progress_updated, this, &TaskMonitor::task_progress_updated_slot,
            Qt::QueuedConnection);
    connect(this, &TaskMonitor::_task_status_line_updated, this, &TaskMonitor::task_status_line_updated_slot,
            Qt::QueuedConnection);
}

TaskMonitor::~TaskMonitor() = default;

TaskMonitor* TaskMonitor::shared_instance()
{
    return dynamic_cast<TaskMonitor*>(Corvane::TaskMonitor::shared_task_monitor());
}

void TaskMonitor::task_added(Corvane::Task* task)
{
    // The engine reports a task from its constructor, once its name, parent and
    // progress are set and before any other thread knows it.
    std::lock_guard<std::mutex> lock(snapshots_mutex_);
    added_snapshots_.push_back({task, to_qstring(task->get_status_line()), task->get_progress()});
    Q_EMIT _task_added(task, QPrivateSignal());
}

void TaskMonitor::task_finished(Corvane::Task* task)
{
    Q_EMIT _task_finished(task, QPrivateSignal());
}

void TaskMonitor::task_message_output(Corvane::Task* task, std::string const& text)
{
    // Converted before posting, since the caller's string may be gone when the slot runs.
    Q_EMIT _task_message_output(task, to_qstring(text), QPrivateSignal());
}

void TaskMonitor::task_progress_updated(Corvane::Task* task)
{
    std::lock_guard<std::mutex> lock(snapshots_mutex_);
    // The status stays empty because the progress slot reads the progress alone.
    progress_snapshots_.push_back({task, QString(), task->get_progress()});
    Q_EMIT _task_progress_updated(task, QPrivateSignal());
}

void TaskMonitor::task_status_line_updated(Corvane::Task* task)
{
    std::lock_guard<std::mutex> lock(snapshots_mutex_);
    status_snapshots_.push_back({task, to_qstring(task->get_status_line()), 0.0});
    Q_EMIT _task_status_line_updated(task, QPrivateSignal());
}

TaskMonitor::Snapshot TaskMonitor::take_snapshot(std::deque<Snapshot>& queue, Corvane::Task* task)
{
    std::lock_guard<std::mutex> lock(snapshots_mutex_);
    // Each event was posted under the lock right after its copy was queued, so
    // events and copies come in the same order.
    CORVANE_ASSERT(!queue.empty() && queue.front().task == task);
    Snapshot snapshot = std::move(queue.front());
    queue.pop_front();
    return snapshot;
}

QSharedPointer<Task> TaskMonitor::gui_task_for_task(Corvane::Task const* task) const
{
    return tasks_.value(const_cast<Corvane::Task*>(task));
}

QList<QSharedPointer<Task>> TaskMonitor::tasks() const
{
    return tasks_.values();
}

void TaskMonitor::task_added_slot(Corvane::Task* task)
{
    Snapshot const snapshot = take_snapshot(added_snapshots_, task);
    QSharedPointer<Task> parent;
    // The parent's address serves just as a key; a parent no longer in the table leaves this GUI
    // task without one.
    if (Corvane::Task* const engine_parent = task->get_parent())
        parent = tasks_.value(engine_parent);
    QSharedPointer<Task> const gui_task(
        new Task(*task, to_qstring(task->get_name()), parent, snapshot.status, snapshot.progress));
    tasks_.insert(task, gui_task);
    ++outstanding_tasks_;
    if (parent)
        parent->add_child_task(gui_task);
    Q_EMIT task_created(gui_task);
}

void TaskMonitor::task_finished_slot(Corvane::Task* task)
{
    // This copy keeps the GUI task alive past its removal from the table, until the receivers of
    // task_removed have run.
    QSharedPointer<Task> const gui_task = tasks_.value(task);
    if (!gui_task) {
        // Never reported as created: not expected, but the task is ours to delete.
        delete task;
        return;
    }
    gui_task->mark_as_finished();
    // Removed before the delete, as a later engine task may be given the same address.
    tasks_.remove(task);
    delete task;
    --outstanding_tasks_;
    Q_EMIT task_removed(gui_task);
}

void TaskMonitor::task_message_output_slot(Corvane::Task* task, QString string)
{
    if (QSharedPointer<Task> const gui_task = tasks_.value(task))
        gui_task->output_message(string);
}

void TaskMonitor::task_progress_updated_slot(Corvane::Task* task)
{
    // Taken before the lookup: skipping it for an unknown task would leave a stale copy at the
    // front and fail the next event's assertion.
    Snapshot const snapshot = take_snapshot(progress_snapshots_, task);
    if (QSharedPointer<Task> const gui_task = tasks_.value(task))
        gui_task->set_progress(snapshot.progress);
}

void TaskMonitor::task_status_line_updated_slot(Corvane::Task* task)
{
    Snapshot const snapshot = take_snapshot(status_snapshots_, task);
    if (QSharedPointer<Task> const gui_task = tasks_.value(task))
        gui_task->set_status(snapshot.status);
}

} // namespace Corvane::GUI
