/*
 * Ties a tree view of states to a model that loads rows on worker threads, a delegate that paints
 * them, and a spinner. The end of a load comes back through operation_finished, which sets the
 * title the first time and later folds a row whose load was cancelled. Selecting a row looks up
 * its equals in the model and passes them to the delegate. The spinner, the Cancel action and
 * closing share the model's canceller.
 */
#include "gui/probe/probe_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QMetaObject>
#include <QSet>

#include "core/session_action_tracker.h"
#include "core/theme.h"
#include "errors/compiler_error.h"
#include "gui/assertion_debug_window.h"
#include "gui/divisible_node.h"
#include "gui/node_inspector_window.h"
#include "gui/probe/probeable.h"
#include "gui/probe/probeable_model.h"
#include "gui/widgets/html_rendering_delegate.h"
#include "gui/widgets/progress_spinner.h"
#include "gui/window_settings.h"
#include "runtime/cancellation.h"
#include "runtime/flag.h"
#include "runtime/options.h"

namespace Corvane::GUI {

namespace {

// The class names match the HTML that ProbeableItem::describe writes, and white-space: pre keeps
// the line breaks inside messages.
QString style_sheet(QColor const& event, QColor const& machine, QColor const& error, QColor const& warning)
{
    return QStringLiteral("span.event { color: %1; }\nspan.machine { color: %2; }\n.error { color: %3; white-space: "
                          "pre; }\n.warning { color: %4; white-space: pre; }\n")
        .arg(event.name(), machine.name(), error.name(), warning.name());
}

} // namespace

// The session is copied in the initialiser list because the model's constructor later releases the
// probeable, leaving the caller's pointer empty.
ProbeWindow::ProbeWindow(std::unique_ptr<Probeable>& probeable, SessionActionTracker& tracker, QWidget* parent)
    : QWidget(parent), session_(probeable->session()), tracker_(tracker),
      delegate_(std::make_unique<HTMLRenderingDelegate>())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setupUi(this);
    setWindowTitle(QStringLiteral("Evaluating"));

    Theme const& theme = *Theme::instance();
    spinner_ = new ProgressSpinner(this);
    spinner_->setFadeParent(true);
    spinner_->setMessageWithEllipsis(QStringLiteral("Evaluating"));
    spinner_->setFont(theme.standard_font());

    setPalette(theme.palette());
    setFont(theme.fixed_width_font());
    traceLabel->setAutoFillBackground(true);
    QPalette label_palette = palette();
    label_palette.setBrush(QPalette::All, QPalette::WindowText, theme.prompt_color());
    traceLabel->setPalette(label_palette);
    label_palette.setBrush(QPalette::All, QPalette::WindowText, theme.error_color());
    sessionAgeLabel->setPalette(label_palette);

    auto* const close_action = new QAction(QStringLiteral("Close"), this);
    close_action->setShortcuts(QKeySequence::Close);
    connect(close_action, SIGNAL(triggered()), this, SLOT(close()));
    addAction(close_action);

    stylesheet_ =
        style_sheet(theme.prompt_color(), theme.primary_text_color(), theme.error_color(), theme.warning_color());
    highlight_stylesheet_ =
        style_sheet(theme.prompt_color(), theme.error_color(), theme.error_color(), theme.warning_color());

    model_ = new ProbeableModel(probeable, tracker_, this);
    model_->initialise();

    connect(model_, SIGNAL(operation_started()), spinner_, SLOT(startAfterDelay()), Qt::QueuedConnection);
    connect(model_, SIGNAL(operation_finished(QModelIndex)), spinner_, SLOT(stop()), Qt::QueuedConnection);
    connect(model_, SIGNAL(operation_finished(QModelIndex)), this, SLOT(operation_finished(QModelIndex)));
    // Connected before setModel(), since Qt runs direct slots in order of connection: the delegate
    // hears of a changed row before the view repaints it.
    connect(model_, SIGNAL(dataChanged(QModelIndex, QModelIndex)), delegate_.get(),
            SLOT(invalidate_cache(QModelIndex)));
    spinner_->setAllowCancel(&model_->canceller());

    treeView->setModel(model_);
    treeView->setFont(theme.fixed_width_font());
    treeView->setPalette(theme.palette());
    treeView->setStyleSheet(stylesheet_);
    treeView->setItemsExpandable(true);
    treeView->header()->setStretchLastSection(false);
    treeView->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    treeView->setItemDelegate(delegate_.get());
    connect(treeView->selectionModel(), SIGNAL(currentRowChanged(QModelIndex, QModelIndex)), this,
            SLOT(selection_changed(QModelIndex)));
    treeView->selectionModel()->clear();

    auto* const cancel_action = new QAction(QStringLiteral("Cancel"), this);
    cancel_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    connect(cancel_action, SIGNAL(triggered()), this, SLOT(cancel_operation()));
    addAction(cancel_action);

