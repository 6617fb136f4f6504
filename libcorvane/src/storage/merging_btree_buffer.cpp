/*
 * Gathers filled record tables and turns them into one sorted batch without repeated keys for a
 * B-tree. A table comes from the pool or is made new, is filled by a producer and goes to
 * add_table, which flushes once enough are held; flush then returns the tables to the pool. The
 * target tree must be set before a flush that has records.
 */
#include "storage/merging_btree_buffer.h"

#include <algorithm>

#include "storage/btree.h"
#include "storage/key_words.h"

namespace Corvane {

MergingBTreeBuffer::Group::Group(Group* parent, std::uint32_t maximum) : parent_(parent), maximum_(maximum)
{
    tables_.reserve(std::max<std::uint32_t>(maximum, 128));
}

std::unique_ptr<MemoryBlock> MergingBTreeBuffer::Group::get_table_to_reuse()
{
    std::lock_guard lock(mutex_);
    // The parent is asked with this mutex still held, so a parent must never call down into a
    // child, or two threads could deadlock.
    if (tables_.empty())
        return parent_ != nullptr ? parent_->get_table_to_reuse() : nullptr;
    std::unique_ptr<MemoryBlock> table = std::move(tables_.back());
    tables_.pop_back();
    return table;
}

void MergingBTreeBuffer::Group::add_table_for_reuse(std::unique_ptr<MemoryBlock>& table)
{
    std::lock_guard lock(mutex_);
    // Without a parent there is nowhere to pass tables, so the maximum is not consulted and even 0
    // keeps every table.
    if (parent_ != nullptr && tables_.size() >= maximum_)
        parent_->add_table_for_reuse(table);
    else
        tables_.push_back(std::move(table));
}

std::size_t MergingBTreeBuffer::Group::pooled_tables() const
{
    std::lock_guard lock(mutex_);
    return tables_.size();
}

MergingBTreeBuffer::MergingBTreeBuffer(Group& pool, std::uint32_t key_size, std::uint32_t value_size,
                                       std::uint32_t maximum_tables, std::uint32_t table_capacity)
    : key_words_(key_size / 8), record_size_(key_size + value_size), maximum_tables_(maximum_tables), pool_(&pool)
{
    output_.reserve(2 * std::uint64_t{table_capacity});
}

std::unique_ptr<MemoryBlock> MergingBTreeBuffer::allocate_table(std::uint32_t capacity)
{
    std::unique_ptr<MemoryBlock> table = pool_->get_table_to_reuse();
    if (table != nullptr) {
        table->reset(record_size_);
        // A pooled table too small for one record of this size is dropped:
        // handing it out would let a producer write past its buffer.
        if (table->slot_count() > 0)
            return table;
    }
    return std::make_unique<MemoryBlock>(record_size_, capacity);
}

std::unique_ptr<MemoryBlock> MergingBTreeBuffer::allocate_table(std::uint32_t key_size, std::uint32_t value_size,
                                                                std::uint32_t capacity)
{
    return std::make_unique<MemoryBlock>(key_size + value_size, capacity);
}

void MergingBTreeBuffer::add_table(std::unique_ptr<MemoryBlock>& table)
{
    held_.push_back(std::move(table));
    if (held_.size() >= maximum_tables_)
        flush();
}

void MergingBTreeBuffer::flush()
{
    if (held_.empty())
        return;
    // The items point into the held tables instead of copying records: with records of 40 bytes,
    // slot 3 starts at byte 120. The tables must therefore stay in held_ until the insert has
    // returned.
    std::vector<KeySortItem>& items = sort_buffers_.items;
    items.clear();
    for (std::unique_ptr<MemoryBlock> const& table : held_)
        for (std::uint32_t slot = 0; slot < table->used_slots(); ++slot)
            items.push_back(KeySortItem{0, table->buffer() + std::uint64_t{slot} * record_size_});
    sort_key_items_and_drop_repeated_keys(sort_buffers_, key_words_);
    output_.clear();
    for (KeySortItem const& item : items)
        output_.push_back(item.record);
    if (!output_.empty())
        target_->insert_multiple_key_values(output_.data(), std::uint32_t(output_.size()), nullptr);
    // Only now may the tables be pooled, since another thread could take one at once and overwrite
    // its records.
    for (std::unique_ptr<MemoryBlock>& table : held_)
        pool_->add_table_for_reuse(table);
    held_.clear();
}

} // namespace Corvane
