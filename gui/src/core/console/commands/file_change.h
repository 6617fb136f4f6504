#pragma once

// What the load and reload commands share: waiting until the window's tracker
// lets the script be replaced.

namespace Corvane::GUI {

class SessionActionTracker;

// Asks the tracker for a file change until it allows one; meanwhile the calling
// thread waits in an event loop of its own for file_change_can_occur(). The
// checks and evaluations in the way are cancelled by the request.
void wait_for_file_change(SessionActionTracker& tracker);

} // namespace Corvane::GUI
