#include "gui/viewer_windows.h"

#include "core/viewer_openers.h"
#include "gui/machine_structure_window.h"
#include "gui/probe/probe_window.h"

namespace Corvane::GUI {

void install_viewer_openers()
{
    // Each viewer window sets its opener here, one block per window.

    ViewerOpeners::machine_structure() = [](std::shared_ptr<ProcessCompiler::Session> const& session,
                                            SessionActionTracker& tracker,
                                            boost::intrusive_ptr<Machine> const& machine) {
        (new MachineStructureWindow(session, tracker, machine))->show();
    };

    ViewerOpeners::probe() = [](std::unique_ptr<Probeable>& probeable, SessionActionTracker& tracker) {
        (new ProbeWindow(probeable, tracker, nullptr))->show();
    };
}

} // namespace Corvane::GUI
