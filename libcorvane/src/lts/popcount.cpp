/*
 * Counts set bits by summing neighbouring fields in parallel: 30-word blocks are reduced to one
 * sum each, and the words left over are counted singly. Both loops share the index and the total.
 */
#include "lts/popcount.h"

namespace soe {

// Lauradoux's tree-merging count over blocks of 30 words, the bit-parallel
// multiplying count for the rest.
unsigned long popcount(unsigned long const* words, unsigned long count)
{
    if (words == nullptr)
        return 0;
    constexpr unsigned long m1 = 0x5555555555555555ul;
    constexpr unsigned long m2 = 0x3333333333333333ul;
    constexpr unsigned long m4 = 0x0F0F0F0F0F0F0F0Ful;
    constexpr unsigned long m8 = 0x00FF00FF00FF00FFul;
    constexpr unsigned long h01 = 0x0101010101010101ul;

    unsigned long total = 0;
    unsigned long blocks_end = count - count % 30;
    unsigned long i = 0;
    for (; i < blocks_end; i += 30) {
        unsigned long bytes = 0;
        for (unsigned long j = i; j < i + 30; j += 3) {
            unsigned long first = words[j];
            unsigned long second = words[j + 1];
            unsigned long half_first = words[j + 2] & m1;
            unsigned long half_second = (words[j + 2] >> 1) & m1;
            first -= (first >> 1) & m1;
            second -= (second >> 1) & m1;
            // Each pair holds at most 2 by now, so one bit of the third word still fits: 2 + 1 =
            // 3.
            first += half_first;
            second += half_second;
            first = (first & m2) + ((first >> 2) & m2);
            first += (second & m2) + ((second >> 2) & m2);
            // A byte gains at most 3 * 8 = 24 per round, so ten rounds reach 240; an eleventh
            // could overflow it.
            bytes += (first & m4) + ((first >> 4) & m4);
        }
        bytes = (bytes & m8) + ((bytes >> 8) & m8);
        bytes += bytes >> 16;
        bytes += bytes >> 32;
        // The low 16 bits hold up to 30 * 64 = 1920; the mask drops the partial sums above them.
        total += bytes & 0xFFFF;
    }
    for (; i < count; ++i) {
        unsigned long x = words[i];
        x -= (x >> 1) & m1;
        x = (x & m2) + ((x >> 2) & m2);
        x = (x + (x >> 4)) & m4;
        total += (x * h01) >> 56;
    }
    return total;
}

} // namespace soe
