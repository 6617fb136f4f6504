#pragma once

// The two small pieces that the structural hashes and orders of values and of
// processes share: mixing one more word into a running hash, and the three-way
// comparison of two scalars. Free functions without state: any thread may call them.

#include <cstdint>

namespace ScriptFront {

// The hash h with the word v mixed in.
inline uint64_t mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h *= 0xff51afd7ed558ccdULL;
    return h ^ (h >> 33);
}

// -1, 0 or 1 as a is below, equal to or above b.
template <class T>
int cmp(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace ScriptFront
