#include "storage/key_words.h"

#include <algorithm>
#include <bit>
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
// The widest digit, and the widest for fewer items than digit_items_for_wide:
// a wider digit takes fewer passes, but its histogram is cleared and summed
// every pass and its buckets are written at once.
constexpr unsigned int widest_digit_bits = 11;
constexpr unsigned int narrow_digit_bits = 8;
constexpr std::size_t digit_items_for_wide = 8192;
// The largest histograms: every digit of a whole word, of either width.
constexpr std::size_t most_counts = std::max(std::size_t{(64 + widest_digit_bits - 1) / widest_digit_bits}
                                                 << widest_digit_bits,
                                             std::size_t{(64 + narrow_digit_bits - 1) / narrow_digit_bits}
                                                 << narrow_digit_bits);

// Counts every digit of every item's word (from bit `low`, `bits` bits each)
// in one pass: histogram d starts at counts + (d << bits). Unrolled over the
// digits, which a loop at -O2 is not.
template <unsigned int Digits>
void count_digits(KeySortItem const* items, std::size_t n, unsigned int low, unsigned int bits, std::uint32_t* counts)
{
    std::uint64_t const mask = (std::uint64_t{1} << bits) - 1;
    for (KeySortItem const* item = items; item != items + n; ++item) {
        std::uint64_t const word = item->word >> low;
        [&]<unsigned int... D>(std::integer_sequence<unsigned int, D...>) {
            ((++counts[(std::size_t{D} << bits) + ((word >> (D * bits)) & mask)]), ...);
        }(std::make_integer_sequence<unsigned int, Digits>{});
    }
}

// Sorts the items by their words, stably: least significant digit first, over
// the span of bits in which some words differ, cut into as few digits as the
// widest digit allows, all of them counted in one pass; a digit in which all
// words agree has all of them in one bucket, and is skipped.
void radix_sort_by_word(std::vector<KeySortItem>& items, std::vector<KeySortItem>& spare)
{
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
    std::uint64_t const first_word = items[0].word;
    std::uint64_t differing = 0;
    for (KeySortItem const& item : items)
        differing |= item.word ^ first_word;
    if (differing == 0)
        return;
    auto const low = static_cast<unsigned int>(std::countr_zero(differing));
    unsigned int const span = 64 - static_cast<unsigned int>(std::countl_zero(differing)) - low;
    unsigned int const widest = n >= digit_items_for_wide ? widest_digit_bits : narrow_digit_bits;
    unsigned int const digits = (span + widest - 1) / widest;
    unsigned int const bits = (span + digits - 1) / digits;
    std::size_t const buckets = std::size_t{1} << bits;
    std::uint32_t counts[most_counts];
    std::fill_n(counts, std::size_t{digits} << bits, 0);
    switch (digits) {
    case 1: count_digits<1>(items.data(), n, low, bits, counts); break;
    case 2: count_digits<2>(items.data(), n, low, bits, counts); break;
    case 3: count_digits<3>(items.data(), n, low, bits, counts); break;
    case 4: count_digits<4>(items.data(), n, low, bits, counts); break;
    case 5: count_digits<5>(items.data(), n, low, bits, counts); break;
    case 6: count_digits<6>(items.data(), n, low, bits, counts); break;
    case 7: count_digits<7>(items.data(), n, low, bits, counts); break;
    default: count_digits<8>(items.data(), n, low, bits, counts); break;
    }
    spare.resize(n);
    KeySortItem* from = items.data();
    KeySortItem* to = spare.data();
    std::uint64_t const mask = buckets - 1;
    for (unsigned int digit = 0; digit < digits; ++digit) {
        unsigned int const shift = low + digit * bits;
        std::uint32_t const* count = counts + (std::size_t{digit} << bits);
        if (count[(first_word >> shift) & mask] == n)
            continue;
        // Where the next item of each bucket goes.
        KeySortItem* next[std::size_t{1} << widest_digit_bits];
        KeySortItem* at = to;
        for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
            next[bucket] = at;
            at += count[bucket];
        }
        for (KeySortItem const* item = from; item != from + n; ++item)
            *next[(item->word >> shift) & mask]++ = *item;
        std::swap(from, to);
    }
    if (from != items.data())
        items.swap(spare);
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
        radix_sort_by_word(items, buffers.spare);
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
