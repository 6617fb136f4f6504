#pragma once

// The GUI thread's mirror of one engine task: its name, status line, progress,
// times, parent and children, announced by signals that the status bar, the task
// list and the assertion rows connect to. The GUI task monitor makes and updates
// the mirrors; see task_monitor.h.

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QWeakPointer>

namespace Corvane {
class Task;
} // namespace Corvane

namespace Corvane::GUI {

// Always held by QSharedPointer: by the monitor while the engine task is
// outstanding, by its parent's child set and by receivers that keep it. A child
// links to its parent weakly, so a child never keeps its parent alive, while a
// parent keeps its children. Lives on the GUI thread, which alone reads and
// writes it. The engine task is not owned and is gone once the task has finished.
class Task : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(double progress READ progress WRITE set_progress)
    Q_PROPERTY(QString status READ status WRITE set_status)
    Q_PROPERTY(QSharedPointer<Task> parent_Task READ parent_task)
    Q_PROPERTY(uint depth READ depth)

public:
    // Reads the engine task's status line and progress: only where nothing may
    // change them meanwhile. Texts are stored trimmed; emits nothing.
    Task(Corvane::Task& task, QString const& name, QSharedPointer<Task> parent);
    // With the status line and progress taken on the thread that last changed them.
    Task(Corvane::Task& task, QString const& name, QSharedPointer<Task> parent, QString const& status, double progress);
    ~Task() override;

    QString const& name() const { return name_; }
    QString const& status() const { return status_; }
    // 0.0 to 1.0; -1.0 while indeterminate; 1.0 once finished.
    double progress() const { return progress_; }
    bool finished() const { return finished_; }
    bool was_cancelled() const { return was_cancelled_; }
    // 0 for a root, else the parent's depth plus 1.
    int depth() const { return depth_; }
    // Null for a root, and once nothing else holds the parent.
    QSharedPointer<Task> parent_task() const { return parent_.toStrongRef(); }
    QSet<QSharedPointer<Task>> const& child_tasks() const { return child_tasks_; }
    QDateTime start_time() const { return start_time_; }
    // Null until finished.
    QDateTime finish_time() const { return finish_time_; }
    // Milliseconds from the start to now; grows on after the finish.
    qint64 running_time() const;

    // Adds the child (once) and emits child_added, also for a child already there.
    void add_child_task(QSharedPointer<Task> child);

public Q_SLOTS:
    // Each emits its signal, also when the value is unchanged.
    void set_progress(double progress);
    void set_status(QString const& status);
    // Finished, cancelled as the engine task was, status "Finished" or
    // "Finished: <status>", progress 1.0, finish time now; then finished().
    void mark_as_finished();
    // Emits message_output with the trimmed text; messages are not kept.
    void output_message(QString const& message);

Q_SIGNALS:
    void finished(bool was_cancelled);
    void status_changed(QString const& new_status);
    void progress_changed(double new_progress);
    void message_output(QString const& output);
    void child_added(QSharedPointer<Task> child_task);

private:
    Corvane::Task& task_;
    QString const name_;
    QString status_;
    double progress_;
    bool finished_ = false;
    bool was_cancelled_ = false;
    int const depth_;
    QSet<QSharedPointer<Task>> child_tasks_;
    QWeakPointer<Task> parent_;
    QDateTime const start_time_;
    QDateTime finish_time_;
};

} // namespace Corvane::GUI
