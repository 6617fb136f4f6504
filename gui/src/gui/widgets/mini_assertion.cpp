/*
 * Drives one assertion row from two streams of signals. The assertion's own status changes lead to
 * update_display, which picks the light, the buttons and the final texts, while the shared task
 * monitor reports tasks, from which the row picks the direct children of the assertion's task and
 * echoes their status lines. Both streams write the same status label through show_status, so once
 * a verdict is in, the removal of a task must not overwrite it. Button clicks only pass requests
 * on; the row changes its look when the assertion reports back.
 */
#include "gui/widgets/mini_assertion.h"

#include "core/assertion_info_widget.h"
#include "core/input/interactive_assertion.h"
#include "core/task.h"
#include "core/task_monitor.h"
#include "core/theme.h"
#include "core/viewer_openers.h"
#include "gui/widgets/row_styling.h"
#include "refinement/assertion.h"

namespace Corvane::GUI {

MiniAssertion::MiniAssertion(QSharedPointer<InteractiveAssertion> const& assertion, SessionActionTracker& tracker,
                             QWidget* parent)
    : QWidget(parent), assertion_(assertion), tracker_(tracker)
{
    setupUi(this);
    progressPulser->setMinimum(0);
    progressPulser->setMaximum(0);
    progressPulser->setDiameter(12);
    statusLabel->setPalette(with_role(palette(), QPalette::WindowText, Theme::instance()->primary_text_color()));

    InteractiveAssertion* const watched = assertion_.data();
    // These string-based connections are matched by signature text at run time, so renaming a slot
    // or changing a parameter type still compiles but leaves the signal unconnected.
    connect(watched, SIGNAL(status_changed(InteractiveAssertion::Status)), this, SLOT(update_display()));
    connect(watched, SIGNAL(compilation_will_start()), this, SLOT(assertion_compilation_starting()));
    QObject* const monitor = TaskMonitor::shared_instance();
    if (monitor != nullptr) {
        connect(monitor, SIGNAL(task_created(QSharedPointer<Task>)), this, SLOT(task_created(QSharedPointer<Task>)));
        connect(monitor, SIGNAL(task_removed(QSharedPointer<Task>)), this, SLOT(task_finished(QSharedPointer<Task>)));
    }
    // The empty parentheses select the private slot, not the signal of the same name that carries
    // the assertion.
    connect(runAssertionButton, SIGNAL(clicked()), this, SLOT(run_assertion()));
    connect(debugButton, SIGNAL(clicked()), this, SLOT(debug_assertion()));
    connect(cancelButton, SIGNAL(clicked()), this, SLOT(cancel_assertion()));
    connect(infoButton, &QToolButton::clicked, infoButton, [this] { open_information_window(); });

    nameLabel->setText(assertion_->description());
    nameLabel->setToolTip(plain_tool_tip(assertion_->description()));

    // The label stays hidden until show_status first has something to say, so this must come
    // before update_display, which may show it at once for an assertion that already has a result.
    statusLabel->hide();
    update_display();
}

MiniAssertion::~MiniAssertion() = default;

void MiniAssertion::open_information_window()
{
    auto* const window = new AssertionInfoWidget(assertion_, tracker_, nullptr);
    window->show();
    place_left_of(*window, *this, *progressPulser);
}

void MiniAssertion::run_assertion()
{
    // Prepares the button while it is still hidden; update_display reveals it once the assertion
    // reports a busy status.
    cancelButton->setEnabled(true);
    Q_EMIT run_assertion(assertion_);
}

void MiniAssertion::cancel_assertion()
{
    assertion_->request_cancel();
    // Blocks a second click while the cancellation is pending; update_display keeps the button
    // disabled as long as the canceller reads cancelled.
    cancelButton->setEnabled(false);
}

void MiniAssertion::debug_assertion()
{
    auto const& opener = ViewerOpeners::assertion_debugger();
    if (opener)
        opener(assertion_, tracker_);
}

void MiniAssertion::assertion_compilation_starting()
{}

void MiniAssertion::show_status(QString const& text)
{
    statusLabel->show();
    statusLabel->setText(text);
    statusLabel->setToolTip(plain_tool_tip(text));
    // Paints at once instead of waiting for the event loop, so the text appears even if the GUI
    // thread is busy next.
    statusLabel->repaint();
}

void MiniAssertion::update_display()
{
    using Status = InteractiveAssertion::Status;
    auto const status = [this] { return assertion_->status(); };

    bool show_debug = false;
    if (status() == InteractiveAssertion::Finished) {
        boost::intrusive_ptr<Corvane::Assertion> const engine = assertion_->refinement_assertion();
        // A counterexample is worth debugging when a plain assertion failed (false == false) or a
        // negated one passed (true == true); in the two other combinations Debug stays hidden.
        show_debug = engine && !engine->counterexamples().empty() && engine->is_negated() == engine->passed();
    }
    debugButton->setVisible(show_debug);

    Status const now = status();
    bool const busy = now == InteractiveAssertion::Queued || now == InteractiveAssertion::Compiling ||
                      now == InteractiveAssertion::Checking;
    if (busy) {
        runAssertionButton->hide();
        cancelButton->show();
        cancelButton->setEnabled(!assertion_->canceller().cancelled());
    } else {
        // Check stays available after a failed compilation or when only compiled, but disappears
        // for good results and bad ones alike once the check is Finished.
        runAssertionButton->setVisible(now != InteractiveAssertion::Finished);
        cancelButton->hide();
        cancelButton->setEnabled(false);
    }

    switch (status()) {
    case InteractiveAssertion::NotStarted:
    case InteractiveAssertion::Queued:
    case InteractiveAssertion::Compiled: progressPulser->setStatus(CircularProgressIndicator::Inactive); break;
    case InteractiveAssertion::Compiling:
    case InteractiveAssertion::Checking: progressPulser->setStatus(CircularProgressIndicator::Busy); break;
    case InteractiveAssertion::CompilationFailed:
        progressPulser->setStatus(CircularProgressIndicator::Failed);
        show_status(QStringLiteral("Compilation Failed"));
        break;
    case InteractiveAssertion::Finished: {
        boost::intrusive_ptr<Corvane::Assertion> const engine = assertion_->refinement_assertion();
        bool const passed = engine && engine->passed();
        progressPulser->setStatus(passed ? CircularProgressIndicator::Succeeded : CircularProgressIndicator::Failed);
        show_status(passed ? QStringLiteral("Finished: Passed") : QStringLiteral("Finished: Failed"));
        break;
    }
    }
    // Comes after the switch so that "Cancelled" replaces a text set there; the light keeps the
    // colour chosen by the status.
    if (assertion_->canceller().cancelled())
        show_status(QStringLiteral("Cancelled"));
    progressPulser->update();
}

void MiniAssertion::task_created(QSharedPointer<Task> task)
{
    QSharedPointer<Task> const own = assertion_->task();
    // Keeps direct children only: a grandchild has one of those children as its parent and is
    // dropped, as is any task arriving while the assertion has no task of its own.
    if (own.isNull() || task.isNull() || task->parent_task() != own)
        return;
    connect(task.data(), SIGNAL(status_changed(QString)), this, SLOT(task_status_changed(QString)));
}

void MiniAssertion::task_status_changed(QString new_status)
{
    // sender() is null when the slot is called directly rather than by a signal, so this works
    // only through the connection made in task_created.
    auto* const task = qobject_cast<Task*>(sender());
    if (task == nullptr)
        return;
    displayed_task_ = task;
    status_map_[task] = new_status;
    show_status(new_status);
}

// Runs when the monitor removes a task. If the label was showing that task, it falls back to
// another one still in the map: with A and B recorded and B displayed, removing B brings back A's
// last text. The map is ordered by pointer, so the fallback is not necessarily the oldest or
// newest task.
void MiniAssertion::task_finished(QSharedPointer<Task> task)
{
    Task* const finished = task.data();
    status_map_.remove(finished);
    if (finished != displayed_task_)
        return;
    InteractiveAssertion::Status const now = assertion_->status();
    if (now == InteractiveAssertion::CompilationFailed || now == InteractiveAssertion::Finished)
        return;
    // With nothing left to show, the last text stays. displayed_task_ then still holds the removed
    // task's address, which is fit for comparison only.
    if (status_map_.isEmpty())
        return;
    displayed_task_ = status_map_.firstKey();
    show_status(status_map_.first());
}

} // namespace Corvane::GUI
