#include "gui/probe/probe_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QMetaObject>
#include <QSettings>

#include "core/session_action_tracker.h"
#include "core/theme.h"
#include "gui/probe/probeable.h"
#include "gui/probe/probeable_model.h"
#include "gui/widgets/html_rendering_delegate.h"
#include "gui/widgets/progress_spinner.h"

namespace Corvane::GUI {

namespace {

QString style_sheet(QColor const& event, QColor const& machine, QColor const& error, QColor const& warning)
{
    return QStringLiteral("span.event { color: %1; }\nspan.machine { color: %2; }\n.error { color: %3; white-space: "
                          "pre; }\n.warning { color: %4; white-space: pre; }\n")
        .arg(event.name(), machine.name(), error.name(), warning.name());
}

} // namespace

ProbeWindow::ProbeWindow(std::unique_ptr<Probeable>& probeable, SessionActionTracker& tracker, QWidget* parent)
    : QWidget(parent)
    , session_(probeable->session())
    , tracker_(tracker)
    , delegate_(std::make_unique<HTMLRenderingDelegate>())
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

    stylesheet_ = style_sheet(theme.prompt_color(), theme.primary_text_color(), theme.error_color(),
                              theme.warning_color());
    highlight_stylesheet_ =
        style_sheet(theme.prompt_color(), theme.error_color(), theme.error_color(), theme.warning_color());

    model_ = new ProbeableModel(probeable, tracker_, this);
    model_->initialise();

    connect(model_, SIGNAL(operation_started()), spinner_, SLOT(startAfterDelay()), Qt::QueuedConnection);
    connect(model_, SIGNAL(operation_finished(QModelIndex)), spinner_, SLOT(stop()), Qt::QueuedConnection);
    connect(model_, SIGNAL(operation_finished(QModelIndex)), this, SLOT(operation_finished(QModelIndex)));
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

    QSettings settings;
    settings.beginGroup(objectName());
    restoreGeometry(settings.value(QStringLiteral("geometry"), saveGeometry()).toByteArray());
    settings.endGroup();

    connect(&tracker_, SIGNAL(session_created()), this, SLOT(new_session_created()));
    connect(&tracker_, SIGNAL(shutdown_requested()), this, SLOT(close()));
}

ProbeWindow::~ProbeWindow() = default;

void ProbeWindow::cancel_operation()
{
    model_->canceller().cancel();
}

void ProbeWindow::selection_changed(QModelIndex const&)
{
}

void ProbeWindow::operation_finished(QModelIndex const&)
{
}

void ProbeWindow::new_session_created()
{
}

void ProbeWindow::launch_node_inspector()
{
}

void ProbeWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
}

} // namespace Corvane::GUI
