/*
 * Sizes a relation's bit set for n * n pair bits and prints each related pair, decoded from its
 * bit position.
 */
#include "lts/bit_set_relation.h"

#include <ostream>

namespace Corvane {

BitSetRelation::BitSetRelation(unsigned int n) : n_(n)
{
    // As BitSet(n * n), without the product wrapping in 32 bits.
    bits_.grow_to(std::uint64_t{n} * n / 64 + 1, false);
}

void BitSetRelation::set_max_value(unsigned int n)
{
    n_ = n;
    // With n = 100 the last pair is bit 9999, in word 156, hence 157 words.
    bits_.grow_to(std::uint64_t{n} * n / 64 + 1, true);
}

std::ostream& operator<<(std::ostream& stream, BitSetRelation const& relation)
{
    for (unsigned long v : relation) {
        auto [a, b] = relation.split_value(v);
        stream << a << " <-> " << b << std::endl;
    }
    return stream;
}

} // namespace Corvane
