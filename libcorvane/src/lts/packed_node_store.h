#pragma once

// The arena that packed nodes are copied into when a table keys on their
// bytes: node maps and the divergence checker keep their keys here. Nodes are
// never released one by one; the whole store goes at once.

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
    // new block that becomes its current one; the bytes are taken.
    void* allocate(Block*& current, std::uint32_t bytes);
    // The user's next free byte with room for n bytes after it (starting a new
    // block when the current one has too few left; the rest of the old one is
    // never used). The bytes stay free until take claims them, so a caller
    // can pack a node there and keep it only when it turns out to be new.
    void* room_for(Block*& current, std::uint32_t bytes);
    // Claims n bytes at the block's next free byte, which room_for provided.
    static void take(Block& current, std::uint32_t bytes)
    {
        current.next_ += bytes;
        current.free_ -= bytes;
    }

    std::size_t block_count() const;

private:
    mutable std::mutex mutex_;
    std::deque<Block> blocks_;
};

} // namespace Corvane
