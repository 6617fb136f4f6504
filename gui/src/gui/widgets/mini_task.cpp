/*
 * Mirrors a task and its descendants as nested rows. The constructor connects to the task's
 * signals and copies its current name and status; after that the slots keep the light, the status
 * line and the children section up to date. A new child gets a separator and a MiniTask of its
 * own, which listens to its own task in the same way, so the rows grow into a tree. show_children_
 * carries a request to expand over to children that arrive later.
 */
#include "gui/widgets/mini_task.h"

#include <QFrame>
#include <QPalette>

#include "core/task.h"
#include "core/theme.h"

namespace Corvane::GUI {

namespace {

// Tool tips made from task names and status lines, which may look like markup (a CSPM sequence <a>).
QString plain_tool_tip(QString const& text)
{
    // Tool tips detect rich text by themselves; escaping the angle brackets first makes them show
    // the text literally.
    return Qt::convertFromPlainText(text);
}

// A copy of the palette with one role in one colour in every colour group.
QPalette with_role(QPalette palette, QPalette::ColorRole role, QColor const& color)
{
    palette.setBrush(role, QBrush(color, Qt::SolidPattern));
    return palette;
}

} // namespace

MiniTask::MiniTask(QSharedPointer<Task> const& task, QWidget* parent) : QWidget(parent), task_(task)
{
    setupUi(this);
    Task* const watched = task_.data();
    connect(watched, SIGNAL(finished(bool)), this, SLOT(task_finished(bool)));
    connect(watched, SIGNAL(status_changed(QString)), this, SLOT(task_status_changed(QString)));
    connect(watched, SIGNAL(progress_changed(double)), this, SLOT(task_progress_changed(double)));
    connect(watched, SIGNAL(message_output(QString)), this, SLOT(task_message_output(QString)));
    connect(watched, SIGNAL(child_added(QSharedPointer<Task>)), this, SLOT(task_child_added(QSharedPointer<Task>)));

    // A task without measurable progress never shows a pie.
    progressPulser->setMinimum(0);
    // Exactly -1.0 marks progress that cannot be measured and gives the empty range 0 to 0;
    // otherwise the pie runs from 0 to 100.
    progressPulser->setMaximum(task_->progress() == -1.0 ? 0 : 100);
    progressPulser->setDiameter(12);

    // The section's triangle lines up under the light.
    childrenWidget->setTriangleSize(progressPulser->width(), 8);
    childrenWidget->hide();

    statusLabel->setPalette(with_role(palette(), QPalette::WindowText, Theme::instance()->primary_text_color()));
    nameLabel->setText(task_->name());
    nameLabel->setToolTip(plain_tool_tip(task_->name()));
    if (!task_->status().isEmpty()) {
        statusLabel->setText(task_->status());
        statusLabel->setToolTip(plain_tool_tip(task_->status()));
    } else {
        statusLabel->hide();
    }

    progressPulser->setValue(0);
    progressPulser->setStatus(CircularProgressIndicator::Busy);
}

MiniTask::~MiniTask() = default;

void MiniTask::showChildren()
{
    // Set before the early return, so that a call made while there are no children still takes
    // effect in task_child_added.
    show_children_ = true;
    if (task_->child_tasks().isEmpty())
        return;
    if (childrenWidget->isHidden())
        childrenWidget->show();
    childrenWidget->setExpanded(true);
}

QFrame* MiniTask::task_separator(QWidget* parent)
{
    auto* const line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setLineWidth(1);
    // A plain QFrame line is drawn in the WindowText colour, hence that role. The parent must not
    // be null, as its palette is the starting point.
    line->setPalette(with_role(parent->palette(), QPalette::WindowText, Theme::instance()->highlight_color()));
    return line;
}

void MiniTask::task_finished(bool was_cancelled)
{
    progressPulser->setStatus(was_cancelled ? CircularProgressIndicator::Failed : CircularProgressIndicator::Succeeded);
    // The running time is divided by 1000 and printed with six significant digits: 1534 gives
    // 1.534 and 1234567 gives 1234.57.
    progressPulser->setToolTip(
        QStringLiteral("Finished in %1 seconds.").arg(task_->running_time() / 1000.0, 0, 'g', 6));
}

void MiniTask::task_status_changed(QString new_status)
{
    // An empty status hides the line instead of leaving a blank one; the next non-empty status
    // shows it again.
    if (new_status.isEmpty()) {
        statusLabel->hide();
        return;
    }
    statusLabel->show();
    statusLabel->setText(new_status);
    statusLabel->setToolTip(plain_tool_tip(new_status));
    statusLabel->repaint();
}

void MiniTask::task_progress_changed(double new_progress)
{
    // Turns a fraction into a percentage and cuts off the rest, so 0.999 gives 99 and only a full
    // 1.0 reaches 100.
    progressPulser->setValue(static_cast<int>(new_progress * 100));
}

void MiniTask::task_message_output(QString)
{}

void MiniTask::task_child_added(QSharedPointer<Task> child_task)
{
    if (childrenWidget->isHidden())
        childrenWidget->show();
    if (show_children_ && !childrenWidget->expanded())
        childrenWidget->setExpanded(true);
    // Read after the possible expansion above, so the new separator and row match the section's
    // final state and do not show inside a collapsed one.
    bool const expanded = childrenWidget->expanded();
    QFrame* const separator = task_separator(this);
    childTasksLayout->addWidget(separator);
    separator->setVisible(expanded);
    // The new row starts with show_children_ false, so expanding this section does not expand the
    // sections nested in it.
    auto* const child_row = new MiniTask(child_task, childrenWidget);
    childTasksLayout->addWidget(child_row);
    child_row->setVisible(expanded);
    update_child_title();
    // The slot takes no argument, so Qt drops the bool; a cancelled child counts as finished just
    // the same.
    connect(child_task.data(), SIGNAL(finished(bool)), this, SLOT(update_child_title()));
}

void MiniTask::update_child_title()
{
    // Counts afresh on each call instead of keeping a tally, so repeated signals cannot skew it.
    // One finished child out of three gives "Children (1/3 finished)".
    int finished = 0;
    for (QSharedPointer<Task> const& child : task_->child_tasks())
        finished += child->finished() ? 1 : 0;
    childrenWidget->setTitle(
        QStringLiteral("Children (%1/%2 finished)").arg(finished).arg(task_->child_tasks().size()));
    childrenWidget->update();
}

} // namespace Corvane::GUI
