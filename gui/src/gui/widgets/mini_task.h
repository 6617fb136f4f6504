#pragma once

// One row of the task panel: a GUI task's status light (which doubles as a progress pie), its name, its
// current status line, and a collapsible "Children" section with one nested row per child task, so the
// whole task tree can be followed live. Also the thin separator line between rows of the main window's
// lists.

#include <QSharedPointer>
#include <QString>
#include <QWidget>

#include "ui_mini_task_widget.h"

class QFrame;

namespace Corvane::GUI {

class Task;

// GUI thread only (the task monitor emits every task signal there). The row keeps its task alive; it
// stays, with its final state, until its parent widget goes.
class MiniTask : public QWidget, public Ui::MiniTaskWidget {
    Q_OBJECT

public:
    MiniTask(QSharedPointer<Task> const& task, QWidget* parent);
    ~MiniTask() override;

    QSharedPointer<Task> task() const { return task_; }
    // Expands the children section now if there are children, and from now on whenever a child arrives.
    void showChildren();

    // A horizontal line in the theme's highlight colour; the caller adds it to its layout.
    static QFrame* task_separator(QWidget* parent);

private Q_SLOTS:
    void task_finished(bool was_cancelled);
    void task_status_changed(QString new_status);
    void task_progress_changed(double new_progress);
    void task_message_output(QString output);
    void task_child_added(QSharedPointer<Task> child_task);
    void update_child_title();

private:
    QSharedPointer<Task> task_;
    bool show_children_ = false;
};

} // namespace Corvane::GUI
