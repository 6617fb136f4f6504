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

// Sorts the items by their words, stably: one counting pass for all eight
// bytes, then one distribution pass per byte, least significant first, over
// the bytes in which some words differ. Counts do not depend on the order of
// the items, so every byte's are taken in the one pass; a byte in which all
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
    std::uint32_t counts[8][256] = {};
    // Written out byte by byte: a loop over the bytes is not unrolled at -O2
    // and costs nearly three times the instructions.
    for (KeySortItem const& item : items) {
        std::uint64_t const word = item.word;
        ++counts[0][word & 0xff];
        ++counts[1][(word >> 8) & 0xff];
        ++counts[2][(word >> 16) & 0xff];
        ++counts[3][(word >> 24) & 0xff];
        ++counts[4][(word >> 32) & 0xff];
        ++counts[5][(word >> 40) & 0xff];
        ++counts[6][(word >> 48) & 0xff];
        ++counts[7][word >> 56];
    }
    spare.resize(n);
    KeySortItem* from = items.data();
    KeySortItem* to = spare.data();
    std::uint64_t const first_word = from[0].word;
    for (unsigned int byte = 0; byte < 8; ++byte) {
        unsigned int const shift = 8 * byte;
        std::uint32_t const* count = counts[byte];
        if (count[(first_word >> shift) & 0xff] == n)
            continue;
        // Where the next item of each bucket goes.
        KeySortItem* next[256];
        KeySortItem* at = to;
        for (unsigned int digit = 0; digit < 256; ++digit) {
            next[digit] = at;
            at += count[digit];
        }
        for (KeySortItem const* item = from; item != from + n; ++item)
            *next[(item->word >> shift) & 0xff]++ = *item;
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
