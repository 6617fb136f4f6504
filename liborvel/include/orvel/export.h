#pragma once

// The mark of everything the shared library liborvel exports. The library is
// built with hidden symbols, so only what its public headers declare with
// ORVEL_EXPORT can be reached from a program; the engine and the process
// compiler inside it stay private.

#if defined(__GNUC__) || defined(__clang__)
#define ORVEL_EXPORT __attribute__((visibility("default")))
#else
#define ORVEL_EXPORT
#endif
