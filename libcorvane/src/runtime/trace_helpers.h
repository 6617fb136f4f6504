#pragma once

#include <cstddef>
#include <vector>

namespace Corvane {

// Removes every element equal to the value, keeping the order of the others.
void erase(std::vector<unsigned int>& values, unsigned int const& value);

// The number of visible events of a trace: event numbers above 1 (0 is no
// event, 1 the internal event).
std::size_t count_visible_events(std::vector<unsigned int> const& trace);

} // namespace Corvane
