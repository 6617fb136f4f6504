/*
 * Lays out a graph on a worker thread, shows it in a zoomable scene and saves it as an image or
 * dot file. setup_graph_window has to run before start_graph_layout, since it makes the
 * connections that carry control: the thread's start runs background_layout on the worker, its end
 * runs layout_using_graphviz on the GUI thread. The worker leaves its outcome in layout_succeeded
 * and layout_error, which the GUI thread reads after the thread has finished. One canceller is
 * shared by the spinner, the worker and the closing of the window, and a window closed during a
 * layout goes away when the worker stops. A line below the drawing warns when the session is no
 * longer the current one.
 */
#include "gui/graph_window.h"

#include <exception>

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QImageWriter>
#include <QKeySequence>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTextStream>

#include "core/pretty_print.h"
#include "core/session_action_tracker.h"
#include "core/theme.h"
#include "gui/assertion_debug_window.h"
#include "gui/debug_viewer/extended_graphics_text_item.h"
#include "gui/widgets/maps_style_view.h"
#include "gui/widgets/progress_spinner.h"
#include "gui/widgets/zoom_slider.h"
#include "gui/window_settings.h"
#include "runtime/flag.h"
#include "runtime/options.h"

namespace Corvane::GUI {

namespace {

// The stored value is the full path of the last chosen file, so the save dialog opens in its
// directory with that name filled in.
QString const last_file_key = QStringLiteral("default_directory");

} // namespace

GraphWindow::GraphWindow(std::shared_ptr<ProcessCompiler::Session> const& session,
                         SessionActionTracker& action_tracker, QWidget* parent)
    : QWidget(parent, Qt::WindowFlags()), session(session), action_tracker(action_tracker),
      progress_spinner(new ProgressSpinner(this))
{
    auto* const close_action = new QAction(QStringLiteral("Close"), this);
    close_action->setShortcuts(QKeySequence::Close);
    connect(close_action, SIGNAL(triggered()), this, SLOT(close()));
    // A shortcut works only once its action has been added to a widget.
    addAction(close_action);

    auto* const cancel_action = new QAction(QStringLiteral("Cancel"), this);
    cancel_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    connect(cancel_action, SIGNAL(triggered()), this, SLOT(cancel_render()));
    addAction(cancel_action);
}

GraphWindow::~GraphWindow()
{
    // Subclasses stop the thread in their own destructors, while background_layout still exists.
    finish_layout_thread();
}

// A test installs a hook by assigning through the reference. The hook starts out empty, and
// set_spinner_message skips an empty one.
std::function<void(QString const&)>& GraphWindow::spinner_message_hook_for_testing()
{
    static std::function<void(QString const&)> hook;
    return hook;
}

// To be called once: a second call would double each connection, and every layout would then run
// and be drawn twice.
void GraphWindow::setup_graph_window(MapsStyleView* view, QSlider* slider, QPushButton* save_button)
{
    graph_view = view;
    zoom_slider = slider;
    graph_view->setScene(&scene);
    graph_view->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    graph_view->setBackgroundBrush(QBrush(Theme::instance()->base_color(), Qt::SolidPattern));
    progress_spinner->setFadeParent(true);
    progress_spinner->setAllowCancel(&canceller);

    connect(progress_spinner, SIGNAL(cancelled()), this, SLOT(cancel_render()));
    connect(&layout_thread, SIGNAL(started()), progress_spinner, SLOT(start()));
    connect(&layout_thread, SIGNAL(finished()), progress_spinner, SLOT(stop()));
    // started is emitted on the new thread, while this window belongs to the GUI thread. A default
    // connection would queue the slot there and freeze the interface for the whole layout; a
    // direct one runs it on the worker.
    connect(&layout_thread, SIGNAL(started()), this, SLOT(layout_graphviz_background_thread()), Qt::DirectConnection);
    // Left as a default connection, so it is queued to the GUI thread, the only one that may touch
    // the scene.
    connect(&layout_thread, SIGNAL(finished()), this, SLOT(layout_using_graphviz()));
    connect(graph_view, SIGNAL(scale_factor_changed()), this, SLOT(update_slider()));
    // actionTriggered comes from the user's actions, not from setValue, so update_slider moving
    // the slider does not feed back into the view's zoom.
    connect(zoom_slider, SIGNAL(actionTriggered(int)), this, SLOT(zoom_slider_changed()));
    connect(save_button, SIGNAL(clicked()), this, SLOT(save_graph()));
    connect(&action_tracker, SIGNAL(session_created()), this, SLOT(new_session_created()));
    connect(&action_tracker, SIGNAL(shutdown_requested()), this, SLOT(close()));
}

void GraphWindow::start_graph_layout()
{
    // Clearing the scene deletes the warning line with everything else; restore_old_session_warning
    // makes it again after the drawing.
    scene.clear();
    old_session_warning = nullptr;
    // Does nothing while the thread still runs. Each run ends with quit, so a later call starts
    // the thread anew and emits started again.
    layout_thread.start(QThread::InheritPriority);
}

// Blocks the caller until the worker has noticed the cancellation. A second call, as from the base
// destructor after a subclass's, finds the thread stopped and returns at once.
void GraphWindow::finish_layout_thread()
{
    if (layout_thread.isRunning()) {
        canceller.cancel();
        layout_thread.wait();
    }
}

void GraphWindow::set_spinner_message(QString const& message)
{
    // The spinner paints on the GUI thread: the text goes there queued (at once on the GUI thread). The
    // call is dropped with the spinner when the window is deleted first.
    auto const apply = [spinner = progress_spinner, message] {
        spinner->setMessageWithEllipsis(message);
        if (auto const& hook = spinner_message_hook_for_testing())
            hook(message);
    };
    // The lambda holds its own copies of the pointer and the text, as a queued call may run after
    // the worker's string is gone.
    if (QThread::currentThread() == progress_spinner->thread())
        apply();
    else
        QMetaObject::invokeMethod(progress_spinner, apply, Qt::QueuedConnection);
}

// True tells the caller to draw nothing. Cancellation is tested first, because a cancelled run
// also leaves layout_succeeded false and would otherwise bring up the error box.
bool GraphWindow::layout_ended_without_result(QString const& failure_text)
{
    if (canceller.cancelled())
        return true;
    if (layout_succeeded)
        return false;
    // layout_error is empty when background_layout returned normally without reporting success;
    // the caller's text then stands in.
    QMessageBox::critical(this, QStringLiteral("Layout Failed"),
                          layout_error.isEmpty() ? failure_text : layout_error, QMessageBox::Ok);
    close();
    return true;
}

// The box is in unscaled layout units, with y read as the upper edge and y + height as the lower.
// For x 0, y 200, width 100, height -200, a scale of 2 and a title 30 high, the title goes to
// (100, -40) and the scene rectangle becomes (-10, -50, 220, 460).
void GraphWindow::add_title(QRectF const& layout_box, double scale, QString const& tool_tip)
{
    Theme const& theme = *Theme::instance();
    double const llx = layout_box.x(), ury = layout_box.y();
    double const urx = layout_box.x() + layout_box.width(), lly = layout_box.y() + layout_box.height();
    auto* const title = new ExtendedGraphicsTextItem();
    QFont font = theme.fixed_width_font();
    font.setPointSize(static_cast<int>(font.pointSize() * 1.6));
    title->setFont(font);
    title->setMaximumCharacters(-1);
    title->setPen(QPen(theme.machine_hierarchy_edge_color()));
    title->setBrush(QBrush(theme.machine_hierarchy_edge_color(), Qt::SolidPattern));
    title->setText(windowTitle(), QString());
    title->setToolTip(tool_tip);
    double const h = title->boundingRect().height();
    title->setPos(urx * scale * 0.5 + llx * scale, -h - 10);
    scene.addItem(title);
    scene.setSceneRect(llx * scale - 10, lly * scale - h - 20, urx * scale + 20, ury * scale + h + 30);
}

// An empty result means success; save_graph shows anything else to the user.
QString GraphWindow::write_text_file(QString const& path, std::function<void(QTextStream&)> const& write)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
        return QStringLiteral("Could not write to %1 because:\n%2").arg(path, file.errorString());
    {
        QTextStream out(&file);
        // Labels may hold τ, ✓ and any character of a script; the layout program reads UTF-8.
        out.setCodec("UTF-8");
        write(out);
    }
    // The stream's destructor, at the end of the block above, flushes what it still holds, so it
    // has to run before the file is closed.
    file.close();
    return file.error() != QFileDevice::NoError ? file.errorString() : QString();
}

