#pragma once

// The mark of liborvel's private records that are nested in exported classes:
// a nested class takes its visibility from the class around it, so without the
// mark its members would be exported with the public interface.

#if defined(__GNUC__) || defined(__clang__)
#define ORVEL_HIDDEN __attribute__((visibility("hidden")))
#else
#define ORVEL_HIDDEN
#endif
