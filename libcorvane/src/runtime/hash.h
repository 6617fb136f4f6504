#pragma once

#include <cstddef>
#include <cstdint>

// xxHash compiled into the callers (its functions static, named XXH_INLINE_*),
// so that the hash of a key inlines on the hot paths of the key stores, the
// explorers and the cluster's routing. The switch is dropped again at once:
// it must not reach another header's or another unity source's xxhash.h.
#define XXH_INLINE_ALL
#include <xxhash.h>
#undef XXH_INLINE_ALL

namespace Corvane {

// The engine's one 64-bit hash of raw bytes (packed states, block checksums,
// state ownership on a cluster). Every process of a cluster runs the same build,
// so nothing persistent depends on the exact values.
inline std::uint64_t hash_bytes(void const* data, std::size_t length)
{
    return XXH3_64bits(data, length);
}

inline std::uint64_t hash_bytes(void const* data, std::size_t length, std::uint64_t seed)
{
    return XXH3_64bits_withSeed(data, length, seed);
}

} // namespace Corvane
