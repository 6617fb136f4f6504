#pragma once

// How corvane ends a run that ran out of memory: the report of the file being
// checked records the failure (in the machine-readable formats as the error of
// the assertion, print statement or file, in a document that is still
// completed), and the run ends there with status 1 and the same text on
// standard error. The text names what failed, the limit that was reached and
// the options that lower memory use.

#include <exception>
#include <optional>
#include <string>

// The report's text when `failure` is running out of memory (the system
// allocator's or the engine's, or a thread that cannot be started for want of
// room for its stack); nothing for any other failure.
std::optional<std::string> out_of_memory_report(std::exception const& failure);
