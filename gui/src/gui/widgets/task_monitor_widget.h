#pragma once

// The main window's task panel: a scrolling column with one task row for every top-level task the engine
// starts in the session, each row holding the tree of its sub-tasks. New rows come at the bottom and the
// view follows them; showTask unfolds the way to a task and scrolls it into view.

#include <QScrollArea>
#include <QSharedPointer>

class QVBoxLayout;

namespace Corvane::GUI {

class Task;

// GUI thread only (the shared GUI task monitor signals there). Rows are only ever added: finished tasks
// keep their rows for the rest of the session.
class TaskMonitorWidget : public QScrollArea {
    Q_OBJECT

public:
    explicit TaskMonitorWidget(QWidget* parent = nullptr);
    ~TaskMonitorWidget() override;

public Q_SLOTS:
    // Shows the panel; when it holds the task's row, expands the sections of the task's ancestors and
    // scrolls the row into view, 50 pixels from the edges where possible.
    void showTask(QSharedPointer<Task> task);

private Q_SLOTS:
    void task_created(QSharedPointer<Task> task);
    void task_removed(QSharedPointer<Task> task);
    void scroll_to_bottom();

private:
    QWidget* content_;
    QVBoxLayout* layout_;
};

} // namespace Corvane::GUI
