/*
 * Serves blocks out of one memory map cut into equal slabs, with an embedded disk store for what
 * does not fit. A stored or requested block gets its place from get_buffer_slot, which tries a
 * free place of its page count, then unassigned memory, then gives up either a slab of another
 * size or the oldest block of the same size. Stamps from one access counter drive that choice. A
 * block's stamp is part of its slab's score while it sits there, so code that changes one must
 * correct the other.
 */
#include "storage/caching_disk_backing_store.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/environment_error.h"
#include "runtime/fatal_error.h"
#include "runtime/flag.h"
#include "runtime/hash.h"
#include "runtime/system_resources.h"
#include "storage/memory_map_backing_store.h"
#include "storage/storage_options.h"

namespace Corvane {

namespace {

constexpr std::uint32_t no_slab = 0;
constexpr std::uint64_t slab_set_empty_key = 0;
constexpr std::uint64_t slab_set_deleted_key = 1;
constexpr std::uint32_t free_set_empty_key = 4294967295u;
constexpr std::uint32_t free_set_deleted_key = 4294967294u;

// A block that does not compress leaves the compression store one page longer
// than it came (17 pages of a sixteenth of the block): slabs hold at least twice that.
constexpr std::uint32_t minimum_slab_pages = 32;

std::uint32_t slab_pages_for(std::uint64_t cache_pages)
{
    // A cache of 1048576 pages gets slabs of 8192 pages. Below 4096 pages the minimum decides:
    // 2048 pages would give 16, which is raised to 32.
    std::uint64_t const pages = cache_pages < 2048 ? 16 : cache_pages / 128;
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(pages, minimum_slab_pages));
}

} // namespace

CachingDiskBackingStore::Slab::Slab()
{
    // dense_hash_set needs its empty key before the first insert and its deleted key before the
    // first erase. Block ids start at 2, so neither key can be a real id.
    blocks.set_empty_key(slab_set_empty_key);
    blocks.set_deleted_key(slab_set_deleted_key);
}

// Two table entries are made at once so that ids 0 and 1 are never handed out, and slab 0 is a
// placeholder so that slab number 0 can mean "not in memory".
CachingDiskBackingStore::CachingDiskBackingStore(std::uint32_t page_size, std::uint64_t cache_bytes,
                                                 DiskBackingStore::FolderSet& folders)
    : DirectBackingStore(page_size), checksums_(checksum_files.value() == Flag::on), block_table_(2, BlockInfo{}),
      cache_memory_(
          static_cast<unsigned char*>(create_anonymous_memory_map(map_length_with_decoder_slack(cache_bytes)))),
      next_unassigned_address_(cache_memory_), unassigned_pages_(cache_bytes / page_size), cache_bytes_(cache_bytes),
      slab_pages_(slab_pages_for(cache_bytes / page_size)), slabs_(1), disk_store_(page_size, folders)
{
    free_pages_ = cache_bytes / page_size;
}

CachingDiskBackingStore::~CachingDiskBackingStore()
{
    // The length must be computed as in the constructor, slack included, to cover the same map.
    free_memory_map(cache_memory_, map_length_with_decoder_slack(cache_bytes_));
}

void CachingDiskBackingStore::grow_page_count_tables(std::uint32_t pages)
{
    // The three tables are indexed by page count and grow together, so the size of one stands for
    // the others.
    if (queue_heads_.size() > pages)
        return;
    std::size_t const old_size = slabs_with_free_places_.size();
    queue_heads_.resize(pages + 1, 0);
    slab_counts_.resize(pages + 1, 0);
    slabs_with_free_places_.resize(pages + 1);
    // Sets that were there before may hold slab numbers and already have their keys, so just the
    // new ones are set up.
    for (std::size_t i = old_size; i <= pages; ++i) {
        slabs_with_free_places_[i].set_empty_key(free_set_empty_key);
        slabs_with_free_places_[i].set_deleted_key(free_set_deleted_key);
    }
}

