#include "gui/communication_graph_window.h"

#include "lts/high_level_machine.h"

namespace Corvane::GUI {

CommunicationGraphWindow::CommunicationGraphWindow(std::shared_ptr<ProcessCompiler::Session> const& session,
                                                   SessionActionTracker& action_tracker,
                                                   boost::intrusive_ptr<HighLevelMachine> const& machine,
                                                   QWidget* parent)
    : GraphWindow(session, action_tracker, parent), machine(machine)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

CommunicationGraphWindow::~CommunicationGraphWindow() = default;

void CommunicationGraphWindow::background_layout() {}

QString CommunicationGraphWindow::write_graph_to_dot_file(QString const&) const
{
    return QString();
}

void CommunicationGraphWindow::layout_using_graphviz() {}

void CommunicationGraphWindow::selection_changed() {}

void CommunicationGraphWindow::set_show_global_events(int) {}

} // namespace Corvane::GUI

void Ui_CommunicationGraphWindow::setupUi(QWidget*) {}

void Ui_CommunicationGraphWindow::retranslateUi(QWidget*) {}
