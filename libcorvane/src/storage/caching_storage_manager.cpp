/*
 * Hands out numbered references to blocks and moves their contents between cache slots and a
 * compression store. malloc_block and lock_block pin a block in a slot, and the last unlock_block
 * puts it on the eviction list, from whose tail get_buffer_slot takes slots once the cache cannot
 * grow. A block is on that list exactly while it is cached and unpinned, and the other methods
 * rely on this. Pointers to block contents hold while the block is pinned.
 */
#include "storage/caching_storage_manager.h"

#include <algorithm>

#include "runtime/fatal_error.h"
#include "runtime/memory_map_pool.h"
#include "runtime/system_resources.h"
#include "storage/double_compression.h"
#include "storage/memory_map_backing_store.h"
#include "storage/storage_options.h"

namespace Corvane {

namespace {

// The start of the cache that a short run fills: kept in small pages, since a
// huge page is cleared whole at its first touch. Most caches belong to short
// searches (a worker's ply or visited states of a small check) and write a
// few blocks; a large search still has the rest of its cache in huge pages.
constexpr std::uint64_t short_run_bytes = huge_page_bytes;

} // namespace

CachingStorageManager::Statistics::Statistics(std::uint32_t cache_size, std::uint32_t allocated_blocks,
                                              std::uint64_t cache_hits, std::uint64_t cache_misses,
                                              BackingStore::Statistics const& compressed,
                                              BackingStore::Statistics const& ultimate)
    : cache_size_(cache_size), allocated_blocks_(allocated_blocks), cache_hits_(cache_hits),
      cache_misses_(cache_misses), compressed_store_statistics_(compressed), ultimate_store_statistics_(ultimate)
{}

void CachingStorageManager::Statistics::combine(Statistics const& other)
{
    cache_size_ += other.cache_size_;
    allocated_blocks_ += other.allocated_blocks_;
    cache_hits_ += other.cache_hits_;
    cache_misses_ += other.cache_misses_;
    compressed_store_statistics_.combine(other.compressed_store_statistics_);
    ultimate_store_statistics_.combine(other.ultimate_store_statistics_);
}

double CachingStorageManager::Statistics::cache_hit_rate() const
{
    // Three hits and one miss give 0.75.
    return static_cast<double>(cache_hits_) / static_cast<double>(cache_hits_ + cache_misses_);
}

double CachingStorageManager::Statistics::compression_ratio() const
{
    // Blocks of 1000 bytes that occupy 250 bytes once compressed give 0.25.
    return static_cast<double>(ultimate_store_statistics_.stored_bytes()) /
           static_cast<double>(compressed_store_statistics_.stored_bytes());
}

// The map is sized for the maximum number of entries from the start, so growth never moves a slot.
// The default maximum of 0 is raised to cache_entries, which rules growth out. Table entry 0 is a
// placeholder, as reference 0 means no block.
CachingStorageManager::CachingStorageManager(std::uint64_t block_size, std::uint16_t cache_entries,
                                             std::unique_ptr<Compression>& structural, Compression::Type type,
                                             DirectBackingStore* store, std::uint16_t maximum_entries)
    : StorageManager(static_cast<std::uint32_t>(block_size)), compression_type_(type), cache_entries_(cache_entries),
      maximum_entries_(std::max(cache_entries, maximum_entries)), final_store_(store),
      cache_memory_(
          static_cast<unsigned char*>(MemoryMapPool::acquire(std::uint64_t{maximum_entries_} * block_size,
                                                             short_run_bytes))),
      block_table_(1)
{
    // The list is circular through its head, so an empty list is a head linked to itself.
    eviction_list_.next = &eviction_list_;
    eviction_list_.previous = &eviction_list_;
    std::unique_ptr<Compression> compression = general_compression(type);
    if (structural)
        compression = std::make_unique<DoubleCompression>(structural, compression, block_size_);
    if (final_store_ == nullptr) {
        // The in-memory store gets a page size of a sixteenth of the block: 4096 bytes for blocks
        // of 65536.
        owned_final_store_ =
            std::make_unique<MemoryMapBackingStore>(block_size_ / 16, MemoryMapBackingStore::fitted_chunk_size());
        final_store_ = owned_final_store_.get();
    }
    compression_store_ = std::make_unique<CompressionBackingStore>(block_size_, compression, *final_store_);
}

CachingStorageManager::~CachingStorageManager()
{
    // A store passed in by the caller can outlive this cache, so stored copies are given back one
    // by one. Freed blocks have backing id 0 and are not released twice.
    for (BlockInfo const& block : block_table_) {
        if (block.backing_id != 0)
            compression_store_->free_block(block.backing_id);
    }
    // The compression store works on the final store, so it has to go first.
    compression_store_.reset();
    owned_final_store_.reset();
    MemoryMapPool::release(cache_memory_, std::uint64_t{maximum_entries_} * block_size_);
}

void CachingStorageManager::clear()
{
    for (BlockInfo const& block : block_table_) {
        CORVANE_ASSERT(block.lock_count == 0);
        if (block.backing_id != 0)
            compression_store_->free_block(block.backing_id);
    }
    // The list head still links to entries that vanish here, so it is reset below. The slot
    // contexts stay, since a slot's context is overwritten when the slot is next taken, and a
    // cache that has grown keeps its larger entry count.
    block_table_.resize(1);
    free_references_.clear();
    next_reference_ = 1;
    slots_in_use_ = 0;
    eviction_list_.next = &eviction_list_;
    eviction_list_.previous = &eviction_list_;
    cache_hits_ = 0;
    cache_misses_ = 0;
}

std::unique_ptr<Compression> CachingStorageManager::general_compression(Compression::Type type)
{
    // The option can itself say Default, which then falls through to LZ4 below.
    if (type == Compression::Type::Default)
        type = block_cache_compression_option.value();
    switch (type) {
    case Compression::Type::Default: return Compression::make(Compression::Type::LZ4);
    case Compression::Type::DefaultHigh: return Compression::make(Compression::Type::Zip);
    default: return Compression::make(type);
    }
}

std::uint32_t CachingStorageManager::malloc_block(void const* context)
{
    std::uint32_t ref;
    std::uint16_t slot;
    if (free_references_.empty()) {
        // The next reference equals the table's size, so the new entry lands at that index. The
        // table is a deque because the eviction list points into it: adding at the end leaves
        // existing entries where they are.
        ref = next_reference_;
        block_table_.emplace_back();
        next_reference_ += 1;
        slot = get_buffer_slot(context);
    } else {
        ref = static_cast<std::uint32_t>(free_references_.front());
        free_references_.pop_front();
        BlockInfo& reused = block_table_[ref];
        // A freed block may still hold its slot, or may have lost it to an eviction since; in the
        // second case a slot must be found as for a new block.
        if (reused.flags & in_cache_flag) {
            // The freed block's slot passes to the new one, and with it the new
            // block's context: an eviction compresses the slot as its context's
            // block, and the freed block may have been another store's (stores
            // of other key sizes share the cache).
            remove_from_list(reused);
            slot = reused.slot;
            slot_contexts_[slot] = context;
        } else {
            slot = get_buffer_slot(context);
        }
    }
    BlockInfo& block = block_table_[ref];
    // The new block starts pinned once and dirty, with no stored copy, so its first eviction
    // writes it even if nobody marks it. The slot is not cleared and may still hold an earlier
    // block's bytes.
    block.backing_id = 0;
    block.lock_count = 1;
    block.flags = in_cache_flag | dirty_flag | locked_flag;
    block.slot = slot;
    return ref;
}

void CachingStorageManager::free_block(std::uint32_t ref)
{
    if (ref == 0)
        return;
    BlockInfo& block = block_table_[ref];
    CORVANE_ASSERT(!(block.flags & locked_flag));
    if (block.backing_id != 0) {
        compression_store_->free_block(block.backing_id);
        block.backing_id = 0;
    }
    // Without the dirty flag, a later eviction drops the contents instead of compressing them.
    block.flags &= static_cast<std::uint8_t>(~dirty_flag);
    if (block.flags & in_cache_flag) {
        remove_from_list(block);
        // The freed block keeps its slot but moves to the tail of the list, so its slot is the
        // first to be taken.
        insert_next_victim(block);
    }
    free_references_.push_back(ref);
}

void CachingStorageManager::lock_block(std::uint32_t ref, void const* context, BlockNeed need)
{
    BlockInfo& block = block_table_[ref];
    // The count has 8 bits; one more pin at 255 would wrap to 0 and make the block look unpinned.
    if (block.lock_count == 0xff)
        panic("CachingStorageManager: a block was pinned more than 255 times at once.");
    block.lock_count += 1;
    // A pinned block is already off the eviction list. A cached but unpinned one must leave it
    // here, or its slot could be given away while in use.
    if (block.flags & locked_flag) {
        cache_hits_ += 1;
    } else if (block.flags & in_cache_flag) {
        cache_hits_ += 1;
        remove_from_list(block);
    } else {
        cache_misses_ += 1;
        // The block is not on the list yet, so it cannot be chosen as the victim. It comes back
        // clean: its stored copy stays valid, and eviction without a change writes nothing.
        std::uint16_t const slot = get_buffer_slot(context);
        compression_store_->retrieve_block(block.backing_id, pointer_to_buffer_slot(slot), 1, context, need);
        block.slot = slot;
        block.flags |= in_cache_flag;
    }
    block.flags |= locked_flag;
}

void CachingStorageManager::unlock_block(std::uint32_t ref, BlockNeed need)
{
    if (ref == 0)
        return;
    BlockInfo& block = block_table_[ref];
    CORVANE_ASSERT(block.lock_count != 0);
    block.lock_count -= 1;
    // With several pins, the need given with the last release decides where the block goes;
    // earlier ones have no effect.
    if (block.lock_count != 0)
        return;
    block.flags &= static_cast<std::uint8_t>(~locked_flag);
    if (need == BackingStore::NotNeededAgain)
        insert_next_victim(block);
    else
        insert_most_recent(block);
}

void CachingStorageManager::mark_block_as_dirty(std::uint32_t ref)
{
    // A stored copy is now out of date but stays until eviction, when get_buffer_slot replaces it.
    block_table_[ref].flags |= dirty_flag;
}

void* CachingStorageManager::block_ref_to_ptr(std::uint32_t ref) const
{
    return pointer_to_buffer_slot(block_table_[ref].slot);
}

void* CachingStorageManager::block_slot_to_ptr(std::uint64_t slot) const
{
    // The low 32 bits are the reference and the high 32 bits a byte offset into the block:
    // 0x0000001000000005 is byte 16 of block 5.
    return static_cast<unsigned char*>(block_ref_to_ptr(static_cast<std::uint32_t>(slot))) + (slot >> 32);
}

bool CachingStorageManager::block_is_locked(std::uint32_t ref) const
{
    BlockInfo const& block = block_table_[ref];
    return (block.flags & in_cache_flag) && block.lock_count != 0;
}

CachingStorageManager::Statistics CachingStorageManager::statistics() const
{
    // The size follows the current entry count, not the maximum. The block count is the number of
    // references made so far, freed ones included.
    return Statistics(std::uint32_t{cache_entries_} * block_size_, next_reference_ - 1, cache_hits_, cache_misses_,
                      compression_store_->statistics(), compression_store_->inner_store_statistics());
}

unsigned char* CachingStorageManager::pointer_to_buffer_slot(std::uint16_t slot) const
{
    return cache_memory_ + std::size_t{slot} * block_size_;
}

std::uint16_t CachingStorageManager::get_buffer_slot(void const* context)
{
    std::uint16_t slot;
    // The cache grows by one slot when all are taken. With 4 entries and a maximum of 6, the fifth
    // and sixth requests get slots 4 and 5, and the seventh evicts.
    if (slots_in_use_ == cache_entries_ && cache_entries_ < maximum_entries_)
        cache_entries_ += 1;
    if (slots_in_use_ < cache_entries_) {
        slot = slots_in_use_;
        // After clear the contexts may already reach past this slot, so the table is extended just
        // for a slot used for the first time.
        if (slot == slot_contexts_.size())
            slot_contexts_.push_back(nullptr);
        slots_in_use_ += 1;
    } else {
        BlockInfo& victim = *eviction_list_.previous;
        // An empty list means that every slot holds a pinned block, and no slot can be given up.
        if (&victim == &eviction_list_)
            panic("Could not evict anything from the cache, which was full.");
        slot = victim.slot;
        if (victim.flags & dirty_flag) {
            // The outdated copy is released before the new one is stored, so the block has one
            // copy at most.
            if (victim.backing_id != 0)
                compression_store_->free_block(victim.backing_id);
            // The victim is compressed with the context of its own store, so the slot's context
            // must not be replaced until after this.
            victim.backing_id = compression_store_->store_block(pointer_to_buffer_slot(slot), 1, slot_contexts_[slot]);
            victim.flags &= static_cast<std::uint8_t>(~dirty_flag);
        }
        remove_from_list(victim);
        // The victim keeps its reference and backing id, through which lock_block can load it
        // again.
        victim.flags &= static_cast<std::uint8_t>(~in_cache_flag);
    }
    slot_contexts_[slot] = context;
    return slot;
}

void CachingStorageManager::insert_most_recent(BlockInfo& block)
{
    // The head's next side holds recent blocks and its previous side the next victims, so a block
    // drifts towards the tail as others are released after it.
    block.previous = &eviction_list_;
    block.next = eviction_list_.next;
    eviction_list_.next->previous = &block;
    eviction_list_.next = &block;
}

void CachingStorageManager::insert_next_victim(BlockInfo& block)
{
    block.next = &eviction_list_;
    block.previous = eviction_list_.previous;
    eviction_list_.previous->next = &block;
    eviction_list_.previous = &block;
}

void CachingStorageManager::remove_from_list(BlockInfo& block)
{
    block.previous->next = block.next;
    block.next->previous = block.previous;
    // Pinned and evicted blocks carry null links, so a block must be on the list when this is
    // called.
    block.next = nullptr;
    block.previous = nullptr;
}

} // namespace Corvane
