#pragma once

#include "lts/packed_int_array_description.h"

#include <cstdint>
#include <random>
#include <vector>

namespace Corvane::Testing {

// A random node shape: 1 to 64 fields whose maxima have random bit lengths, and
// sometimes one field placed first (as node packers do with the shape number).
struct RandomShape {
    std::vector<unsigned int> maximum_values;
    std::vector<unsigned int> placed_first;
};

inline RandomShape random_shape(std::mt19937_64& random)
{
    RandomShape shape;
    unsigned int fields = std::uniform_int_distribution<unsigned int>(1, 64)(random);
    for (unsigned int i = 0; i < fields; ++i) {
        unsigned int bits = std::uniform_int_distribution<unsigned int>(0, 32)(random);
        unsigned int maximum = bits == 0 ? 0u : static_cast<unsigned int>(random()) >> (32 - bits) | (1u << (bits - 1));
        shape.maximum_values.push_back(maximum);
    }
    if (random() % 2 == 0)
        shape.placed_first.push_back(static_cast<unsigned int>(random() % fields));
    return shape;
}

// Values that fit each field of [first, first + count).
inline std::vector<unsigned int> random_values(std::mt19937_64& random, std::vector<unsigned int> const& maxima,
                                               unsigned int first, unsigned int count)
{
    std::vector<unsigned int> values;
    for (unsigned int f = first; f < first + count; ++f)
        values.push_back(static_cast<unsigned int>(random() % (std::uint64_t(maxima[f]) + 1)));
    return values;
}

inline std::vector<std::uint64_t> garbage_words(std::mt19937_64& random, unsigned int words)
{
    std::vector<std::uint64_t> array(words);
    for (auto& word : array)
        word = random();
    return array;
}

} // namespace Corvane::Testing
