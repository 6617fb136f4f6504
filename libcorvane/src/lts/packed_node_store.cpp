#include "lts/packed_node_store.h"

#include <memory>

#include "runtime/fatal_error.h"
#include "runtime/memory_map_pool.h"

namespace Corvane {

PackedNodeStore::~PackedNodeStore()
{
    for (Block& block : blocks_)
        MemoryMapPool::release(block.start_, block_size);
}

void* PackedNodeStore::allocate(Block*& current, std::uint32_t bytes)
{
    void* place = room_for(current, bytes);
    take(*current, bytes);
    return place;
}

void* PackedNodeStore::room_for(Block*& current, std::uint32_t bytes)
{
    CORVANE_ASSERT(bytes <= block_size);
    if (current == nullptr || current->free_ < bytes) {
        // The buffer is the store's only once its block is appended. A block
        // is a map of its own, backed by a huge page where the system can.
        auto const release = [](unsigned char* start) { MemoryMapPool::release(start, block_size); };
        std::unique_ptr<unsigned char, decltype(release)> buffer(
            static_cast<unsigned char*>(MemoryMapPool::acquire(block_size)), release);
        std::lock_guard<std::mutex> lock(mutex_);
        Block& block = blocks_.emplace_back();
        block.start_ = buffer.release();
        block.next_ = block.start_;
        block.free_ = block_size;
        current = &block;
    }
    return current->next_;
}

std::size_t PackedNodeStore::block_count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_.size();
}

} // namespace Corvane
