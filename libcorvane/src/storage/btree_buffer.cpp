/*
 * Gathers records in one fixed array and hands them to the tree in batches, sorting pointers to
 * them while the records stay in place. A tree must be set before the first flush that finds
 * records.
 */
#include "storage/btree_buffer.h"

#include <cstring>

#include "storage/btree.h"
#include "storage/key_words.h"

namespace Corvane {

BTreeBuffer::BTreeBuffer(std::uint64_t record_size, std::uint64_t capacity)
    : record_size_(record_size), capacity_(std::uint32_t(capacity)), byte_size_(record_size * capacity),
      records_(new unsigned char[byte_size_]()), next_(records_.get())
{
    order_.reserve(capacity_);
}

void* BTreeBuffer::take_next_slot()
{
    if (is_full())
        flush();
    void* slot = next_;
    next_ += record_size_;
    ++used_;
    return slot;
}

void BTreeBuffer::flush()
{
    if (used_ == 0)
        return;
    order_.clear();
    for (std::uint32_t i = 0; i < used_; ++i)
        order_.push_back(records_.get() + i * record_size_);
    // Bulk insertion needs strictly ascending keys: for keys 5, 3, 5 the first two pointers lead
    // to 3 and 5, and kept is 2.
    std::uint32_t kept = sort_and_drop_repeated_keys(order_, target_->key_words());
    target_->insert_multiple_key_values(order_.data(), kept, nullptr);
    // Slots are handed out zeroed: only the ones handed out since the last
    // flush can hold anything.
    std::memset(records_.get(), 0, used_ * record_size_);
    used_ = 0;
    next_ = records_.get();
}

} // namespace Corvane
