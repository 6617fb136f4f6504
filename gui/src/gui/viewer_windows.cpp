#include "gui/viewer_windows.h"

#include "core/viewer_openers.h"
#include "gui/communication_graph_window.h"
#include "gui/machine_graph_window.h"
#include "gui/machine_structure_window.h"
#include "gui/probe/probe_window.h"

namespace Corvane::GUI {

void install_viewer_openers()
{
    // Each viewer window sets its opener here, one block per window.

    ViewerOpeners::machine_graph() = [](std::shared_ptr<ProcessCompiler::Session> const& session,
                                        SessionActionTracker& tracker, ProcessCompiler::SemanticModel model,
                                        boost::intrusive_ptr<Machine> const& machine, Node const& root) {
        (new MachineGraphWindow(session, tracker, model, machine, root, nullptr, nullptr))->show();
    };

    ViewerOpeners::communication_graph() = [](std::shared_ptr<ProcessCompiler::Session> const& session,
                                              SessionActionTracker& tracker,
                                              boost::intrusive_ptr<HighLevelMachine> const& machine) {
        (new CommunicationGraphWindow(session, tracker, machine, nullptr))->show();
    };

    ViewerOpeners::probe() = [](std::unique_ptr<Probeable>& probeable, SessionActionTracker& tracker) {
        (new ProbeWindow(probeable, tracker, nullptr))->show();
    };

    ViewerOpeners::machine_structure() = [](std::shared_ptr<ProcessCompiler::Session> const& session,
                                            SessionActionTracker& tracker,
                                            boost::intrusive_ptr<Machine> const& machine) {
        (new MachineStructureWindow(session, tracker, machine))->show();
    };
}

} // namespace Corvane::GUI
