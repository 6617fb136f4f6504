#pragma once

// The merging buffer of B-tree stores inside the parallel buffer. It receives
// whole tables of records filled by producers and, when ten have gathered or on
// request, sorts the records of all of them together (a radix sort on the keys,
// dropping repeated ones) and bulk-inserts the result into its tree as one
// sorted batch. Tables are recycled through
// pools (Group): each worker's pool keeps a few and passes the rest to a
// shared pool.

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "lts/memory_block.h"
#include "storage/key_words.h"

namespace Corvane {

class BTree;

// Owned by one worker: add_table and flush run on its thread; allocate_table
// may be called from any thread (it touches only the pool).
class MergingBTreeBuffer {
public:
    using Table = MemoryBlock;
    using Store = BTree;

    // A pool of tables of any record size. With a parent it keeps at most
    // `maximum` tables and passes further ones up; without one it keeps all.
    // Any thread may call it; a request that reaches the parent holds this
    // group's mutex while it takes the parent's (child before parent).
    class Group {
    public:
        Group(Group* parent, std::uint32_t maximum);
        Group(Group const&) = delete;
        Group& operator=(Group const&) = delete;

        // The most recently pooled table, from the parent when this pool is empty; null when none.
        std::unique_ptr<MemoryBlock> get_table_to_reuse();
        void add_table_for_reuse(std::unique_ptr<MemoryBlock>& table);
        std::size_t pooled_tables() const;

    private:
        Group* parent_;
        std::uint32_t maximum_;
        mutable std::mutex mutex_;
        std::vector<std::unique_ptr<MemoryBlock>> tables_;
    };

    MergingBTreeBuffer(Group& pool, std::uint32_t key_size, std::uint32_t value_size, std::uint32_t maximum_tables,
                       std::uint32_t table_capacity);
    MergingBTreeBuffer(MergingBTreeBuffer const&) = delete;
    MergingBTreeBuffer& operator=(MergingBTreeBuffer const&) = delete;

    // A pooled table reset to this buffer's record size, or a new one of `capacity` records.
    std::unique_ptr<MemoryBlock> allocate_table(std::uint32_t capacity);
    static std::unique_ptr<MemoryBlock> allocate_table(std::uint32_t key_size, std::uint32_t value_size,
                                                       std::uint32_t capacity);
    // Takes the table; merges when the maximum number of tables is held.
    void add_table(std::unique_ptr<MemoryBlock>& table);
    void set_backing_store(BTree* tree) { target_ = tree; }
    // Merges every held table into the tree and returns the tables to the pool.
    void flush();
    std::size_t held_tables() const { return held_.size(); }

private:
    std::uint32_t key_words_;
    std::uint32_t record_size_;
    std::uint32_t maximum_tables_;
    std::vector<std::unique_ptr<MemoryBlock>> held_;
    Group* pool_;
    BTree* target_ = nullptr;
    KeySortBuffers sort_buffers_;
    std::vector<void const*> output_;
};

} // namespace Corvane
