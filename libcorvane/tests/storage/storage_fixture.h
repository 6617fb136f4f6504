#pragma once

// Helpers shared by the storage tests: blocks that look like packed states,
// and random blocks.

#include <cstdint>
#include <random>
#include <vector>

namespace Corvane::StorageTesting {

// Records of a sorted 64-bit key with small gaps and a small 64-bit value, the
// way packed states of one level look: LZ4 and zlib shrink them to a fraction.
inline std::vector<unsigned char> compressible_block(std::size_t bytes, std::uint32_t seed = 1)
{
    std::vector<unsigned char> block(bytes);
    std::mt19937_64 random(seed);
    std::uint64_t key = random() >> 20;
    for (std::size_t offset = 0; offset + 16 <= bytes; offset += 16) {
        key += 1 + random() % 8;
        std::uint64_t const value = random() % 4;
        for (int byte = 0; byte < 8; ++byte) {
            block[offset + byte] = static_cast<unsigned char>(key >> (56 - 8 * byte));
            block[offset + 8 + byte] = static_cast<unsigned char>(value >> (56 - 8 * byte));
        }
    }
    return block;
}

inline std::vector<unsigned char> random_block(std::size_t bytes, std::uint32_t seed = 2)
{
    std::vector<unsigned char> block(bytes);
    std::mt19937 random(seed);
    for (auto& byte : block)
        byte = static_cast<unsigned char>(random());
    return block;
}

} // namespace Corvane::StorageTesting
