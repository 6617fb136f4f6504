/*
 * Removes a number from a vector, or counts visible events: the trace 0, 5, 1, 2 has two.
 */
#include "runtime/trace_helpers.h"

#include <algorithm>

namespace Corvane {

void erase(std::vector<unsigned int>& values, unsigned int const& value)
{
    std::erase(values, value);
}

std::size_t count_visible_events(std::vector<unsigned int> const& trace)
{
    return static_cast<std::size_t>(
        std::count_if(trace.begin(), trace.end(), [](unsigned int event) { return event > 1; }));
}

} // namespace Corvane
