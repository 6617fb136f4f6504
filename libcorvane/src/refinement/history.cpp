/*
 * Stores, for each state a search records, a link to its parent, so that paths can be rebuilt
 * afterwards. Each worker writes through its own Accessor into its own block cache, and create_tag
 * returns a 64-bit tag that says where the link lies. The top bits of a tag name the worker, the
 * low 32 bits the block, and the bits between them the byte offset in the block. path_of_tag
 * follows the links back, so the Accessors must still exist when it is called.
 */
#include "refinement/history.h"

#include <bit>
#include <cstring>

#include "runtime/cancellation.h"
#include "runtime/fatal_error.h"
#include "storage/backing_store.h"
#include "storage/compression.h"

namespace Corvane {

namespace {

constexpr std::uint32_t largest_worker_bits = 11;
constexpr std::uint64_t last_slot_offset = History::block_size - 8;

std::uint32_t worker_bits_for(unsigned int slots)
{
    // Zero bits would make the shift by 64 - worker_bits_ in the Accessor constructor undefined.
    if (slots == 0)
        return 1;
    // Four slots take 3 bits and 2047 take 11; 2048 would need 12 and panics. With 11 bits, 21
    // remain for the offset.
    std::uint32_t const bits = static_cast<std::uint32_t>(std::bit_width(slots));
    if (bits > largest_worker_bits)
        panic("Too many cores.");
    return bits;
}

} // namespace

History::History(unsigned int max_accessors, unsigned int slots)
    : slot_count_(slots), block_caches_(slots, nullptr), max_accessors_(max_accessors),
      worker_bits_(worker_bits_for(slots))
{}

History::~History() = default;

std::unique_ptr<History::Accessor> History::create_accessor(unsigned int index, DirectBackingStore* store)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The count is not lowered when an Accessor goes, so the limit covers all those ever created.
    if (accessors_created_ >= max_accessors_)
        panic("Too many accessors allocated for a history object.");
    ++accessors_created_;
    return std::make_unique<Accessor>(*this, index, store);
}

std::uint64_t History::parent_of_tag(std::uint64_t tag) const
{
    CachingStorageManager* cache = block_caches_[worker_of_tag(tag)];
    std::uint32_t const block = static_cast<std::uint32_t>(tag);
    cache->lock_block(block, nullptr, BackingStore::NeededAgain);
    std::uint64_t parent;
    // The mask strips the worker bits, leaving block and offset. The block stays locked until the
    // link has been copied out.
    std::memcpy(&parent, cache->block_slot_to_ptr(tag & (~std::uint64_t{0} >> worker_bits_)), sizeof parent);
    cache->unlock_block(block, BackingStore::NeededAgain);
    return parent;
}

std::vector<std::uint64_t> History::path_of_tag(std::uint64_t tag, Canceller* canceller) const
{
    std::vector<std::uint64_t> path;
    // Tag 0 means no parent and ends the walk. If tag 9 has parent 4 and 4 has parent 0, the
    // result is 4, 9. A cancelled walk returns an empty path.
    for (; tag != 0; tag = parent_of_tag(tag)) {
        if (canceller != nullptr && canceller->cancelled())
            return {};
        path.push_back(tag);
    }
    return {path.rbegin(), path.rend()};
}

CachingStorageManager::Statistics History::storage_statistics() const
{
    CachingStorageManager::Statistics statistics;
    for (CachingStorageManager const* cache : block_caches_)
        if (cache != nullptr)
            statistics.combine(cache->statistics());
    return statistics;
}

History::Accessor::Accessor(History& history, unsigned int index, DirectBackingStore* store)
    : history_(&history), index_(index), index_bits_(std::uint64_t{index} << (64 - history.worker_bits_))
{
    std::unique_ptr<Compression> no_structural_compression;
    // Replaces whatever cache the index had, so the index must not belong to a live Accessor.
    delete history.block_caches_[index];
    cache_ = new CachingStorageManager(block_size, 2, no_structural_compression, Compression::Type::Zip, store);
    history.block_caches_[index] = cache_;
    take_next_tag();
}

History::Accessor::~Accessor()
{
    cache_->unlock_block(current_block_, BackingStore::NeededAgain);
    delete cache_;
    history_->block_caches_[index_] = nullptr;
}

void History::Accessor::set_parent_of_next_tag(std::uint64_t parent) const
{
    std::memcpy(cache_->block_slot_to_ptr(current_slot_), &parent, sizeof parent);
}

void History::Accessor::take_next_tag()
{
    if (free_slots_ > 0) {
        --free_slots_;
        // Slots are handed out from the end of the block downwards: when free_slots_ drops from 5
        // to 4, the offset is 32 bytes.
        current_slot_ = current_block_ | (std::uint64_t{8} * free_slots_) << 32;
        return;
    }
    cache_->unlock_block(current_block_, BackingStore::NeededAgain);
    current_block_ = cache_->malloc_block(nullptr);
    free_slots_ = slots_per_block - 1;
    current_slot_ = current_block_ | last_slot_offset << 32;
}

std::uint64_t History::Accessor::create_tag(std::uint64_t parent)
{
    // The link goes into the slot already reserved, and the tag is read before take_next_tag
    // overwrites current_slot_.
    set_parent_of_next_tag(parent);
    std::uint64_t const tag = next_tag();
    take_next_tag();
    return tag;
}

} // namespace Corvane
