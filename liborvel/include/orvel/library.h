#pragma once

// Start-up and shut-down of liborvel and the text that identifies its build.
// A program calls library_init once before any other operation and
// library_exit once at the end; both run on one thread while nothing else of
// the interface runs.

#include <string>

#include "orvel/export.h"

namespace Orvel {

// Starts the engine, the CSPM run-time (which may read its own switches from
// the command line; null arguments read none), makes CSPM the default script
// language and installs the proxy task monitor through which progress
// reporters see the engine's tasks. Calling it again changes nothing. After
// library_exit it raises PreconditionError.
ORVEL_EXPORT void library_init(int* argc, char*** argv);
// The same without a command line.
ORVEL_EXPORT void library_init();
// Stops the CSPM run-time and then the engine. From then on every operation
// that would reach them, library_init and library_exit included, raises
// PreconditionError.
ORVEL_EXPORT void library_exit();

// The text "corvane --version" prints: the release and the build's identifier.
ORVEL_EXPORT std::string version();

} // namespace Orvel
