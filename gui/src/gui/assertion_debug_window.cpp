#include "gui/assertion_debug_window.h"

#include <QCloseEvent>

#include "core/input/interactive_assertion.h"
#include "core/session_action_tracker.h"
#include "gui/debug_viewer/counterexample_item.h"
#include "gui/widgets/progress_spinner.h"

namespace Corvane::GUI {

Option<Flag> const close_windows_on_load = Options::add_option<Flag>(
    "gui.close_windows_on_load", Flag::off, "If true, closes all existing windows when reload/load is executed.",
    {Flag::on, Flag::off}, Options::Validator(), false, false);

AssertionDebugWindow::AssertionDebugWindow(QSharedPointer<InteractiveAssertion> const& assertion,
                                           SessionActionTracker& tracker, QWidget* parent)
    : QWidget(parent), assertion_(assertion), tracker_(tracker)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

AssertionDebugWindow::~AssertionDebugWindow() = default;

void AssertionDebugWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
}

void AssertionDebugWindow::divide_finished(bool) {}
void AssertionDebugWindow::divide_started() {}
void AssertionDebugWindow::set_hide_inactive_components(int) {}
void AssertionDebugWindow::set_view_taus(int) {}
void AssertionDebugWindow::update_slider() {}
void AssertionDebugWindow::zoom_slider_changed() {}
void AssertionDebugWindow::event_set_mode_changed() {}
void AssertionDebugWindow::counterexample_index_change(int) {}
void AssertionDebugWindow::cancelled() {}
void AssertionDebugWindow::new_session_created() {}
void AssertionDebugWindow::selection_changed() {}

} // namespace Corvane::GUI
