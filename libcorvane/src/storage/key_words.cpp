#include "storage/key_words.h"

#include <algorithm>
#include <utility>

namespace Corvane {

namespace {

// Key and value sizes are whole words: an inline word loop beats a library call
// for the short runs of one record.
void copy_words(unsigned char* to, unsigned char const* from, std::uint32_t bytes)
{
    for (std::uint32_t i = 0; i < bytes; i += 8)
        std::memcpy(to + i, from + i, 8);
}

} // namespace

unsigned char* write_prefix_coded_records(unsigned char const* records, std::uint32_t count, std::uint32_t key_size,
                                          std::uint32_t value_size, unsigned char* out)
{
    std::uint64_t const record_size = std::uint64_t{key_size} + value_size;
    for (std::uint32_t i = 0; i < count; ++i, out += value_size)
        copy_words(out, records + i * record_size + key_size, value_size);
    if (count == 0)
        return out;
    std::memcpy(out, records, key_size);
    out += key_size;
    unsigned int const limit = std::min(key_size, 255u);
    for (std::uint32_t i = 1; i < count; ++i) {
        unsigned char const* key = records + i * record_size;
        unsigned int shared = common_byte_prefix(key - record_size, key, limit);
        *out++ = static_cast<unsigned char>(shared);
        std::memcpy(out, key + shared, key_size - shared);
        out += key_size - shared;
    }
    return out;
}

unsigned char const* read_prefix_coded_records(unsigned char const* in, std::uint32_t count, std::uint32_t key_size,
                                               std::uint32_t value_size, unsigned char* records)
{
    std::uint64_t const record_size = std::uint64_t{key_size} + value_size;
    unsigned char const* values = in;
    in += std::uint64_t{count} * value_size;
    if (count == 0)
        return in;
    std::memcpy(records, in, key_size);
    in += key_size;
    for (std::uint32_t i = 0; i < count; ++i) {
        unsigned char* record = records + i * record_size;
        if (i > 0) {
            unsigned int shared = *in++;
            if (shared > key_size)
                return nullptr;
            copy_words(record, record - record_size, key_size);
            std::memcpy(record + shared, in, key_size - shared);
            in += key_size - shared;
        }
        copy_words(record + key_size, values + std::uint64_t{i} * value_size, value_size);
    }
    return in;
}

namespace {

// Below this many items an insertion sort beats clearing the histograms.
constexpr std::size_t radix_sort_threshold = 48;

// The widest digit of the radix sort: its counts stay in the first-level cache
// and its distribution pass writes to few enough places at once.
constexpr unsigned int widest_digit_bits = 11;

// Sorts the items by their words, stably: a radix sort, least significant
// digit first, over the span of bits in which some words differ, cut into as
// few digits of at most widest_digit_bits as cover it. One counting pass
// serves all digits; then one distribution pass per digit.
void radix_sort_by_word(KeySortBuffers& buffers)
{
    std::vector<KeySortItem>& items = buffers.items;
    std::size_t const n = items.size();
    if (n < radix_sort_threshold) {
        for (std::size_t i = 1; i < n; ++i) {
            KeySortItem const item = items[i];
            std::size_t j = i;
            for (; j > 0 && items[j - 1].word > item.word; --j)
                items[j] = items[j - 1];
            items[j] = item;
        }
        return;
    }
    std::uint64_t all = ~std::uint64_t{0};
    std::uint64_t any = 0;
    for (KeySortItem const& item : items) {
        all &= item.word;
        any |= item.word;
    }
    std::uint64_t const differing = all ^ any;
    if (differing == 0)
        return;
    auto const lowest = static_cast<unsigned int>(__builtin_ctzll(differing));
    unsigned int const span = 64 - static_cast<unsigned int>(__builtin_clzll(differing)) - lowest;
    unsigned int const digits = (span + widest_digit_bits - 1) / widest_digit_bits;
    unsigned int const bits = (span + digits - 1) / digits;
    std::uint64_t const mask = (std::uint64_t{1} << bits) - 1;
    std::size_t const radix = std::size_t{1} << bits;
    std::vector<std::uint32_t>& counts = buffers.digit_counts;
    counts.assign(digits * radix, 0);
    for (KeySortItem const& item : items)
        for (unsigned int digit = 0; digit < digits; ++digit)
            ++counts[digit * radix + ((item.word >> (lowest + digit * bits)) & mask)];
    buffers.spare.resize(n);
    KeySortItem* from = items.data();
    KeySortItem* to = buffers.spare.data();
    for (unsigned int digit = 0; digit < digits; ++digit) {
        unsigned int const shift = lowest + digit * bits;
        std::uint32_t* const count = counts.data() + digit * radix;
        // A digit in which all words agree leaves the order as it is.
        if (count[(from[0].word >> shift) & mask] == n)
            continue;
        std::uint32_t offset = 0;
        for (std::size_t value = 0; value < radix; ++value) {
            std::uint32_t const here = count[value];
            count[value] = offset;
            offset += here;
        }
        for (std::size_t i = 0; i < n; ++i)
            to[count[(from[i].word >> shift) & mask]++] = from[i];
        std::swap(from, to);
    }
    if (from != items.data())
        items.swap(buffers.spare);
}

} // namespace

void sort_key_items_and_drop_repeated_keys(KeySortBuffers& buffers, std::uint32_t key_words)
{
    std::vector<KeySortItem>& items = buffers.items;
    // Least significant word first; each word's sort is stable, so the order
    // is that of the whole keys at the end.
    for (std::uint32_t word = key_words; word-- > 0;) {
        for (KeySortItem& item : items)
            item.word = __builtin_bswap64(key_word(item.record, word));
        radix_sort_by_word(buffers);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        bool const repeated =
            kept != 0 && (key_words == 1 ? items[i].word == items[kept - 1].word :
                                           key_words_equal(items[i].record, items[kept - 1].record, key_words));
        if (!repeated)
            items[kept++] = items[i];
    }
    items.resize(kept);
}

std::uint32_t sort_and_drop_repeated_keys(std::vector<void const*>& records, std::uint32_t key_words,
                                          KeySortBuffers& buffers)
{
    buffers.items.clear();
    for (void const* record : records)
        buffers.items.push_back(KeySortItem{0, record});
    sort_key_items_and_drop_repeated_keys(buffers, key_words);
    records.clear();
    for (KeySortItem const& item : buffers.items)
        records.push_back(item.record);
    return std::uint32_t(records.size());
}

std::uint32_t sort_and_drop_repeated_keys(std::vector<void const*>& records, std::uint32_t key_words)
{
    // Kept per thread, so that the stores' frequent sorts allocate nothing
    // once the buffers have grown to their tables' size.
    thread_local KeySortBuffers buffers;
    return sort_and_drop_repeated_keys(records, key_words, buffers);
}

} // namespace Corvane
