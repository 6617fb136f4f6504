#pragma once

// Word-wise operations on the fixed-size keys and records of the key stores.
// A key is a whole number of 64-bit words; keys order as unsigned byte strings,
// which is the order of their words read big-endian, first word first. Records
// are a key followed by its value and are moved as runs of words. The prefix
// coding of sorted keys shared by the structural block compressors lives here
// too. Nothing here allocates or keeps state; any thread may call it.

#include <cstdint>
#include <cstring>
#include <vector>

namespace Corvane {

// Copies whole 64-bit words. Counts of 1 to 4 go word by word from the highest
// word down; other counts as an overlapping move. Serves moves towards higher
// addresses and copies between disjoint areas.
inline void memmove64_up(void* dst, void const* src, std::uint64_t words)
{
    auto* d = static_cast<unsigned char*>(dst);
    auto const* s = static_cast<unsigned char const*>(src);
    if (words >= 1 && words <= 4) {
        for (std::uint64_t i = words; i-- > 0;) {
            std::uint64_t word;
            std::memcpy(&word, s + i * 8, 8);
            std::memcpy(d + i * 8, &word, 8);
        }
        return;
    }
    std::memmove(d, s, words * 8);
}

inline std::uint64_t key_word(void const* key, std::uint32_t index)
{
    std::uint64_t word;
    std::memcpy(&word, static_cast<unsigned char const*>(key) + std::uint64_t{index} * 8, 8);
    return word;
}

// -1, 0 or 1 as key a is below, equal to or above key b.
inline int compare_key_words(void const* a, void const* b, std::uint32_t words)
{
    for (std::uint32_t i = 0; i < words; ++i) {
        std::uint64_t x = key_word(a, i);
        std::uint64_t y = key_word(b, i);
        if (x != y)
            return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
    }
    return 0;
}

inline bool key_words_less(void const* a, void const* b, std::uint32_t words)
{
    return compare_key_words(a, b, words) < 0;
}

inline bool key_words_equal(void const* a, void const* b, std::uint32_t words)
{
    for (std::uint32_t i = 0; i < words; ++i)
        if (key_word(a, i) != key_word(b, i))
            return false;
    return true;
}

// The number of equal leading bytes of two byte strings, at most `limit`.
inline unsigned int common_byte_prefix(unsigned char const* a, unsigned char const* b, unsigned int limit)
{
    unsigned int n = 0;
    while (n + 8 <= limit) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y)
            return n + static_cast<unsigned int>(__builtin_ctzll(x ^ y) / 8);
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

// The common body of the node and table compressors. Writes the values of `count`
// records (key then value, `key_size` + `value_size` bytes each) in order, then
// the first key whole and every later key as one byte holding the number of
// leading bytes it shares with the key before (at most min(key size, 255))
// followed by its remaining bytes. Returns the address after the last byte.
unsigned char* write_prefix_coded_records(unsigned char const* records, std::uint32_t count, std::uint32_t key_size,
                                          std::uint32_t value_size, unsigned char* out);

// Rebuilds the `count` records written by write_prefix_coded_records at `in`
// into `records`. Returns the address after the last byte read, or null when a
// shared-prefix byte exceeds the key size (a damaged block).
unsigned char const* read_prefix_coded_records(unsigned char const* in, std::uint32_t count, std::uint32_t key_size,
                                               std::uint32_t value_size, unsigned char* records);

// A record's address with one word of its key, byte-swapped so that words
// order as unsigned integers: the unit that the key sort moves.
struct KeySortItem {
    std::uint64_t word;
    void const* record;
};

// The buffers of the key sort, kept by a caller that sorts often so that its
// sorts allocate nothing once the buffers have grown. One thread at a time.
struct KeySortBuffers {
    std::vector<KeySortItem> items;
    std::vector<KeySortItem> spare;
};

// Sorts buffers.items by the keys of their records (`key_words` words each)
// and drops every item whose key repeats the one before (which of equal
// records stays is not fixed). The items' words are overwritten. A radix sort,
// least significant digit first, over the bits in which some keys differ; it
// skips the digits in which all keys agree.
void sort_key_items_and_drop_repeated_keys(KeySortBuffers& buffers, std::uint32_t key_words);

// Sorts record addresses by key and drops every record whose key repeats the
// one before (which of equal records stays is not fixed); returns the number kept.
std::uint32_t sort_and_drop_repeated_keys(std::vector<void const*>& records, std::uint32_t key_words,
                                          KeySortBuffers& buffers);
std::uint32_t sort_and_drop_repeated_keys(std::vector<void const*>& records, std::uint32_t key_words);

} // namespace Corvane
