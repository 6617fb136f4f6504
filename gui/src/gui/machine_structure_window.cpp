#include "gui/machine_structure_window.h"

#include <QCloseEvent>
#include <QStandardItemModel>

#include "core/session_action_tracker.h"
#include "gui/machine_structure_model.h"
#include "gui/widgets/html_rendering_delegate.h"
#include "lts/machine.h"
#include "sessions/session.h"

namespace Corvane::GUI {

MachineStructureWindow::MachineStructureWindow(std::shared_ptr<ProcessCompiler::Session> const& session,
                                               SessionActionTracker& tracker,
                                               boost::intrusive_ptr<Machine> const& machine, QWidget* parent)
    : QWidget(parent), session_(session), tracker_(tracker), delegate_(std::make_unique<HTMLRenderingDelegate>()),
      machine_(machine)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setupUi(this);
}

MachineStructureWindow::~MachineStructureWindow()
{
    treeView->setItemDelegate(nullptr);
}

void MachineStructureWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
}

void MachineStructureWindow::selection_changed(QModelIndex const&) {}

void MachineStructureWindow::set_hide_unknown_machines(int) {}

void MachineStructureWindow::new_session_created() {}

void MachineStructureWindow::connect_model() {}

} // namespace Corvane::GUI