    treeView->addAction(actionInspectNode);
    connect(actionInspectNode, SIGNAL(triggered()), this, SLOT(launch_node_inspector()));

    restore_window_geometry(*this, objectName());

    connect(&tracker_, SIGNAL(session_created()), this, SLOT(new_session_created()));
    connect(&tracker_, SIGNAL(shutdown_requested()), this, SLOT(close()));
}

// Defined here because the unique_ptr needs the complete HTMLRenderingDelegate, which the header
// just forward-declares.
ProbeWindow::~ProbeWindow() = default;

void ProbeWindow::cancel_operation()
{
    // Running loads poll this one canceller, so all are asked to stop. It stays cancelled until
    // fetchMore() resets it with nothing running.
    model_->canceller().cancel();
}

void ProbeWindow::selection_changed(QModelIndex const& new_index)
{
    // The rows highlighted before and those highlighted now are repainted, each once.
    QSet<QModelIndex> changed = delegate_->stylesheet_indicies();
    if (new_index.isValid())
        delegate_->set_stylesheet_indicies(model_->equivalent_indicies(new_index), highlight_stylesheet_);
    else
        delegate_->set_stylesheet_indicies({}, QString());
    // With rows 2 and 5 highlighted before and 5 and 8 now, the union is 2, 5 and 8, so row 2 also
    // loses its old colour.
    changed.unite(delegate_->stylesheet_indicies());
    model_->redraw_indicies(changed.values());
    if (new_index.isValid()) {
        // A row reached by a and then b reads "a, b"; empty events are skipped. An invalid index
        // leaves the old trace standing.
        traceLabel->setText(
            QStringLiteral("Trace to selected node: %1").arg(model_->trace_to(new_index).join(QStringLiteral(", "))));
        traceLabel->repaint();
    }
}

void ProbeWindow::operation_finished(QModelIndex const& index)
{
    // After a cancelled first load there is no top row: rootIndex() is invalid and both lookups
    // fall back to the model's root item, not to null.
    if (first_operation_) {
        // The text printed on the worker: printing may expand lazy processes.
        setWindowTitle(model_->item_at_index(model_->rootIndex())->text());
        Probeable* const top = model_->probeable_at_index(model_->rootIndex());
        // The index task is already counted here, so closeEvent() postpones this close until
        // all_operations_finished. The expand is queued because it can start the next load through
        // fetchMore(), after background_divide_done() has returned.
        if (model_->canceller().cancelled())
            close();
        else if (top->errors().first.isEmpty())
            QMetaObject::invokeMethod(treeView, "expand", Qt::QueuedConnection,
                                      Q_ARG(QModelIndex, model_->rootIndex()));
    } else if (model_->canceller().cancelled()) {
        // The cancelled row is still not loaded, so once folded it can be expanded again to retry
        // the load.
        treeView->collapse(index);
    }
    first_operation_ = false;
}

void ProbeWindow::new_session_created()
{
    int const age = tracker_.session_age(*session_);
    if (age == 0)
        return;
    if (Options::value(close_windows_on_load) == Flag::on) {
        close();
        return;
    }
    set_old_session_label(*sessionAgeLabel, age, QStringLiteral("assertion was run in"));
    sessionAgeLabel->repaint();
    sessionAgeLabel->updateGeometry();
}

void ProbeWindow::launch_node_inspector()
{
    // With no current row the index is invalid and this yields the root item's probeable, not
    // null.
    Probeable* const probeable = model_->probeable_at_index(treeView->currentIndex());
    // Building the node may expand lazy processes: a cancellation (after Ctrl+C)
    // or a failure there opens nothing rather than ending the program.
    std::unique_ptr<DivisibleNode> node;
    try {
        node = probeable->divisible_node();
    } catch (CancelledException const&) {
        return;
    } catch (ProcessCompiler::CompilerError const&) {
        return;
    }
    if (!node)
        return;
    (new NodeInspectorWindow(session_, tracker_, node, nullptr))->show();
}

void ProbeWindow::closeEvent(QCloseEvent* event)
{
    // The tasks use the model, a child of this window, so it must outlive them. A close during a
    // load cancels and is ignored; when the divide and index counts both reach 0,
    // all_operations_finished calls close() again and the event passes.
    if (model_->during_operation()) {
        model_->canceller().cancel();
        connect(model_, SIGNAL(all_operations_finished()), this, SLOT(close()));
        event->ignore();
        return;
    }
    // A postponed close never gets here, so geometry is saved on the real one; WA_DeleteOnClose
    // deletes the window after this handler returns.
    QWidget::closeEvent(event);
    save_window_geometry(*this, objectName());
}

} // namespace Corvane::GUI
