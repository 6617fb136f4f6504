/*
 * Keeps each opener in a function-local static, made empty at the first call. Callers get a
 * reference to that one object, so an assignment through it sets what later callers invoke.
 */
#include "core/viewer_openers.h"

namespace Corvane::GUI {

ViewerOpeners::MachineStructureOpener& ViewerOpeners::machine_structure()
{
    static MachineStructureOpener opener;
    return opener;
}

ViewerOpeners::CommunicationGraphOpener& ViewerOpeners::communication_graph()
{
    static CommunicationGraphOpener opener;
    return opener;
}

ViewerOpeners::MachineGraphOpener& ViewerOpeners::machine_graph()
{
    static MachineGraphOpener opener;
    return opener;
}

ViewerOpeners::AssertionDebuggerOpener& ViewerOpeners::assertion_debugger()
{
    static AssertionDebuggerOpener opener;
    return opener;
}

ViewerOpeners::ProbeOpener& ViewerOpeners::probe()
{
    static ProbeOpener opener;
    return opener;
}

} // namespace Corvane::GUI
