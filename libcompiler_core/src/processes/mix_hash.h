#pragma once

// The one hash-mixing step of every structural hash of processes, operators,
// compressions, events and names. Small integer seeds name the class that hashes.

#include <cstdint>

namespace Corvane::ProcessCompiler {

constexpr std::uint64_t mix_hash(std::uint64_t value, std::uint64_t seed)
{
    constexpr std::uint64_t k = 0x9e3779b97f4a8006ULL;
    std::uint64_t a = (value ^ seed) * k;
    a ^= a >> 47;
    std::uint64_t b = (seed ^ a) * k;
    b ^= b >> 47;
    return b * k;
}

} // namespace Corvane::ProcessCompiler
