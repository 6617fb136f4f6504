#pragma once

// liborvel's own record of where the program stands in the library's life:
// library_exit stops the CSPM run-time for good, so everything that would
// reach it afterwards is refused.

namespace Orvel {

// True once library_exit has started. Any thread may ask.
bool library_exited();

} // namespace Orvel
