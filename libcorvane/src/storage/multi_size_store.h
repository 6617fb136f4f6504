#pragma once

// One key store per packed-state size over one block cache. Packed states of a
// machine come in several sizes and a key store holds keys of one size, so the
// explorers keep their visited states and each ply's new states in a
// MultiSizeStore<BTree> or MultiSizeStore<LSMTree> per worker.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/address_space.h"
#include "runtime/fatal_error.h"
#include "runtime/system_resources.h"
#include "storage/backing_store.h"
#include "storage/caching_storage_manager.h"
#include "storage/compression.h"

namespace Corvane {

// Owns the cache and the stores; the stores share the cache, so the whole
// multi-size store is used by one thread at a time.
template <typename Store>
class MultiSizeStore {
public:
    // `key_sizes` must not be empty; `backing_store` must be given and outlive
    // the store. `sharers`: how many stores of this kind (one per worker of a
    // search) share one store's cache budget, each holding its part of the keys.
    // In memory, a store given `growth_bytes` (what the caches of all the
    // sharers may reach together) has a cache that grows with the blocks it
    // holds, up to its share of them, and evicts (compresses) only beyond
    // that: a store that is merged into again and again (a ply's states, the
    // visited states) is then never compressed while it fits.
    MultiSizeStore(std::vector<unsigned int> const& key_sizes, std::uint64_t value_size,
                   DirectBackingStore* backing_store, std::uint32_t sharers = 1, std::uint64_t growth_bytes = 0)
        : key_sizes_(key_sizes), value_size_(value_size)
    {
        CORVANE_ASSERT(!key_sizes.empty() && backing_store != nullptr);
        bool const in_memory = backing_store->in_memory();
        std::unique_ptr<Compression> compressor = Store::allocate_compressor();
        std::uint32_t const entries = cache_entries(in_memory, sharers);
        std::uint32_t const maximum =
            growth_bytes != 0 && in_memory ? std::max(entries, growth_entries(growth_bytes, sharers)) : entries;
        cache_ = std::make_unique<CachingStorageManager>(
            Store::storage_block_size(in_memory), static_cast<std::uint16_t>(entries), compressor,
            Compression::Type::Default, backing_store, static_cast<std::uint16_t>(maximum));
        by_size_.assign(*std::max_element(key_sizes.begin(), key_sizes.end()) + 1, nullptr);
        make_stores();
    }
    MultiSizeStore(MultiSizeStore const&) = delete;
    MultiSizeStore& operator=(MultiSizeStore const&) = delete;

    // The stores release their locked blocks while the cache still exists.
    ~MultiSizeStore()
    {
        for (auto& store : stores_)
            store.reset();
        cache_.reset();
    }

    // Empties every store, keeping the cache: much cheaper than a new
    // multi-size store, whose cache costs far more to make than a few keys.
    void clear()
    {
        for (auto& store : stores_)
            store.reset();
        stores_.clear();
        cache_->clear();
        make_stores();
    }

    // Null for a size not in the list; the size must not exceed the largest listed.
    Store* store_for_key_size(std::uint32_t key_size)
    {
        CORVANE_ASSERT(key_size < by_size_.size());
        return by_size_[key_size];
    }
    Store const* store_for_key_size(std::uint32_t key_size) const
    {
        CORVANE_ASSERT(key_size < by_size_.size());
        return by_size_[key_size];
    }
    std::vector<unsigned int> const& used_key_sizes() const { return key_sizes_; }
    std::uint64_t value_size() const { return value_size_; }
    std::uint32_t block_size() const { return cache_->block_size(); }
    std::size_t size_table_length() const { return by_size_.size(); }

    bool is_empty() const
    {
        return std::all_of(stores_.begin(), stores_.end(), [](auto const& store) { return store->is_empty(); });
    }

    std::uint32_t maximum_keys_per_node() const
    {
        std::uint32_t maximum = 0;
        for (auto const& store : stores_)
            maximum = std::max<std::uint32_t>(maximum, store->maximum_keys_per_node());
        return maximum;
    }

    double overhead() const
    {
        double maximum = 0;
        for (auto const& store : stores_)
            maximum = std::max(maximum, store->overhead());
        return maximum;
    }

    CachingStorageManager::Statistics storage_statistics() const { return cache_->statistics(); }

    static std::uint64_t first_level_cache_size(bool in_memory, std::uint32_t sharers = 1)
    {
        return std::uint64_t{cache_entries(in_memory, sharers)} * Store::storage_block_size(in_memory);
    }

    // The cache blocks of one of `sharers` stores: an equal part of one
    // store's, so that the caches of a search on many workers take the memory
    // of a search on one (each worker's keys are as many times fewer), but no
    // fewer than the store needs to work well.
    static std::uint32_t cache_entries(bool in_memory, std::uint32_t sharers)
    {
        std::uint32_t const whole = Store::storage_cache_entries(in_memory);
        std::uint32_t const least = std::min(whole, Store::least_cache_entries(in_memory));
        return std::max(least, whole / std::max<std::uint32_t>(sharers, 1));
    }

    // The most a growing store's cache in memory reaches: an equal part of
    // `growth_bytes`, in blocks.
    static std::uint32_t growth_entries(std::uint64_t growth_bytes, std::uint32_t sharers)
    {
        std::uint64_t const blocks =
            growth_bytes / std::max<std::uint32_t>(sharers, 1) / Store::storage_block_size(true);
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks, 0xffff));
    }

    // What the growing caches of one kind of store for a ply's states may take
    // together: four times a fixed cache, at most a 64th of the free memory,
    // and under an address-space limit at most a 256th of it, since every slot
    // is reserved when the cache is made.
    static std::uint64_t level_growth_bytes()
    {
        std::uint64_t const wanted =
            std::min<std::uint64_t>(4 * std::uint64_t{Store::storage_cache_entries(true)} * Store::storage_block_size(true),
                                    free_physical_memory() / 64);
        return fit_to_address_space(wanted, 256, 0);
    }

    // The same for the visited states of a search, which every ply merges
    // into from end to end: an eighth of the free memory, so that the stores
    // of all but the largest searches are never compressed, and under an
    // address-space limit at most a 256th of it.
    static std::uint64_t visited_growth_bytes() { return fit_to_address_space(free_physical_memory() / 8, 256, 0); }

private:
    void make_stores()
    {
        for (unsigned int key_size : key_sizes_) {
            stores_.push_back(std::make_unique<Store>(cache_.get(), key_size, value_size_));
            by_size_[key_size] = stores_.back().get();
        }
    }

    std::unique_ptr<CachingStorageManager> cache_;
    std::vector<Store*> by_size_;
    std::vector<std::unique_ptr<Store>> stores_;
    std::vector<unsigned int> key_sizes_;
    std::uint64_t value_size_;
};

} // namespace Corvane
