/*
 * Converts report formats to and from their command-line names through one table that both stream
 * operators search.
 */
#include "output_mode.h"

#include <istream>
#include <ostream>
#include <string>
#include <utility>

namespace Corvane {

namespace {

std::pair<char const*, OutputMode> const mode_names[] = {
    {"colour", colour}, {"color", colour}, {"plain", plain}, {"framed_json", framed_json},
    {"json", json},     {"xml", xml},      {"yaml", yaml}};

} // namespace

bool is_human_readable(OutputMode mode)
{
    // Relies on colour (0) and plain (1) keeping the lowest values; framed_json (2) is the first
    // to give false.
    return mode < 2;
}

std::ostream& operator<<(std::ostream& out, OutputMode mode)
{
    for (auto const& [name, value] : mode_names)
        if (value == mode && std::string(name) != "color")
            return out << name;
    return out;
}

std::istream& operator>>(std::istream& in, OutputMode& mode)
{
    std::string line;
    std::getline(in, line, in.widen('\n'));
    for (auto const& [name, value] : mode_names)
        if (line == name) {
            mode = value;
            return in;
        }
    // No name matched, as with an empty line: mode keeps its old value.
    in.setstate(std::ios::failbit);
    return in;
}

} // namespace Corvane
