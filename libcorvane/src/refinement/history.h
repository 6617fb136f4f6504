#pragma once

// The path history of a breadth-first search: for every new state, the tag of
// the state it was reached from, in 8 bytes per state. A tag names the 8-byte
// slot that holds the state's parent tag: the writing worker's index in the top
// bits, then the slot's byte offset in its 1 MiB block, then the block's
// reference in that worker's block cache. No block has reference 0, so no state
// has tag 0, and 0 is the root's missing parent. Paths are read after the
// search, by following parents back to the root.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "storage/caching_storage_manager.h"

namespace Corvane {

class Canceller;
class DirectBackingStore;

// Owned by the explorer. Each worker writes through its own accessor into its
// own block cache, so recording takes no lock; create_accessor is serialised by
// a mutex. Paths are read on one thread after the search, while the accessors
// (and so their caches) still exist.
class History {
public:
    // Writes the parent tags of the states one worker finds. Owned by that
    // worker and used only on its thread. The block it is filling stays locked
    // until all its slots are used.
    class Accessor {
    public:
        Accessor(History& history, unsigned int index, DirectBackingStore* store);
        ~Accessor();
        Accessor(Accessor const&) = delete;
        Accessor& operator=(Accessor const&) = delete;

        // The tag the next new state gets.
        std::uint64_t next_tag() const { return index_bits_ | current_slot_; }
        void set_parent_of_next_tag(std::uint64_t parent) const;
        // Gives the current slot away and moves to the next one.
        void take_next_tag();
        // The three steps above in one: returns the new state's tag.
        std::uint64_t create_tag(std::uint64_t parent);

        // This accessor's block cache; read it on the accessor's own thread.
        CachingStorageManager::Statistics storage_statistics() const { return cache_->statistics(); }

    private:
        History* history_;
        std::uint32_t index_;
        CachingStorageManager* cache_;
        std::uint32_t current_block_ = 0;
        std::uint32_t free_slots_ = 0;
        std::uint64_t current_slot_ = 0;
        std::uint64_t index_bits_;
    };

    static constexpr std::uint32_t block_size = 1048576;
    static constexpr std::uint32_t slots_per_block = block_size / 8;

    // At most max_accessors accessors over the history's life, one cache per slot.
    // Panics with "Too many cores." for 2048 slots or more.
    History(unsigned int max_accessors, unsigned int slots);
    ~History();
    History(History const&) = delete;
    History& operator=(History const&) = delete;

    // index must be below the slot count. Panics once more accessors were made than allowed.
    std::unique_ptr<Accessor> create_accessor(unsigned int index, DirectBackingStore* store);

    unsigned int worker_of_tag(std::uint64_t tag) const
    {
        return static_cast<unsigned int>(tag >> (64 - worker_bits_));
    }
    std::uint64_t parent_of_tag(std::uint64_t tag) const;
    // Root first, tag last; empty for tag 0 and when the canceller is cancelled.
    std::vector<std::uint64_t> path_of_tag(std::uint64_t tag, Canceller* canceller) const;

    // The statistics of every existing block cache, combined. Not while workers write.
    CachingStorageManager::Statistics storage_statistics() const;

    static std::uint32_t backing_store_page_size() { return 65536; }

private:
    unsigned int slot_count_;
    std::vector<CachingStorageManager*> block_caches_;
    std::uint32_t max_accessors_;
    std::uint32_t worker_bits_;
    std::uint32_t accessors_created_ = 0;
    std::mutex mutex_;
};

} // namespace Corvane
