#pragma once

// The example scripts of the project, whose assertion lines state their verdicts (e2e/verdicts.h).

#include <array>
#include <string>
#include <vector>

#include "e2e/verdicts.h"

namespace Corvane::Testing {

inline std::array<char const*, 8> const example_names{
    "alternating_bit.csp",     "bounded_buffer.csp",   "compression_renaming.csp", "datatypes_functions.csp",
    "dining_philosophers.csp", "mutual_exclusion.csp", "token_ring.csp",           "towers_of_hanoi.csp"};

inline std::string example(std::string const& name)
{
    return std::string(CORVANE_EXAMPLES_DIR) + "/" + name;
}

} // namespace Corvane::Testing
