/*
 * Shows one line about a task, with a link to it, beside a count of the running tasks. Each
 * creation or removal replaces the message at once and restarts a two-second single-shot timer;
 * when that runs out, the message turns to the task the others wait for, or is cleared. The
 * message passes through set_displayed_task, which stores the format and the task and follows the
 * task's status, so later status changes refill the same format.
 */
#include "gui/widgets/task_status_bar.h"

#include <QLabel>

#include "core/task.h"
#include "core/task_monitor.h"

namespace Corvane::GUI {

namespace {

QString started_format()
{
    // %1 is the task's name and %2 its status. The link target is just a marker: the slot
    // connected to linkActivated takes no argument and uses the displayed task.
    return QStringLiteral("Started: <a href=\"open_task\">%1</a> (%2)");
}

QString blocked_format()
{
    return QStringLiteral("Blocked by: <a href=\"open_task\">%1</a> (%2)");
}

// Whether every child of the task has finished (a task without children has).
bool waits_on_no_child(Task const& task)
{
    for (QSharedPointer<Task> const& child : task.child_tasks()) {
        if (!child->finished())
            return false;
    }
    return true;
}

} // namespace

TaskStatusBar::TaskStatusBar(QWidget* parent)
    : QStatusBar(parent), message_label_(new QLabel), counter_label_(new QLabel)
{
    addPermanentWidget(counter_label_, 0);
    // An explicit minimum of one pixel overrides the label's own minimum size, so a long message
    // cannot force the window to stay wide.
    message_label_->setMinimumWidth(1);
    message_label_->setMinimumHeight(1);
    message_label_->setTextFormat(Qt::RichText);
    message_label_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(message_label_, SIGNAL(linkActivated(QString)), this, SLOT(show_displayed_task()));
    addWidget(message_label_, 0);

    TaskMonitor* const monitor = TaskMonitor::shared_instance();
    connect(monitor, SIGNAL(task_created(QSharedPointer<Task>)), this, SLOT(task_created(QSharedPointer<Task>)));
    connect(monitor, SIGNAL(task_removed(QSharedPointer<Task>)), this, SLOT(task_removed(QSharedPointer<Task>)));
    connect(monitor, SIGNAL(task_created(QSharedPointer<Task>)), this, SLOT(update_task_counter()));
    connect(monitor, SIGNAL(task_removed(QSharedPointer<Task>)), this, SLOT(update_task_counter()));

    // Each start() restarts the countdown, so during a burst of events the timeout comes two
    // seconds after the last one. The timeout does not start it again.
    timer_.setInterval(2000);
    timer_.setSingleShot(true);
    connect(&timer_, SIGNAL(timeout()), this, SLOT(timer_timeout()));
}

TaskStatusBar::~TaskStatusBar() = default;

// The second argument is ignored: a text stays until another call replaces it.
void TaskStatusBar::showMessage(QString const& text, int)
{
    message_label_->setText(text);
}

void TaskStatusBar::clearMessage()
{
    message_label_->setText(QStringLiteral(""));
}

void TaskStatusBar::set_displayed_task(QString format, QSharedPointer<Task> task)
{
    // The old task must be disconnected before the pointer is replaced, or its status changes
    // would still rewrite the message. It also prevents a double connection when the same task is
    // set again.
    if (displayed_task_ != nullptr) {
        disconnect(displayed_task_.data(), SIGNAL(status_changed(QString)), this,
                   SLOT(displayed_task_status_updated(QString)));
    }
    message_format_ = std::move(format);
    displayed_task_ = std::move(task);
    if (displayed_task_ != nullptr) {
        connect(displayed_task_.data(), SIGNAL(status_changed(QString)), this,
                SLOT(displayed_task_status_updated(QString)));
    }
    // Fills the label at once instead of waiting for the next status change.
    displayed_task_status_updated(displayed_task_ != nullptr ? displayed_task_->status() : QString());
}

// Status lines carry script text (a sequence <a>), so they are escaped like the name.
void TaskStatusBar::displayed_task_status_updated(QString status)
{
    // Without a task the format is already the finished text and is shown as it stands.
    if (displayed_task_ == nullptr) {
        showMessage(message_format_);
        return;
    }
    if (status.isEmpty())
        status = QStringLiteral("Started");
    // The two-argument arg() fills both places in one pass, so a task name that itself contains %2
    // is not substituted again.
    showMessage(message_format_.arg(displayed_task_->name().toHtmlEscaped(), status.toHtmlEscaped()));
}

void TaskStatusBar::task_created(QSharedPointer<Task> task)
{
    set_displayed_task(started_format(), task);
    timer_.start();
}

void TaskStatusBar::task_removed(QSharedPointer<Task> task)
{
    // The name is escaped and inserted here because no task is kept to fill it in later.
    set_displayed_task(QStringLiteral("Finished: %1").arg(task->name().toHtmlEscaped()), nullptr);
    timer_.start();
}

void TaskStatusBar::update_task_counter()
{
    int const running = TaskMonitor::shared_instance()->tasks().size();
    if (running == 0)
        counter_label_->setText(QStringLiteral("No tasks running"));
    else if (running == 1)
        counter_label_->setText(QStringLiteral("1 task running"));
    else
        counter_label_->setText(QStringLiteral("%1 tasks running").arg(running));
}

// The longest-running task that waits on no unfinished child is the one everything waits for.
void TaskStatusBar::timer_timeout()
{
    QList<QSharedPointer<Task>> const tasks = TaskMonitor::shared_instance()->tasks();
    if (tasks.isEmpty()) {
        clearMessage();
        return;
    }
    QSharedPointer<Task> blocking;
    for (QSharedPointer<Task> const& task : tasks) {
        // If A has run 9 seconds but has an unfinished child B at 4, and C has run 3, A is skipped
        // and B is chosen. On equal times the earlier one in the list stays.
        if (waits_on_no_child(*task) && (blocking == nullptr || task->running_time() > blocking->running_time()))
            blocking = task;
    }
    if (blocking != nullptr)
        set_displayed_task(blocked_format(), blocking);
    else
        clearMessage();
}

void TaskStatusBar::show_displayed_task()
{
    if (displayed_task_ != nullptr)
        Q_EMIT show_task(displayed_task_);
}

} // namespace Corvane::GUI
