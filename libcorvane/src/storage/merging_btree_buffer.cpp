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
    if (tables_.empty())
        return parent_ != nullptr ? parent_->get_table_to_reuse() : nullptr;
    std::unique_ptr<MemoryBlock> table = std::move(tables_.back());
    tables_.pop_back();
    return table;
}

void MergingBTreeBuffer::Group::add_table_for_reuse(std::unique_ptr<MemoryBlock>& table)
{
    std::lock_guard lock(mutex_);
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

bool MergingBTreeBuffer::IteratorComparator::operator()(unsigned int a, unsigned int b) const
{
    return compare_key_words(buffer_->cursor_key(a), buffer_->cursor_key(b), buffer_->key_words_) > 0;
}

MergingBTreeBuffer::MergingBTreeBuffer(Group& pool, std::uint32_t key_size, std::uint32_t value_size,
                                       std::uint32_t maximum_tables, std::uint32_t table_capacity)
    : key_words_(key_size / 8), record_size_(key_size + value_size), maximum_tables_(maximum_tables), pool_(&pool),
      heap_(IteratorComparator(this))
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

void MergingBTreeBuffer::insert_batch()
{
    target_->insert_multiple_key_values(output_.data(), std::uint32_t(output_.size()), nullptr);
    output_.clear();
}

void MergingBTreeBuffer::flush()
{
    if (held_.empty())
        return;
    std::size_t const count = held_.size();
    records_.resize(count);
    cursors_.assign(count, Cursor{0, 0});
    heap_.clear();
    for (unsigned int i = 0; i < count; ++i) {
        MemoryBlock const& table = *held_[i];
        std::vector<void const*>& list = records_[i];
        list.clear();
        for (std::uint32_t slot = 0; slot < table.used_slots(); ++slot)
            list.push_back(table.buffer() + std::uint64_t{slot} * record_size_);
        cursors_[i] = Cursor{0, sort_and_drop_repeated_keys(list, key_words_)};
        if (!list.empty())
            heap_.push(i);
    }
    if (count == 1) {
        heap_.clear();
        target_->insert_multiple_key_values(records_[0].data(), std::uint32_t(records_[0].size()), nullptr);
    }
    while (!heap_.empty()) {
        unsigned int top = heap_.top();
        void const* record = cursor_key(top);
        if (++cursors_[top].first < cursors_[top].second)
            heap_.top_decreased();
        else
            heap_.pop();
        while (!heap_.empty() && key_words_equal(cursor_key(heap_.top()), record, key_words_)) {
            unsigned int same = heap_.top();
            if (++cursors_[same].first < cursors_[same].second)
                heap_.top_decreased();
            else
                heap_.pop();
        }
        output_.push_back(record);
        if (output_.size() >= output_.capacity() || heap_.empty())
            insert_batch();
    }
    for (std::unique_ptr<MemoryBlock>& table : held_)
        pool_->add_table_for_reuse(table);
    held_.clear();
}

} // namespace Corvane
