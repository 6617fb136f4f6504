/*
 * Mirrors an engine task in a QObject whose setters store the new value before they emit, so a
 * slot that reads the object back sees it. Finishing goes through the same setters, so receivers
 * of status and progress need no special case for the end.
 */
#include "core/task.h"

#include "core/pretty_print.h"
#include "runtime/task.h"

namespace Corvane::GUI {

Task::Task(Corvane::Task& task, QString const& name, QSharedPointer<Task> parent)
    : Task(task, name, std::move(parent), to_qstring(task.get_status_line()), task.get_progress())
{}

// Links upwards only: the parent does not know this child until add_child_task() is called on it.
Task::Task(Corvane::Task& task, QString const& name, QSharedPointer<Task> parent, QString const& status,
           double progress)
    : task_(task), name_(name.trimmed()), status_(status.trimmed()), progress_(progress),
      depth_(parent ? parent->depth() + 1 : 0), parent_(parent), start_time_(QDateTime::currentDateTime())
{}

Task::~Task() = default;

qint64 Task::running_time() const
{
    return start_time_.msecsTo(QDateTime::currentDateTime());
}

void Task::add_child_task(QSharedPointer<Task> child)
{
    child_tasks_.insert(child);
    Q_EMIT child_added(child);
}

void Task::set_progress(double progress)
{
    progress_ = progress;
    Q_EMIT progress_changed(progress_);
}

void Task::set_status(QString const& status)
{
    status_ = status.trimmed();
    Q_EMIT status_changed(status_);
}

void Task::mark_as_finished()
{
    // Set first, so slots run by the status and progress signals below already see finished()
    // true, though finish_time() is still null for them.
    finished_ = true;
    was_cancelled_ = task_.was_cancelled();
    set_status(status_.isEmpty() ? QStringLiteral("Finished") : QStringLiteral("Finished: %1").arg(status_));
    set_progress(1.0);
    finish_time_ = QDateTime::currentDateTime();
    Q_EMIT finished(was_cancelled_);
}

void Task::output_message(QString const& message)
{
    Q_EMIT message_output(message.trimmed());
}

} // namespace Corvane::GUI
