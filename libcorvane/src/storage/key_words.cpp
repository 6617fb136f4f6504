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

// Single-word keys sort as (big-endian key, address) pairs: the comparisons
// then read the pairs in order rather than each key through its address.
std::uint32_t sort_and_drop_repeated_single_words(std::vector<void const*>& records)
{
    std::vector<std::pair<std::uint64_t, void const*>> pairs;
    pairs.reserve(records.size());
    for (void const* record : records)
        pairs.emplace_back(__builtin_bswap64(key_word(record, 0)), record);
    std::sort(pairs.begin(), pairs.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i)
        if (i == 0 || pairs[i].first != pairs[i - 1].first)
            records[kept++] = pairs[i].second;
    records.resize(kept);
    return std::uint32_t(kept);
}

} // namespace

std::uint32_t sort_and_drop_repeated_keys(std::vector<void const*>& records, std::uint32_t key_words)
{
    if (key_words == 1)
        return sort_and_drop_repeated_single_words(records);
    std::sort(records.begin(), records.end(),
              [key_words](void const* a, void const* b) { return key_words_less(a, b, key_words); });
    auto end = std::unique(records.begin(), records.end(),
                           [key_words](void const* a, void const* b) { return key_words_equal(a, b, key_words); });
    records.erase(end, records.end());
    return std::uint32_t(records.size());
}

} // namespace Corvane
