#pragma once
// The hash of a bridge handle's value, which CSPM events and process names use: the bridge hands out
// one handle per distinct event or name of a session, so the handle's value identifies it.
#include <cstdint>

#include "cspm/flat_interface.h"

namespace Corvane::ProcessCompiler::CSP {

inline std::uint64_t handle_hash(cspm_handle handle)
{
    constexpr std::uint64_t multiplier = 0x9E3779B97F4A8006ULL;
    auto const h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
    std::uint64_t x = (h ^ 0xC7) * multiplier;
    x = (x ^ 0xC7) ^ (x >> 47);
    x *= multiplier;
    x ^= x >> 47;
    return x * multiplier;
}

} // namespace Corvane::ProcessCompiler::CSP
