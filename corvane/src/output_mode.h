#pragma once

// The report formats of corvane and how much of each counterexample a report
// holds, with their text forms for the command line.

#include <cstdint>
#include <iosfwd>

#include "assertion_result_serialiser.h"

namespace Corvane {

// The report format; the first two are read by people.
enum OutputMode : std::uint32_t { colour = 0, plain = 1, framed_json = 2, json = 3, xml = 4, yaml = 5 };

bool is_human_readable(OutputMode mode);
// Writes the mode's name.
std::ostream& operator<<(std::ostream& out, OutputMode mode);
// Reads a whole line and accepts exactly one of the names (and "color");
// anything else sets the stream's fail state.
std::istream& operator>>(std::istream& in, OutputMode& mode);

} // namespace Corvane
