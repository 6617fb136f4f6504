#pragma once

// Fills the table of viewer openers (core/viewer_openers.h) with the windows of this library, so that
// the GUI core's windows and the console open them without depending on them.

namespace Corvane::GUI {

// GUI thread only. Idempotent; the application object calls it when it is made, tests may call it too.
void install_viewer_openers();

} // namespace Corvane::GUI
