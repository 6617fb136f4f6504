#pragma once

// liborvel's own record of where the program stands in the library's life:
// sessions and checks need what library_init sets up (the default script
// language, the proxy task monitor), and library_exit stops the CSPM run-time
// for good, so everything that would reach it afterwards is refused.

namespace Orvel {

// True once library_init has run. Any thread may ask.
bool library_started();
// True once library_exit has started. Any thread may ask.
bool library_exited();

} // namespace Orvel
