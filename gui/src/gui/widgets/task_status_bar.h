#pragma once

// The main window's status bar: on the left, one rich-text line on what the engine is doing (the task that
// just started, the task that just finished, or after two quiet seconds the task that everything waits
// for), whose task name is a link to that task in the task panel; on the right, the number of running
// tasks. It learns everything from the shared GUI task monitor.

#include <QSharedPointer>
#include <QStatusBar>
#include <QString>
#include <QTimer>

class QLabel;

namespace Corvane::GUI {

class Task;

// GUI thread only (the monitor and the tasks signal there). Names and status lines are shown literally:
// both are escaped before they go into the rich-text line.
class TaskStatusBar : public QStatusBar {
    Q_OBJECT

public:
    explicit TaskStatusBar(QWidget* parent = nullptr);
    ~TaskStatusBar() override;

    // The text stays until the next task event replaces it; the timeout is not used.
    void showMessage(QString const& text, int timeout = 0);
    void clearMessage();

    // Shows the format for the task, following its status line live; without a task the format as it is.
    void set_displayed_task(QString format, QSharedPointer<Task> task);

Q_SIGNALS:
    // The displayed task's link was activated.
    void show_task(QSharedPointer<Task> task);

private Q_SLOTS:
    void displayed_task_status_updated(QString status);
    void task_created(QSharedPointer<Task> task);
    void task_removed(QSharedPointer<Task> task);
    void timer_timeout();
    void update_task_counter();
    void show_displayed_task();

private:
    QTimer timer_;
    QLabel* message_label_;
    QLabel* counter_label_;
    QString message_format_;
    QSharedPointer<Task> displayed_task_;
};

} // namespace Corvane::GUI
