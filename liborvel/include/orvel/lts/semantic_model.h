#pragma once

// The semantic models in which a process can be compiled and an assertion
// checked. Machines can be built in traces, failures and
// failures-divergences; the others are named so that scripts' assertions can
// be reported as written.

#include <cstdint>

namespace Orvel::LTS {

enum class SemanticModel : std::uint8_t {
    Default = 0,
    Traces = 1,
    Failures = 2,
    FailuresDivergences = 3,
    Refusals = 4,
    RefusalsDivergences = 5,
    Revivals = 6,
    RevivalsDivergences = 7,
};

} // namespace Orvel::LTS
