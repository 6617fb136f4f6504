#pragma once

#include <cstddef>
#include <cstdint>

namespace Corvane {

// The engine's one 64-bit hash of raw bytes (packed states, block checksums,
// state ownership on a cluster). Every process of a cluster runs the same build,
// so nothing persistent depends on the exact values.
std::uint64_t hash_bytes(void const* data, std::size_t length);
std::uint64_t hash_bytes(void const* data, std::size_t length, std::uint64_t seed);

} // namespace Corvane
