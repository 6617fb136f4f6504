#pragma once

// The graphical program's shared task monitor: every report of the engine's task
// tree, made on whichever thread does the work, is posted to the GUI thread,
// where one GUI task (task.h) mirrors each outstanding engine task. Finished
// engine tasks are deleted here, on the GUI thread, once every report posted
// before their finish has been handled.

#include <deque>
#include <mutex>
#include <utility>

#include <QList>
#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include "core/task.h"
#include "runtime/task.h"
#include "runtime/task_monitor.h"

Q_DECLARE_METATYPE(Corvane::Task*)

namespace Corvane::GUI {

// Made on the GUI thread and installed with Corvane::TaskMonitor::
// set_shared_task_monitor, which owns it from then on. The engine callbacks may
// be called from any thread; everything else runs on the GUI thread. Between two
// slot runs the table holds exactly the engine tasks whose creation has been
// handled and whose finish has not. Destroying the monitor drops its GUI tasks;
// engine tasks still outstanding are not deleted.
class TaskMonitor : public QObject, public Corvane::TaskMonitor {
    Q_OBJECT

public:
    TaskMonitor();
    ~TaskMonitor() override;

    // The engine's shared monitor as a GUI monitor; null when it is none.
    static TaskMonitor* shared_instance();

    // Each posts its report to the GUI thread, also when called there.
    void task_added(Corvane::Task* task) override;
    void task_finished(Corvane::Task* task) override;
    void task_message_output(Corvane::Task* task, std::string const& text) override;
    void task_progress_updated(Corvane::Task* task) override;
    void task_status_line_updated(Corvane::Task* task) override;

    // The GUI task of an outstanding engine task, else null.
    QSharedPointer<Task> gui_task_for_task(Corvane::Task const* task) const;
    // The GUI tasks of every outstanding engine task, by engine task address.
    QList<QSharedPointer<Task>> tasks() const;
    int outstanding_tasks() const { return outstanding_tasks_; }

Q_SIGNALS:
    // The task is in the table and its parent's child_added has been emitted.
    void task_created(QSharedPointer<Task> task);
    // The task has finished and is no longer in the table.
    void task_removed(QSharedPointer<Task> task);

    void _task_added(Corvane::Task* task, QPrivateSignal);
    void _task_finished(Corvane::Task* task, QPrivateSignal);
    void _task_message_output(Corvane::Task* task, QString string, QPrivateSignal);
    void _task_progress_updated(Corvane::Task* task, QPrivateSignal);
    void _task_status_line_updated(Corvane::Task* task, QPrivateSignal);

private Q_SLOTS:
    void task_added_slot(Corvane::Task* task);
    void task_finished_slot(Corvane::Task* task);
    void task_message_output_slot(Corvane::Task* task, QString string);
    void task_progress_updated_slot(Corvane::Task* task);
    void task_status_line_updated_slot(Corvane::Task* task);

private:
    // The engine task's status line and progress, which its working thread
    // rewrites without a lock, are copied by the callback on that thread and
    // queued here in posting order: each slot takes the copy its event stands for.
    struct Snapshot {
        Corvane::Task* task;
        QString status;
        double progress;
    };
    Snapshot take_snapshot(std::deque<Snapshot>& queue, Corvane::Task* task);

    QMap<Corvane::Task*, QSharedPointer<Task>> tasks_;
    int outstanding_tasks_ = 0;

    // Guards the queues, and makes each copy and the posting of its event one step.
    std::mutex snapshots_mutex_;
    std::deque<Snapshot> added_snapshots_;
    std::deque<Snapshot> progress_snapshots_;
    std::deque<Snapshot> status_snapshots_;
};

} // namespace Corvane::GUI
