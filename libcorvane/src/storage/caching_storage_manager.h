#pragma once

// The block cache: a fixed number of block-sized slots in one anonymous memory
// map, with least-recently-used eviction of unpinned blocks into a compression
// store over a direct backing store, and the statistics that report a cache and
// the stores below it.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "storage/backing_store.h"
#include "storage/compression.h"
#include "storage/compression_backing_store.h"
#include "storage/storage_manager.h"

namespace Corvane {

// Keeps blocks in slots while they are pinned or recently used, and evicts the
// least recently released unpinned block when a slot is needed: a dirty victim is
// compressed into the backing store, a clean one keeps its stored copy. Owns the
// compression store and, when it made it, the final store. Owned by one key store
// or history accessor; one thread at a time.
class CachingStorageManager : public StorageManager {
public:
    // A snapshot of a cache's sizes and the figures of both stores below it;
    // summed across caches, workers and cluster nodes. The archive leaves out
    // hits and misses. A plain value.
    class Statistics {
    public:
        Statistics() = default;
        Statistics(std::uint32_t cache_size, std::uint32_t allocated_blocks, std::uint64_t cache_hits,
                   std::uint64_t cache_misses, BackingStore::Statistics const& compressed,
                   BackingStore::Statistics const& ultimate);

        // Adds the counts; a store shared with the other record is counted once.
        void combine(Statistics const& other);

        std::uint32_t cache_size() const { return cache_size_; }
        std::uint32_t allocated_blocks() const { return allocated_blocks_; }
        std::uint64_t cache_hits() const { return cache_hits_; }
        std::uint64_t cache_misses() const { return cache_misses_; }
        // Uncompressed bytes of the blocks that left the cache.
        BackingStore::Statistics const& compressed_store_statistics() const { return compressed_store_statistics_; }
        // Bytes that the compressed blocks occupy.
        BackingStore::Statistics const& ultimate_store_statistics() const { return ultimate_store_statistics_; }

        // Hits ÷ (hits + misses); NaN before any lock.
        double cache_hit_rate() const;
        // Compressed ÷ uncompressed stored bytes (below 1 when compression helps); NaN when empty.
        double compression_ratio() const;

        template <class Archive>
        void serialize(Archive& archive, unsigned int)
        {
            archive& cache_size_;
            archive& allocated_blocks_;
            archive& compressed_store_statistics_;
            archive& ultimate_store_statistics_;
        }

    private:
        std::uint32_t cache_size_ = 0;
        std::uint32_t allocated_blocks_ = 0;
        std::uint64_t cache_hits_ = 0;
        std::uint64_t cache_misses_ = 0;
        BackingStore::Statistics compressed_store_statistics_;
        BackingStore::Statistics ultimate_store_statistics_;
    };

    // Where a block is: in the cache (bit 0 of the flags), dirty (bit 1), pinned
    // (bit 2), and its links in the eviction list while it is cached and unpinned.
    struct BlockInfo {
        std::uint64_t backing_id = 0; // 0: no stored copy
        std::uint8_t flags = 0;
        std::uint8_t lock_count = 0;
        std::uint16_t slot = 0;
        BlockInfo* next = nullptr;
        BlockInfo* previous = nullptr;
    };

    static constexpr std::uint8_t in_cache_flag = 1;
    static constexpr std::uint8_t dirty_flag = 2;
    static constexpr std::uint8_t locked_flag = 4;

    // `structural` is the key store's own compressor, taken over when present; it
    // runs before the general compressor chosen by `type` ("Default" reads the
    // option "refinement.storage.compressor" now). Without a `store`, the cache
    // makes and owns an in-memory one. With `maximum_entries` above
    // `cache_entries` the cache grows a slot at a time, up to that many, rather
    // than evict: its memory follows the blocks in use (the pages of the
    // slots not yet used are reserved, not resident).
    CachingStorageManager(std::uint64_t block_size, std::uint16_t cache_entries,
                          std::unique_ptr<Compression>& structural, Compression::Type type, DirectBackingStore* store,
                          std::uint16_t maximum_entries = 0);
    ~CachingStorageManager() override;

    // Forgets every block, releasing their stored copies, so that the cache
    // holds nothing, as if just made, but keeps its memory and its stores for
    // the next user. Every block must have been unpinned.
    void clear();

    std::uint32_t malloc_block(void const* context) override;
    void free_block(std::uint32_t ref) override;
    void lock_block(std::uint32_t ref, void const* context, BlockNeed need) override;
    void unlock_block(std::uint32_t ref, BlockNeed need) override;
    void mark_block_as_dirty(std::uint32_t ref) override;
    void* block_ref_to_ptr(std::uint32_t ref) const override;
    void* block_slot_to_ptr(std::uint64_t slot) const override;
    bool block_is_locked(std::uint32_t ref) const override;

    Statistics statistics() const;

    BlockInfo& info_for_block(std::uint32_t ref) { return block_table_[ref]; }
    BlockInfo const& info_for_block(std::uint32_t ref) const { return block_table_[ref]; }
    unsigned char* pointer_to_buffer_slot(std::uint16_t slot) const;
    // A slot for a block of this context: an unused one, else the least recently
    // released unpinned block's, written back first when dirty.
    std::uint16_t get_buffer_slot(void const* context);

private:
    static std::unique_ptr<Compression> general_compression(Compression::Type type);

    // Eviction list: the head's next is the most recently released block, its
    // previous the next victim.
    void insert_most_recent(BlockInfo& block);
    void insert_next_victim(BlockInfo& block);
    static void remove_from_list(BlockInfo& block);

    Compression::Type compression_type_;
    std::uint16_t cache_entries_;
    std::uint16_t maximum_entries_;
    DirectBackingStore* final_store_;
    std::unique_ptr<DirectBackingStore> owned_final_store_;
    std::unique_ptr<CompressionBackingStore> compression_store_;
    unsigned char* cache_memory_;
    std::uint32_t next_reference_ = 1;
    std::deque<BlockInfo> block_table_;
    std::deque<std::uint64_t> free_references_;
    std::uint16_t slots_in_use_ = 0;
    BlockInfo eviction_list_;
    // The context of each slot's block, for the slots used so far: a cache that
    // may grow large but holds a few blocks does not clear a long table.
    std::vector<void const*> slot_contexts_;
    std::uint64_t cache_hits_ = 0;
    std::uint64_t cache_misses_ = 0;
};

} // namespace Corvane