std::uint64_t CachingDiskBackingStore::store_block(void const* data, std::uint32_t pages)
{
    // A slab of 32 pages has no place for a block of 33, and the block's page count is kept in 16
    // bits.
    if (pages > slab_pages_ || pages > 0xffff)
        system_error("CachingDiskBackingStore: a block of " + std::to_string(pages) +
                         " pages does not fit in a cache slab of " + std::to_string(slab_pages_) + " pages.",
                     0);
    stored_pages_ += pages;
    grow_page_count_tables(pages);
    // The first block of a page count creates its queue: a table entry that serves as head, linked
    // to itself while the queue is empty. Ids start at 2, so 0 safely means that there is no head
    // yet.
    if (queue_heads_[pages] == 0) {
        std::uint64_t const head = allocate_block_id();
        block_table_[head].next = static_cast<std::uint32_t>(head);
        block_table_[head].previous = static_cast<std::uint32_t>(head);
        queue_heads_[pages] = static_cast<std::uint32_t>(head);
    }
    std::uint64_t const id = allocate_block_id();
    BlockInfo& block = block_table_[id];
    // Page count and stamp must be set before get_buffer_slot, which picks the slab by the one and
    // adds the other to the slab's score.
    block.pages = static_cast<std::uint16_t>(pages);
    block.stamp = access_counter_++;
    get_buffer_slot(id);
    block.disk_id = 0;
    // The block joins the queue after it has its place, so the search for a place cannot pick it
    // as its own victim.
    eviction_queue_insert_back(id);
    std::memcpy(pointer_to_cached_block(block), data, std::size_t{pages} * page_size_);
    return id;
}

std::uint64_t CachingDiskBackingStore::allocate_block_id()
{
    if (!free_ids_.empty()) {
        std::uint64_t const id = free_ids_.back();
        free_ids_.pop_back();
        return id;
    }
    // Queue links hold ids in 32 bits, hence the limit. Growing the deque at its end leaves
    // references to existing entries valid.
    std::uint64_t const id = block_table_.size();
    if (id > 0xffffffffu)
        panic("CachingDiskBackingStore: maximum block id exceeded.");
    block_table_.push_back(BlockInfo{});
    return id;
}

void CachingDiskBackingStore::get_buffer_slot(std::uint64_t id)
{
    BlockInfo& block = block_table_[id];
    std::uint32_t const pages = block.pages;
    // Each pass either places the block and returns, or makes room in one way and tries again.
    for (;;) {
        auto& with_free_places = slabs_with_free_places_[pages];
        if (!with_free_places.empty()) {
            free_pages_ -= pages;
            std::uint32_t const number = *with_free_places.begin();
            Slab& slab = slabs_[number];
            block.slab = number;
            block.slot = slab.free_slots.back();
            slab.free_slots.pop_back();
            // A full slab leaves the set, so a slab found there has at least one place to take.
            if (slab.free_slots.empty())
                with_free_places.erase(number);
            // The score wraps at 32 bits, but removal subtracts the same low bits that were added
            // here, so the sum stays consistent.
            slab.score += static_cast<std::uint32_t>(block.stamp);
            slab.blocks.insert(id);
            return;
        }
        // Memory not yet given to a slab is used before anything is evicted. With 100 pages and
        // slabs of 32, three slabs are cut and the last 4 pages stay unassigned.
        if (unassigned_pages_ >= slab_pages_) {
            unassigned_pages_ -= slab_pages_;
            unsigned char* const memory = next_unassigned_address_;
            next_unassigned_address_ += std::uint64_t{slab_pages_} * page_size_;
            allocate_slab(pages, memory, static_cast<std::uint32_t>(slabs_.size()));
            continue;
        }
        std::uint32_t const head = queue_heads_[pages];
        std::uint32_t const victim = block_table_[head].next;
        bool const queue_empty = victim == head;
        std::uint32_t average = 0;
        std::uint32_t const candidate = slab_to_take(pages, victim, average);
        // Another size gives up a slab when this size has no block to evict, or when that slab's
        // average is older than this size's oldest block. A victim with stamp 0 goes first, since
        // no average is below 0.
        if (candidate != no_slab && (queue_empty || average < block_table_[victim].stamp)) {
            unsigned char* const memory = evict_slab(candidate);
            allocate_slab(pages, memory, candidate);
            continue;
        }
        // With an empty queue, slabs of other sizes may all be taken, so this is reached when
        // there is no slab at all: the cache is smaller than one slab.
        if (queue_empty)
            system_error("CachingDiskBackingStore: the disk cache of " + std::to_string(cache_bytes_) +
                             " bytes is too small to hold a block of " + std::to_string(pages) + " pages.",
                         0);
        // This frees a place in a slab of the right page count, which the next pass finds.
        evict_block(victim, true);
    }
}

