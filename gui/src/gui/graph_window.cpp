#include "gui/graph_window.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QSlider>

#include "core/session_action_tracker.h"
#include "gui/debug_viewer/extended_graphics_text_item.h"
#include "gui/widgets/maps_style_view.h"
#include "gui/widgets/progress_spinner.h"

namespace Corvane::GUI {

GraphWindow::GraphWindow(std::shared_ptr<ProcessCompiler::Session> const& session,
                         SessionActionTracker& action_tracker, QWidget* parent)
    : QWidget(parent), session(session), action_tracker(action_tracker), progress_spinner(new ProgressSpinner(this))
{
}

GraphWindow::~GraphWindow() = default;

std::function<void(QString const&)>& GraphWindow::spinner_message_hook_for_testing()
{
    static std::function<void(QString const&)> hook;
    return hook;
}

void GraphWindow::setup_graph_window(MapsStyleView* view, QSlider* slider, QPushButton*)
{
    graph_view = view;
    zoom_slider = slider;
}

void GraphWindow::start_graph_layout() {}

void GraphWindow::set_spinner_message(QString const&) {}

bool GraphWindow::layout_ended_without_result(QString const&)
{
    return true;
}

void GraphWindow::restore_old_session_warning() {}

void GraphWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
}

void GraphWindow::layout_graphviz_background_thread() {}

void GraphWindow::update_slider() {}

void GraphWindow::zoom_slider_changed() {}

void GraphWindow::cancel_render() {}

void GraphWindow::save_graph() {}

void GraphWindow::new_session_created() {}

void GraphWindow::show_old_session_warning(int) {}

} // namespace Corvane::GUI
