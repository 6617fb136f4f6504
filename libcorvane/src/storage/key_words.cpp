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

// Sorts the items by their words, stably: one counting pass and one
// distribution pass per byte, least significant first, over the bytes in
// which some words differ.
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
    std::uint64_t all = ~std::uint64_t{0};
    std::uint64_t any = 0;
    for (KeySortItem const& item : items) {
        all &= item.word;
        any |= item.word;
    }
    std::uint64_t const differing = all ^ any;
    spare.resize(n);
    KeySortItem* from = items.data();
    KeySortItem* to = spare.data();
    for (unsigned int shift = 0; shift < 64; shift += 8) {
        if (((differing >> shift) & 0xff) == 0)
            continue;
        std::uint32_t count[256] = {};
        for (std::size_t i = 0; i < n; ++i)
            ++count[(from[i].word >> shift) & 0xff];
        std::uint32_t offset = 0;
        for (std::uint32_t& digit : count) {
            std::uint32_t const here = digit;
            digit = offset;
            offset += here;
        }
        for (std::size_t i = 0; i < n; ++i)
            to[count[(from[i].word >> shift) & 0xff]++] = from[i];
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