std::uint32_t CachingDiskBackingStore::slab_to_take(std::uint32_t pages, std::uint32_t victim,
                                                    std::uint32_t& average) const
{
    // The victim equals the head when the queue is empty; its stamp then plays no part in the
    // choice.
    bool const queue_empty = victim == queue_heads_[pages];
    std::uint64_t const victim_stamp = block_table_[victim].stamp;
    std::uint32_t best = no_slab;
    for (std::uint32_t number = 1; number < slabs_.size(); ++number) {
        Slab const& slab = slabs_[number];
        if (slab.block_pages == pages)
            continue;
        // The slab's own stamp counts in the sum but not in the divisor: a slab stamped 6 with
        // blocks stamped 10 and 20 averages 36 / 2 = 18. An empty slab counts as oldest.
        std::uint32_t const slab_average =
            slab.blocks.empty() ? 0 : slab.score / static_cast<std::uint32_t>(slab.blocks.size());
        // The last slab of a size is protected unless it is much older. With a victim stamp of
        // 100, such a slab may go at an average of 49 but not at 60; a size with two slabs may
        // offer one at either, and the caller still compares it with 100.
        bool const may_take = queue_empty || slab_counts_[slab.block_pages] > 1 || slab_average < victim_stamp / 2;
        if (may_take && (best == no_slab || slab_average < average)) {
            best = number;
            average = slab_average;
        }
    }
    return best;
}

void CachingDiskBackingStore::allocate_slab(std::uint32_t block_pages, unsigned char* memory, std::uint32_t number)
{
    // A number from evict_slab is reused in place; a new number extends the table by one.
    if (slabs_.size() < std::size_t{number} + 1)
        slabs_.resize(std::size_t{number} + 1);
    Slab& slab = slabs_[number];
    slab.memory = memory;
    slab.block_pages = block_pages;
    // A fresh stamp keeps a new slab from looking old before it fills, and replaces the score left
    // by its former blocks.
    slab.score = static_cast<std::uint32_t>(access_counter_++);
    slab.blocks.clear();
    slab.free_slots.clear();
    // Places start at multiples of the block's page count. Blocks of 5 pages in a slab of 32 start
    // at 0, 5, 10, 15, 20 and 25, and the last 2 pages go unused.
    for (std::uint32_t start = 0; start + block_pages <= slab_pages_; start += block_pages)
        slab.free_slots.push_back(start);
    slab_counts_[block_pages] += 1;
    slabs_with_free_places_[block_pages].insert(number);
}

// Reads the bytes from the block's place in the cache, so it must run before the block gives up
// its slab.
void CachingDiskBackingStore::store_block(BlockInfo& block)
{
    block.disk_id = disk_store_.store_block(pointer_to_cached_block(block), block.pages);
    if (checksums_)
        block.checksum = checksum_of(block);
}

void CachingDiskBackingStore::evict_block(std::uint64_t id, bool write)
{
    BlockInfo& block = block_table_[id];
    if (write && block.disk_id == 0)
        store_block(block);
    // A block that is out of memory has no place, score or queue entry to undo, as when free_block
    // is called on a spilled block.
    if (block.slab == no_slab)
        return;
    Slab& slab = slabs_[block.slab];
    slab.blocks.erase(id);
    slab.score -= static_cast<std::uint32_t>(block.stamp);
    // The test must come before the push: it finds a slab that was full, and so was missing from
    // the set.
    if (slab.free_slots.empty())
        slabs_with_free_places_[slab.block_pages].insert(block.slab);
    slab.free_slots.push_back(block.slot);
    block.slab = no_slab;
    eviction_queue_remove(block);
    free_pages_ += block.pages;
}

unsigned char* CachingDiskBackingStore::evict_slab(std::uint32_t number)
{
    Slab& slab = slabs_[number];
    // Single places are not handed back, since the whole slab is about to be cut anew. The caller
    // must pass the returned memory to allocate_slab under the same number.
    for (std::uint64_t const id : slab.blocks) {
        BlockInfo& block = block_table_[id];
        if (block.disk_id == 0)
            store_block(block);
        block.slab = no_slab;
        eviction_queue_remove(block);
        free_pages_ += block.pages;
    }
    slab.blocks.clear();
    slab.free_slots.clear();
    slabs_with_free_places_[slab.block_pages].erase(number);
    slab_counts_[slab.block_pages] -= 1;
    return slab.memory;
}

