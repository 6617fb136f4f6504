#include "gui/viewer_windows.h"

#include "core/viewer_openers.h"

namespace Corvane::GUI {

void install_viewer_openers()
{
    // Each viewer window sets its opener here, one block per window.
}

} // namespace Corvane::GUI
