#pragma once

// The interface of the stores that keep blocks once they have left a block
// cache, and the statistics record that reports their sizes. A store hands out
// pages of one fixed size; a block occupies a run of whole pages and is known by
// a 64-bit id that the store chooses. Ids mean something only to the store that
// returned them. The concrete stores (memory maps, compression, disk, caching
// disk) live in their own files.

#include <cstdint>
#include <new>
#include <vector>

#include <boost/serialization/vector.hpp>

namespace Corvane {

// A store of fixed-size pages holding blocks. Owned by whoever made it (a block
// cache, a key store or an explorer worker); destroying it releases its memory
// and, for disk stores, its files. No lock inside: one thread at a time.
class BackingStore {
public:
    // Decides where a block that is read goes in its cache's eviction order.
    enum BlockNeed : std::uint8_t {
        NeededAgain = 0, // evicted last
        NotNeededAgain = 1, // sequential scans: evicted first
    };

    // A snapshot of the bytes held by one or more stores. Each store is named by
    // its address, so that summing the records of several caches over one shared
    // store counts that store once. A plain value: independent of the stores.
    class Statistics {
    public:
        Statistics() = default;
        Statistics(BackingStore const* store, std::uint64_t stored_bytes, std::uint64_t free_bytes);
        Statistics(std::vector<std::uint64_t> incorporated_backing_stores, std::uint64_t stored_bytes,
                   std::uint64_t free_bytes);

        // Adds the other record's figures unless one of its stores is already
        // included here; its stores then go in front of this record's.
        void combine(Statistics const& other);

        std::vector<std::uint64_t> const& incorporated_backing_stores() const { return incorporated_backing_stores_; }
        std::uint64_t stored_bytes() const { return stored_bytes_; }
        std::uint64_t free_bytes() const { return free_bytes_; }

        template <class Archive>
        void serialize(Archive& archive, unsigned int)
        {
            archive& incorporated_backing_stores_;
            archive& stored_bytes_;
            archive& free_bytes_;
        }

    private:
        std::vector<std::uint64_t> incorporated_backing_stores_;
        std::uint64_t stored_bytes_ = 0;
        std::uint64_t free_bytes_ = 0;
    };

    explicit BackingStore(std::uint32_t page_size);
    BackingStore(BackingStore const&) = delete;
    BackingStore& operator=(BackingStore const&) = delete;
    virtual ~BackingStore() = default;

    // Gives the block's pages back; never fails for want of memory. The id must
    // come from this store and not be freed yet.
    virtual void free_block(std::uint64_t id) = 0;
    // Copies the block's pages (pages × page size bytes) into `into`; `pages`
    // is the count the block was stored with.
    virtual void retrieve_block(std::uint64_t id, void* into, std::uint32_t pages, BlockNeed need) = 0;
    // Stores `pages` pages read from `data`; returns the block's id.
    virtual std::uint64_t store_block(void const* data, std::uint32_t pages) = 0;
    // True when every page stays in memory and no disk is touched.
    virtual bool in_memory() const = 0;

    std::uint32_t page_size() const { return page_size_; }
    Statistics statistics() const;

protected:
    std::uint32_t page_size_;
    std::uint32_t page_size_in_words_;
    std::uint64_t stored_pages_ = 0;
    std::uint64_t free_pages_ = 0;

    // Lists a freed block for reuse. Freeing must not fail, as destructors free
    // too: where the list cannot grow (memory has run out) the block is not
    // reused, and its room stays unused until the store goes. True when listed.
    template <class List>
    static bool list_for_reuse(List& list, typename List::value_type id) noexcept
    {
        try {
            list.push_back(id);
            return true;
        } catch (std::bad_alloc const&) {
            return false;
        }
    }
};

// A backing store whose blocks lie uncompressed in its own memory, so a reader
// can use them in place. Same ownership and threading as BackingStore.
class DirectBackingStore : public BackingStore {
public:
    using BackingStore::BackingStore;

    // The block's first page inside the store. Valid only until the next call on
    // this store: a caching store may move or drop the block then.
    virtual void const* pointer_to_block(std::uint64_t id, BlockNeed need) = 0;
};

} // namespace Corvane