// The pointer leads into the cache and holds until the block loses its place, which a later store
// or read of another block may cause.
void const* CachingDiskBackingStore::pointer_to_block(std::uint64_t id, BlockNeed need)
{
    BlockInfo& block = block_table_[id];
    if (block.slab != no_slab) {
        eviction_queue_remove(block);
    } else {
        // The block is in no queue here, so making room cannot evict it. Its disk copy is kept,
        // which spares a write at the next eviction.
        get_buffer_slot(id);
        disk_store_.retrieve_block(block.disk_id, pointer_to_cached_block(block), block.pages, need);
        if (checksums_ && checksum_of(block) != block.checksum)
            throw EnvironmentError("CachingDiskBackingStore: a block stored on disk was found to be corrupt");
    }
    Slab& slab = slabs_[block.slab];
    // The old stamp is in the score on both paths, since get_buffer_slot adds it for a block that
    // was just read in.
    slab.score -= static_cast<std::uint32_t>(block.stamp);
    // A block not needed again goes to the front with stamp 0, so it is the next victim of its
    // size and also lowers its slab's average.
    if (need == BackingStore::NotNeededAgain) {
        eviction_queue_insert_front(id);
        block.stamp = 0;
    } else {
        eviction_queue_insert_back(id);
        block.stamp = access_counter_++;
    }
    slab.score += static_cast<std::uint32_t>(block.stamp);
    return pointer_to_cached_block(block);
}

void CachingDiskBackingStore::retrieve_block(std::uint64_t id, void* into, std::uint32_t pages, BlockNeed need)
{
    std::memcpy(into, pointer_to_block(id, need), std::size_t{pages} * page_size_);
}

void CachingDiskBackingStore::free_block(std::uint64_t id)
{
    // Dropping the block without a write is enough, as its contents are no longer wanted. The page
    // count stays in the entry for the steps below.
    evict_block(id, false);
    BlockInfo& block = block_table_[id];
    if (block.disk_id != 0) {
        disk_store_.free_block(block.disk_id, block.pages);
        block.disk_id = 0;
    }
    list_for_reuse(free_ids_, id);
    stored_pages_ -= block.pages;
}

unsigned char* CachingDiskBackingStore::pointer_to_cached_block(BlockInfo const& block) const
{
    // The slot counts pages, not blocks, from the slab's start. The block must be in memory, since
    // slab 0 has no memory behind it.
    return slabs_[block.slab].memory + std::uint64_t{block.slot} * page_size_;
}

std::uint32_t CachingDiskBackingStore::checksum_of(BlockInfo const& block) const
{
    return static_cast<std::uint32_t>(
        hash_bytes(pointer_to_cached_block(block), std::size_t{block.pages} * page_size_));
}

void CachingDiskBackingStore::eviction_queue_insert_front(std::uint64_t id)
{
    BlockInfo& block = block_table_[id];
    std::uint32_t const head = queue_heads_[block.pages];
    BlockInfo& head_entry = block_table_[head];
    block.next = head_entry.next;
    block.previous = head;
    // The old first entry is relinked before the head's link to it is overwritten. In an empty
    // queue that entry is the head itself, and the same steps work.
    block_table_[head_entry.next].previous = static_cast<std::uint32_t>(id);
    head_entry.next = static_cast<std::uint32_t>(id);
}

void CachingDiskBackingStore::eviction_queue_insert_back(std::uint64_t id)
{
    BlockInfo& block = block_table_[id];
    std::uint32_t const head = queue_heads_[block.pages];
    BlockInfo& head_entry = block_table_[head];
    block.next = head;
    block.previous = head_entry.previous;
    block_table_[head_entry.previous].next = static_cast<std::uint32_t>(id);
    head_entry.previous = static_cast<std::uint32_t>(id);
}

void CachingDiskBackingStore::eviction_queue_remove(BlockInfo& block)
{
    // The head closes the circle, so both neighbours exist even for a lone block. The block's own
    // links are left stale until it is inserted again.
    block_table_[block.previous].next = block.next;
    block_table_[block.next].previous = block.previous;
}

} // namespace Corvane
