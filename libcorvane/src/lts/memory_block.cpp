#include "lts/memory_block.h"

#include <new>

namespace Corvane {

namespace {

// The capacity is a 32-bit byte count; a product that does not fit would give a
// buffer smaller than the slots handed out from it.
std::uint32_t checked_capacity(unsigned int slot_size, unsigned int slot_count)
{
    std::uint64_t capacity = std::uint64_t{slot_size} * slot_count;
    if (capacity > 0xFFFFFFFFu)
        throw std::bad_alloc();
    return static_cast<std::uint32_t>(capacity);
}

} // namespace

MemoryBlock::MemoryBlock(unsigned int slot_size, unsigned int slot_count)
    : slot_size_(slot_size), slot_count_(slot_count), capacity_(checked_capacity(slot_size, slot_count)),
      buffer_(new unsigned char[capacity_]), next_free_(buffer_)
{}

} // namespace Corvane
