#pragma once

// The path history of a cluster check. Every state a worker finds gets a
// 64-bit tag that names the worker (its global number in the top bits) and
// the 8-byte slot that holds the tag of the state's parent; each rank keeps
// the slots of its own workers. Following parents from a tag back to the root
// (whose parent is 0) may cross ranks; the cluster explorer does that.
//
// A tag of global worker g, with b the number of significant bits of the
// cluster's total worker count:
//   bits 64 - b to 63   g
//   bits 32 to 51       the byte offset of the slot in its 1 MiB block
//   bits 0 to 31        the block's reference in the worker's block cache
// The block cache numbers blocks from 1, so no tag is 0.

#include <cstdint>
#include <memory>
#include <vector>

#include "storage/caching_storage_manager.h"

namespace Corvane {
class DirectBackingStore;
}

namespace Corvane::Cluster::MPI {

// Owned by the cluster explorer of one rank, from its construction to its
// destruction. Each local worker writes through its own accessor, into its own
// block cache; parents are read on the main thread once the workers are idle.
class ClusterHistory {
public:
    // Writes the parent tags of the states one worker finds. Owned by that
    // worker and used on its thread.
    class Accessor {
    public:
        // Puts a new block cache into the history's table at the local index
        // (replacing any earlier one) and takes the first tag.
        Accessor(ClusterHistory& history, std::uint32_t global_worker, std::uint32_t local_index,
                 DirectBackingStore* store);
        // Empties the history's table entry.
        ~Accessor();
        Accessor(Accessor const&) = delete;
        Accessor& operator=(Accessor const&) = delete;

        // The tag the next new state gets.
        std::uint64_t next_tag() const { return worker_prefix_ | current_local_tag_; }
        // Gives the current slot away and moves to the next one.
        void take_next_tag();
        void set_parent_of_next_tag(std::uint64_t parent) const;
        // The three steps in one: returns the new state's tag.
        std::uint64_t create_tag(std::uint64_t parent);
        // Whether the tag, without its worker bits, names a slot already given away.
        bool gave_away(std::uint64_t local_tag) const;

    private:
        friend class ClusterHistory;

        ClusterHistory& history_;
        std::unique_ptr<CachingStorageManager> cache_;
        std::uint32_t current_block_ = 0;
        std::uint32_t slots_left_ = 0;
        std::uint64_t current_local_tag_ = 0;
        std::uint32_t local_index_;
        std::uint64_t worker_prefix_;
    };

    static constexpr std::uint32_t block_size = 1048576;
    static constexpr std::uint32_t slots_per_block = block_size / 8;

    // Panics with "Too many nodes in the cluster." when the total worker count
    // needs more than 11 bits (2048 workers or more).
    ClusterHistory(std::uint32_t total_workers, std::uint32_t local_workers);
    ~ClusterHistory();
    ClusterHistory(ClusterHistory const&) = delete;
    ClusterHistory& operator=(ClusterHistory const&) = delete;

    std::unique_ptr<Accessor> create_accessor(std::uint32_t global_worker, std::uint32_t local_index,
                                              DirectBackingStore* store);

    std::uint32_t worker_bits() const { return worker_bits_; }
    // The global worker that issued the tag.
    std::uint32_t worker_of_tag(std::uint64_t tag) const
    {
        return static_cast<std::uint32_t>(tag >> (64 - worker_bits_));
    }
    // Whether local worker `local_index` issued the tag: a tag that a message
    // names is read only then.
    bool issued(std::uint64_t tag, std::uint32_t local_index) const;
    // The parent of a tag that local worker `local_index` issued.
    std::uint64_t parent_of_local_tag(std::uint64_t tag, std::uint32_t local_index) const;
    // The block caches of every existing accessor, combined.
    CachingStorageManager::Statistics storage_statistics() const;

    static std::uint32_t backing_store_page_size() { return 65536; }

private:
    std::uint64_t local_tag(std::uint64_t tag) const { return tag & (~std::uint64_t{0} >> worker_bits_); }

    std::uint32_t local_workers_;
    std::vector<Accessor*> accessors_; // by local index; null when there is none
    std::uint32_t worker_bits_;
};

} // namespace Corvane::Cluster::MPI