// Applies only once new_session_created has marked the window. An existing line is deleted rather
// than moved, because show_old_session_warning places only an item it has just made.
void GraphWindow::restore_old_session_warning()
{
    if (!session_reported_old)
        return;
    int const age = action_tracker.session_age(*session);
    if (age == 0)
        return;
    if (old_session_warning != nullptr) {
        // Placed against the rectangle of an earlier drawing.
        scene.removeItem(old_session_warning);
        delete old_session_warning;
        old_session_warning = nullptr;
    }
    show_old_session_warning(age);
}

void GraphWindow::closeEvent(QCloseEvent* event)
{
    // The window must outlive the worker, so the close is refused for now; cancel_render connects
    // the thread's end to close, which then gets through.
    if (layout_thread.isRunning()) {
        cancel_render();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void GraphWindow::layout_graphviz_background_thread()
{
    // Both results are reset so that nothing from an earlier run remains. background_layout must
    // set layout_succeeded itself, as this method only clears it.
    layout_succeeded = false;
    layout_error.clear();
    try {
        // Refused only while shutting down, when the canceller has been cancelled already.
        action_tracker.register_action(canceller, true);
        background_layout();
    } catch (CancelledException const&) {
    } catch (std::exception const& error) {
        // An engine or compiler error, or memory running out, while enumerating or laying out: reported by
        // the drawing on the GUI thread.
        layout_succeeded = false;
        // The message is kept as text because an exception cannot cross to the GUI thread, and the
        // message box must not be opened from the worker.
        layout_error = to_qstring(error.what());
        if (layout_error.isEmpty())
            layout_error = QStringLiteral("The layout failed.");
    }
    action_tracker.unregister_action(canceller);
    // Without quit the thread would stay in its event loop and finished, on which the drawing and
    // the closing depend, would not come.
    layout_thread.quit();
}

void GraphWindow::update_slider()
{
    follow_view_zoom(*zoom_slider, graph_view->scaleFactor().first);
}

void GraphWindow::zoom_slider_changed()
{
    apply_zoom_slider(*zoom_slider, *graph_view);
}

void GraphWindow::cancel_render()
{
    // Once the layout has ended there is nothing to cancel: the drawing stays, and a later layout (the
    // communication graph lays out again) is not refused by a canceller left set.
    if (!layout_thread.isRunning())
        return;
    // The end of the thread now closes the window instead of drawing. This is rewired before
    // cancel, so that a worker that stops at once already finds the new connection.
    connect(&layout_thread, SIGNAL(finished()), this, SLOT(close()));
    disconnect(&layout_thread, SIGNAL(finished()), this, SLOT(layout_using_graphviz()));
    canceller.cancel();
}

void GraphWindow::save_graph()
{
    QStringList filters;
    // A format "png" becomes the entry "PNG (*.png)".
    for (QByteArray const& format : QImageWriter::supportedImageFormats())
        filters.append(QStringLiteral("%1 (*.%2)").arg(QString::fromLatin1(format).toUpper(),
                                                       QString::fromLatin1(format).toLower()));
    QString const filter = filters.join(QStringLiteral(";;")) + QStringLiteral(";;GraphViz (*.dot)");

    QSettings settings;
    QString selected_filter;
    QString const file_name = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save File"), settings.value(last_file_key).toString(), filter,
        &selected_filter);
    if (file_name.isEmpty())
        return;
    settings.setValue(last_file_key, QDir().absoluteFilePath(file_name));

    // The ending of the file name decides, not the filter picked in the dialog: ".dot" writes the
    // graph's text, anything else is rendered and QImage takes the format from the suffix.
    if (file_name.endsWith(QStringLiteral(".dot"))) {
        QString const error = write_graph_to_dot_file(file_name);
        if (!error.isEmpty())
            QMessageBox::critical(this, QStringLiteral("Error Saving File"), error, QMessageBox::Ok);
        return;
    }

    // The rectangle shrinks to the items, which drops the margins of add_title. The image gets one
    // pixel per scene unit: 220.4 by 460.6 becomes 220 by 461.
    scene.setSceneRect(scene.itemsBoundingRect());
    QRectF const rect = scene.sceneRect();
    QImage image(qRound(rect.width()), qRound(rect.height()), QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so the background has to be filled before drawing.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // Qt 5.15 draws antialiased lines at high quality without HighQualityAntialiasing, which it ignores.
        scene.render(&painter, QRectF(), QRectF(), Qt::KeepAspectRatio);
    }
    if (!image.save(file_name))
        QMessageBox::critical(this, QStringLiteral("Error Saving File"),
                              QStringLiteral("Could not write to %1").arg(file_name), QMessageBox::Ok);
}

void GraphWindow::new_session_created()
{
    int const age = action_tracker.session_age(*session);
    // Age 0 means that the window's session is still the current one.
    if (age == 0)
        return;
    if (Options::value(close_windows_on_load) == Flag::on) {
        close();
        return;
    }
    // Remembered because start_graph_layout deletes the line with the scene;
    // restore_old_session_warning reads this to bring it back.
    session_reported_old = true;
    show_old_session_warning(age);
}

void GraphWindow::show_old_session_warning(int age)
{
    Theme const& theme = *Theme::instance();
    bool const made = old_session_warning == nullptr;
    if (made) {
        old_session_warning = new ExtendedGraphicsTextItem();
        QFont font = theme.fixed_width_font();
        font.setPointSize(static_cast<int>(font.pointSize() * 1.2));
        old_session_warning->setFont(font);
        old_session_warning->setMaximumCharacters(-1);
        old_session_warning->setPen(QPen(theme.warning_color()));
        old_session_warning->setBrush(QBrush(theme.warning_color(), Qt::SolidPattern));
    }
    // Set on every call, so an existing line shows the new age while keeping its place.
    old_session_warning->setText(old_session_warning_text(age), QString());
    if (made) {
        // Below the drawing. The item is centred on its position: its left edge goes to the left of the
        // scene, and the scene widens where the line is longer than the drawing, so that the whole warning
        // can be seen.
        QRectF rect = scene.sceneRect();
        QRectF const bounds = old_session_warning->boundingRect();
        old_session_warning->setPos(rect.left() - bounds.left(), rect.top() + rect.height());
        rect.setHeight(rect.height() + bounds.height());
        scene.setSceneRect(rect.united(old_session_warning->mapRectToScene(bounds)));
        scene.addItem(old_session_warning);
    }
    old_session_warning->update();
}

} // namespace Corvane::GUI
