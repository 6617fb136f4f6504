/*
 * Stores a 64-bit parent for each tag that a worker hands out. A tag doubles as an address: its
 * low 32 bits name a block and the bits above them give the byte offset of an 8-byte slot, with
 * the worker prefix at the top. Each accessor fills blocks through its own cache and enters itself
 * in the history under its local index, where the look-ups find it. Accessors write to the history
 * again when destroyed, so it must outlive them.
 */
#include "cluster_mpi/cluster_history.h"

#include <bit>
#include <cstring>

#include "runtime/fatal_error.h"
#include "storage/backing_store.h"
#include "storage/compression.h"

namespace Corvane::Cluster::MPI {

namespace {

constexpr std::uint32_t largest_worker_bits = 11;
constexpr std::uint64_t last_slot_offset = ClusterHistory::block_size - 8;

std::uint32_t worker_bits_for(std::uint32_t total_workers)
{
    // A width of 0 would make the accessor shift a 64-bit value by 64, which is undefined.
    if (total_workers == 0)
        return 1;
    // The width is taken from the total itself: 8 workers give 4 bits, 2047 still fit in 11, and
    // 2048 panics.
    auto const bits = static_cast<std::uint32_t>(std::bit_width(total_workers));
    if (bits > largest_worker_bits)
        panic("Too many nodes in the cluster.");
    return bits;
}

} // namespace

ClusterHistory::ClusterHistory(std::uint32_t total_workers, std::uint32_t local_workers)
    : local_workers_(local_workers), accessors_(local_workers, nullptr), worker_bits_(worker_bits_for(total_workers))
{}

ClusterHistory::~ClusterHistory() = default;

// The caller owns the accessor; the history keeps only the raw pointer that the accessor's
// constructor enters.
std::unique_ptr<ClusterHistory::Accessor> ClusterHistory::create_accessor(std::uint32_t global_worker,
                                                                          std::uint32_t local_index,
                                                                          DirectBackingStore* store)
{
    CORVANE_ASSERT(local_index < local_workers_);
    return std::make_unique<Accessor>(*this, global_worker, local_index, store);
}

bool ClusterHistory::issued(std::uint64_t tag, std::uint32_t local_index) const
{
    return local_index < local_workers_ && accessors_[local_index] != nullptr &&
           accessors_[local_index]->gave_away(local_tag(tag));
}

std::uint64_t ClusterHistory::parent_of_local_tag(std::uint64_t tag, std::uint32_t local_index) const
{
    CORVANE_ASSERT(issued(tag, local_index));
    CachingStorageManager& cache = *accessors_[local_index]->cache_;
    auto const block = static_cast<std::uint32_t>(tag);
    // A filled block was unlocked when its accessor moved on, so it is locked for the read and the
    // parent is copied out before the unlock.
    cache.lock_block(block, nullptr, BackingStore::NeededAgain);
    std::uint64_t parent = 0;
    std::memcpy(&parent, cache.block_slot_to_ptr(local_tag(tag)), sizeof parent);
    cache.unlock_block(block, BackingStore::NeededAgain);
    return parent;
}

CachingStorageManager::Statistics ClusterHistory::storage_statistics() const
{
    CachingStorageManager::Statistics statistics;
    // Entries are null for workers whose accessor is not yet created or already destroyed.
    for (Accessor const* accessor : accessors_)
        if (accessor != nullptr)
            statistics.combine(accessor->cache_->statistics());
    return statistics;
}

ClusterHistory::Accessor::Accessor(ClusterHistory& history, std::uint32_t global_worker, std::uint32_t local_index,
                                   DirectBackingStore* store)
    : history_(history), local_index_(local_index),
      worker_prefix_(std::uint64_t{global_worker} << (64 - history.worker_bits_))
{
    std::unique_ptr<Compression> no_structural_compression;
    cache_ = std::make_unique<CachingStorageManager>(block_size, 2, no_structural_compression, Compression::Type::Zip,
                                                     store);
    history.accessors_[local_index] = this;
    // Must follow the creation of cache_, from which it allocates blocks.
    take_next_tag();
}

ClusterHistory::Accessor::~Accessor()
{
    // The block being filled stays locked between tags, so the last one is released here.
    if (current_block_ != 0)
        cache_->unlock_block(current_block_, BackingStore::NeededAgain);
    // A later accessor for the same index may have replaced this one, and its entry must then
    // stay.
    if (history_.accessors_[local_index_] == this)
        history_.accessors_[local_index_] = nullptr;
}

bool ClusterHistory::Accessor::gave_away(std::uint64_t local_tag) const
{
    auto const block = static_cast<std::uint32_t>(local_tag);
    std::uint64_t const offset = local_tag >> 32;
    // Block 0 stands for no block, and the upper bound relies on block numbers rising as they are
    // allocated. In the current block with 5 slots left, offset 48 has been given away but 40 has
    // not.
    if (block == 0 || block > current_block_ || offset % 8 != 0 || offset > last_slot_offset)
        return false;
    // The slots of the current block go from its last one down; the current slot is not given away yet.
    return block != current_block_ || offset > std::uint64_t{8} * slots_left_;
}

void ClusterHistory::Accessor::take_next_tag()
{
    if (slots_left_ > 0) {
        // Slots are used downwards, so the number left is also the index of the current slot:
        // going from 5 to 4 selects offset 32. Once offset 0 has been used, the next call starts a
        // new block.
        --slots_left_;
        current_local_tag_ = current_block_ | (std::uint64_t{8} * slots_left_) << 32;
        return;
    }
    if (current_block_ != 0)
        cache_->unlock_block(current_block_, BackingStore::NeededAgain);
    current_block_ = cache_->malloc_block(nullptr);
    slots_left_ = slots_per_block - 1;
    current_local_tag_ = current_block_ | last_slot_offset << 32;
}

void ClusterHistory::Accessor::set_parent_of_next_tag(std::uint64_t parent) const
{
    std::memcpy(cache_->block_slot_to_ptr(current_local_tag_), &parent, sizeof parent);
}

std::uint64_t ClusterHistory::Accessor::create_tag(std::uint64_t parent)
{
    // The parent goes in before the advance, which changes current_local_tag_; in the reverse
    // order it would land in the following tag's slot.
    set_parent_of_next_tag(parent);
    std::uint64_t const tag = next_tag();
    take_next_tag();
    return tag;
}

} // namespace Corvane::Cluster::MPI
