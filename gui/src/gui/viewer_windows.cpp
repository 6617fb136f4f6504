#include "gui/viewer_windows.h"

#include "core/viewer_openers.h"
#include "gui/machine_structure_window.h"

namespace Corvane::GUI {

void install_viewer_openers()
{
    // Each viewer window sets its opener here, one block per window.

    ViewerOpeners::machine_structure() = [](std::shared_ptr<ProcessCompiler::Session> const& session,
                                            SessionActionTracker& tracker,
                                            boost::intrusive_ptr<Machine> const& machine) {
        (new MachineStructureWindow(session, tracker, machine))->show();
    };
}

} // namespace Corvane::GUI
