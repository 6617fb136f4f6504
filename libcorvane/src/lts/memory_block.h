#pragma once

#include <cstdint>

namespace Corvane {

// One buffer cut into equal slots handed out in order by bumping an address.
// Slot taking is unchecked: callers test is_full() or remaining_slots() first.
// Blocks serve as tables that worker threads fill and hand to each other;
// each block's header has a cache line of its own, so that a thread filling
// one block never writes to the line of a block another thread is using.
class alignas(64) MemoryBlock {
public:
    MemoryBlock(unsigned int slot_size, unsigned int slot_count);
    MemoryBlock(MemoryBlock const&) = delete;
    MemoryBlock& operator=(MemoryBlock const&) = delete;
    ~MemoryBlock() { delete[] buffer_; }

    unsigned char* take_next_slot()
    {
        unsigned char* slot = next_free_;
        next_free_ += slot_size_;
        ++used_slots_;
        return slot;
    }
    unsigned char* take_slots(unsigned int k)
    {
        unsigned char* slot = next_free_;
        next_free_ += std::uint64_t{k} * slot_size_;
        used_slots_ += k;
        return slot;
    }
    // Gives back the last k slots taken, unwritten.
    void return_slots(unsigned int k)
    {
        next_free_ -= std::uint64_t{k} * slot_size_;
        used_slots_ -= k;
    }
    void reset()
    {
        used_slots_ = 0;
        next_free_ = buffer_;
    }
    // Cuts the same buffer into slots of a new size; remainder bytes go unused.
    // Slots of no bytes: the block holds none of them, and is full at once.
    void reset(unsigned int slot_size)
    {
        reset();
        slot_size_ = slot_size;
        slot_count_ = slot_size == 0 ? 0 : capacity_ / slot_size;
    }

    bool is_full() const { return used_slots_ == slot_count_; }
    bool is_empty() const { return used_slots_ == 0; }
    unsigned int remaining_slots() const { return slot_count_ - used_slots_; }
    unsigned int used_slots() const { return used_slots_; }
    unsigned int slot_size() const { return slot_size_; }
    unsigned int slot_count() const { return slot_count_; }
    unsigned int capacity() const { return capacity_; }
    unsigned char* buffer() { return buffer_; }
    unsigned char const* buffer() const { return buffer_; }

private:
    std::uint32_t slot_size_;
    std::uint32_t slot_count_;
    std::uint32_t used_slots_ = 0;
    std::uint32_t capacity_;
    unsigned char* buffer_;
    unsigned char* next_free_;
};

} // namespace Corvane
