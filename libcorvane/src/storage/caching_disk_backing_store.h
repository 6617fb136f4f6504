#pragma once

// The direct backing store of a worker when disk folders are configured: blocks
// stay in a fixed amount of memory, cut into slabs of one block page count each,
// and are written to a disk store only when they must leave memory. Blocks never
// change once stored, so a block that has a disk copy leaves memory without
// being written again. Optionally every block written carries a checksum that is
// verified whenever it is read back.

#include <cstdint>
#include <deque>
#include <vector>

#include <sparsehash/dense_hash_set>

#include "storage/backing_store.h"
#include "storage/disk_backing_store.h"

namespace Corvane {

// Caches blocks of any page count in slabs and spills the least recently used
// block of the needed size (or a whole slab of another size whose blocks are
// older) to its embedded disk store. Owned by one explorer worker; one thread at
// a time (the shared folder set locks itself).
class CachingDiskBackingStore : public DirectBackingStore {
public:
    struct BlockInfo {
        std::uint32_t slab; // 0: not in memory
        std::uint32_t slot; // first page of its place, from the slab's start
        std::uint64_t stamp; // last use; 0 when read as not needed again
        std::uint64_t disk_id; // 0: not on disk
        std::uint16_t pages;
        std::uint32_t checksum; // of the bytes written to disk, with checksums on
        std::uint32_t next; // eviction queue of its page count; the front is the next victim
        std::uint32_t previous;
    };

    struct Slab {
        Slab();

        google::dense_hash_set<std::uint64_t> blocks; // ids 0 and 1 mark empty and deleted entries
        std::vector<std::uint32_t> free_slots; // taken from the end
        std::uint32_t block_pages = 0;
        std::uint32_t score = 0; // its own stamp plus its blocks' stamps, low 32 bits
        unsigned char* memory = nullptr;
    };

    // Reads "refinement.storage.file.checksum" now; the disk store reads its compressor.
    CachingDiskBackingStore(std::uint32_t page_size, std::uint64_t cache_bytes, DiskBackingStore::FolderSet& folders);
    ~CachingDiskBackingStore() override;

    // Keeps the block in memory; nothing is written to disk.
    std::uint64_t store_block(void const* data, std::uint32_t pages) override;
    void retrieve_block(std::uint64_t id, void* into, std::uint32_t pages, BlockNeed need) override;
    // Brings the block in from disk when it is not in memory.
    void const* pointer_to_block(std::uint64_t id, BlockNeed need) override;
    void free_block(std::uint64_t id) override;
    bool in_memory() const override { return false; }

    BlockInfo const& info_for_block(std::uint64_t id) const { return block_table_[id]; }
    std::uint32_t slab_pages() const { return slab_pages_; }
    Slab const& slab(std::uint32_t number) const { return slabs_[number]; }

private:
    std::uint64_t allocate_block_id();
    // Gives the block a place in a slab of its page count, evicting what it must.
    void get_buffer_slot(std::uint64_t id);
    // A slab of another page count that may be emptied for blocks of `pages`
    // pages; 0 when none may. `average` receives its average stamp.
    std::uint32_t slab_to_take(std::uint32_t pages, std::uint32_t victim, std::uint32_t& average) const;
    void allocate_slab(std::uint32_t block_pages, unsigned char* memory, std::uint32_t slab);
    // Writes the block to disk when asked and it has no copy there, then drops it from memory.
    void evict_block(std::uint64_t id, bool write);
    unsigned char* evict_slab(std::uint32_t slab);
    void store_block(BlockInfo& block);
    unsigned char* pointer_to_cached_block(BlockInfo const& block) const;
    std::uint32_t checksum_of(BlockInfo const& block) const;
    void grow_page_count_tables(std::uint32_t pages);

    void eviction_queue_insert_front(std::uint64_t id);
    void eviction_queue_insert_back(std::uint64_t id);
    void eviction_queue_remove(BlockInfo& block);

    bool checksums_;
    std::deque<BlockInfo> block_table_;
    std::deque<std::uint64_t> free_ids_;
    std::vector<std::uint32_t> queue_heads_;
    unsigned char* cache_memory_;
    unsigned char* next_unassigned_address_;
    std::uint64_t unassigned_pages_;
    std::uint64_t cache_bytes_;
    std::uint32_t slab_pages_;
    std::uint64_t access_counter_ = 1;
    std::deque<Slab> slabs_;
    std::vector<google::dense_hash_set<std::uint32_t>> slabs_with_free_places_;
    std::vector<std::uint32_t> slab_counts_;
    DiskBackingStore disk_store_;
};

} // namespace Corvane
