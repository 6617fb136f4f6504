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

} // namespace Corvane::GUI
