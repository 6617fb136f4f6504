#pragma once

#include <ostream>

namespace Corvane {

// Prints "{a,b,c}": the values in the range's order, comma separated, no spaces.
template <typename Range>
std::ostream& print_braced_list(std::ostream& stream, Range const& values)
{
    stream << '{';
    bool first = true;
    for (auto const& v : values) {
        if (!first)
            stream << ',';
        stream << v;
        first = false;
    }
    return stream << '}';
}

} // namespace Corvane
