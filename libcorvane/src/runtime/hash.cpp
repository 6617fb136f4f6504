/*
 * Hashes raw bytes to 64 bits with XXH3; equal bytes and equal seeds give equal results.
 */
#include "runtime/hash.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace Corvane {

std::uint64_t hash_bytes(void const* data, std::size_t length)
{
    return XXH3_64bits(data, length);
}

std::uint64_t hash_bytes(void const* data, std::size_t length, std::uint64_t seed)
{
    return XXH3_64bits_withSeed(data, length, seed);
}

} // namespace Corvane
