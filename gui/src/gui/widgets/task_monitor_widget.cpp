/*
 * Keeps a column of task rows in step with the shared task monitor's signals. A created top-level
 * task appends a row; the layout then enlarges the content, and the scroll bar's range change
 * moves the view to the bottom. showTask searches the existing rows, opens those of the task's
 * ancestors and queues the final scroll.
 */
#include "gui/widgets/task_monitor_widget.h"

#include <QMetaObject>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

#include "core/task.h"
#include "core/task_monitor.h"
#include "core/theme.h"
#include "gui/widgets/mini_task.h"

namespace Corvane::GUI {

namespace {

// The theme's palette with the information panels' roles.
QPalette panel_palette()
{
    Theme const& theme = *Theme::instance();
    QPalette palette = theme.palette();
    palette.setBrush(QPalette::Window, QBrush(theme.base_color(), Qt::SolidPattern));
    palette.setBrush(QPalette::Text, QBrush(theme.primary_text_color(), Qt::SolidPattern));
    palette.setBrush(QPalette::WindowText, QBrush(theme.prompt_color(), Qt::SolidPattern));
    return palette;
}

} // namespace

TaskMonitorWidget::TaskMonitorWidget(QWidget* parent) : QScrollArea(parent)
{
    TaskMonitor* const monitor = TaskMonitor::shared_instance();
    connect(monitor, SIGNAL(task_created(QSharedPointer<Task>)), this, SLOT(task_created(QSharedPointer<Task>)));
    connect(monitor, SIGNAL(task_removed(QSharedPointer<Task>)), this, SLOT(task_removed(QSharedPointer<Task>)));
    // The range grows only once the layout has taken in a new row, so scrolling on this signal
    // reaches the real bottom, which scrolling right after addWidget could miss.
    connect(verticalScrollBar(), SIGNAL(rangeChanged(int, int)), this, SLOT(scroll_to_bottom()));
    setPalette(panel_palette());
    setWidgetResizable(true);

    content_ = new QWidget;
    content_->setGeometry(0, 0, 484, 298);
    content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout_ = new QVBoxLayout(content_);
    layout_->setSpacing(0);
    layout_->setContentsMargins(1, 1, 1, 1);
    layout_->setSizeConstraint(QLayout::SetMinAndMaxSize);
    setWidget(content_);
}

TaskMonitorWidget::~TaskMonitorWidget() = default;

// A child task's row is made by its parent's row.
void TaskMonitorWidget::task_created(QSharedPointer<Task> task)
{
    if (task->parent_task() != nullptr)
        return;
    auto* const row = new MiniTask(task, content_);
    // Separators go between rows only, so the first row gets none and three rows have two.
    if (layout_->count() > 0)
        layout_->addWidget(MiniTask::task_separator(content_));
    row->showChildren();
    layout_->addWidget(row);
    layout_->update();
}

void TaskMonitorWidget::task_removed(QSharedPointer<Task>)
{}

void TaskMonitorWidget::scroll_to_bottom()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// The pending layout changes, and the scrolling to the bottom they cause, happen before the row is scrolled
// into view.
void TaskMonitorWidget::showTask(QSharedPointer<Task> task)
{
    show();
    MiniTask* shown_row = nullptr;
    // The search covers all descendants, not just direct children, so rows nested inside other
    // rows are found too.
    QList<MiniTask*> const rows = findChildren<MiniTask*>();
    for (MiniTask* const row : rows) {
        if (row->task() == task)
            shown_row = row;
    }
    // A task without a row leaves the panel shown but not scrolled. For the others, the queued
    // call at the end has the row as its context object, so Qt drops the call if the row is
    // destroyed first.
    if (shown_row == nullptr)
        return;
    // Collects the whole chain of parents: for C under B under A the set is B and A. Their rows
    // are unfolded, while C's own section is left as it is.
    QSet<Task*> ancestors;
    for (QSharedPointer<Task> ancestor = task->parent_task(); ancestor != nullptr; ancestor = ancestor->parent_task())
        ancestors.insert(ancestor.data());
    for (MiniTask* const row : rows) {
        if (ancestors.contains(row->task().data()))
            row->showChildren();
    }
    // Without an event loop of its own, which could delete what called this slot.
    QMetaObject::invokeMethod(
        shown_row, [this, shown_row] { ensureWidgetVisible(shown_row, 50, 50); }, Qt::QueuedConnection);
}

} // namespace Corvane::GUI
