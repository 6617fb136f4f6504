#include "lts/packed_node_store.h"

#include <cstdlib>
#include <memory>

#include "runtime/fatal_error.h"

namespace Corvane {

PackedNodeStore::~PackedNodeStore()
{
    for (Block& block : blocks_)
        std::free(block.start_);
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
        // The buffer is the store's only once its block is appended.
        std::unique_ptr<unsigned char, decltype(&std::free)> buffer(
            static_cast<unsigned char*>(safe_malloc(block_size)), &std::free);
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
