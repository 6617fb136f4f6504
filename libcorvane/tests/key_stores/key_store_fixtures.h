#pragma once

// Helpers of the key-store tests: random keys shaped like packed states (long
// shared prefixes, both halves of the byte range), records built from them, and
// block caches small enough that every test evicts and restores blocks.

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "storage/btree.h"
#include "storage/caching_storage_manager.h"
#include "storage/compression.h"

namespace Corvane::Testing {

// Keys as byte strings: std::string orders them as unsigned bytes, as the stores do.
using Bytes = std::string;

inline Bytes bytes_of(void const* data, std::size_t size)
{
    return Bytes(static_cast<char const*>(data), size);
}

// Keys of one size drawn from a few prefixes and a limited range of tails, so
// that batches repeat keys and neighbouring keys share long prefixes.
class RandomKeys {
public:
    RandomKeys(std::uint32_t key_size, std::uint64_t tail_range, std::uint64_t seed)
        : key_size_(key_size), tail_range_(tail_range), random_(seed)
    {
        for (int i = 0; i < 4; ++i) {
            Bytes prefix(key_size - 8, '\0');
            for (char& byte : prefix)
                byte = char(random_() % 3 == 0 ? random_() : 0);
            if (!prefix.empty())
                prefix[0] = char(0x7e + i); // 0x7e to 0x81: both sides of the sign bit
            prefixes_.push_back(prefix);
        }
    }

    Bytes next()
    {
        Bytes key = prefixes_[random_() % prefixes_.size()];
        std::uint64_t tail = random_() % tail_range_;
        if (random_() % 2 == 0)
            tail |= std::uint64_t{1} << 63;
        for (int i = 7; i >= 0; --i)
            key.push_back(char(tail >> (8 * i)));
        return key;
    }

    std::mt19937_64& random() { return random_; }

private:
    std::uint32_t key_size_;
    std::uint64_t tail_range_;
    std::mt19937_64 random_;
    std::vector<Bytes> prefixes_;
};

// A value derived from the key, so that a test can tell which record was stored.
inline Bytes value_for(Bytes const& key, std::uint32_t value_size, std::uint64_t salt = 0)
{
    Bytes value(value_size, '\0');
    std::uint64_t h = std::hash<Bytes>()(key) ^ salt;
    for (std::uint32_t i = 0; i < value_size; i += 8)
        std::memcpy(value.data() + i, &h, 8);
    return value;
}

inline std::unique_ptr<CachingStorageManager> btree_cache(std::uint32_t block_size, std::uint16_t entries)
{
    std::unique_ptr<Compression> compressor = BTree::allocate_compressor();
    return std::make_unique<CachingStorageManager>(block_size, entries, compressor, Compression::Type::LZ4, nullptr);
}

// Words of a key written big-endian from a number: key_from(n) < key_from(n + 1).
inline Bytes key_from(std::uint64_t n, std::uint32_t key_size)
{
    Bytes key(key_size - 8, '\0');
    for (int i = 7; i >= 0; --i)
        key.push_back(char(n >> (8 * i)));
    return key;
}

inline std::vector<Bytes> operator+(std::vector<Bytes> a, std::vector<Bytes> const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace Corvane::Testing
