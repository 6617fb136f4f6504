#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

namespace Corvane {

// Keeps packed nodes for as long as the store lives, in 2 MiB blocks; nodes
// are never released one by one. Each user fills its own current block and
// takes the lock only to append a new one.
class PackedNodeStore {
public:
    static constexpr std::uint32_t block_size = 2 * 1024 * 1024;

    // One user's position in the store.
    class Block {
    public:
        Block() = default;

    private:
        friend class PackedNodeStore;
        unsigned char* start_ = nullptr;
        unsigned char* next_ = nullptr;
        std::uint32_t free_ = 0;
    };

    PackedNodeStore() = default;
    ~PackedNodeStore();

    PackedNodeStore(PackedNodeStore const&) = delete;
    PackedNodeStore& operator=(PackedNodeStore const&) = delete;

    // Room for n bytes (at most a block) in the user's current block, or in a
    // new block that becomes its current one.
    void* allocate(Block*& current, std::uint32_t bytes);

    std::size_t block_count() const;

private:
    mutable std::mutex mutex_;
    std::deque<Block> blocks_;
};

} // namespace Corvane
