#pragma once

// The in-memory backing store: blocks live in large anonymous memory maps
// (chunks), each chunk serving blocks of one page count. Freed places are reused
// last freed first, and only by blocks of the same page count.

#include <cstdint>
#include <deque>
#include <vector>

#include "storage/backing_store.h"

namespace Corvane {

// Hands out places in chunks of at most `chunk_size` bytes, mapped as they are
// needed and unmapped when the store goes. The chunks of one page count grow:
// the first holds a megabyte (or two blocks, when that is more), each next one
// twice the one before, up to `chunk_size`; so a store reserves little more
// than twice what it holds, which matters under an address-space limit, where
// every reservation counts whether it is used or not. A block's id holds its
// chunk index in the low 32 bits and its byte offset in the chunk in the high
// 32 bits. The first place of chunk 0 is never used, so no block gets id 0,
// which block caches read as "no stored copy". Owned by a block cache or an
// explorer worker; one thread at a time.
class MemoryMapBackingStore : public DirectBackingStore {
public:
    // The largest chunk of the stores of a check: 256 MiB.
    static constexpr std::uint32_t standard_chunk_size = 268435456;
    // The largest chunk for the stores of a check made now: the standard size,
    // under an address-space limit at most a 64th of it (but 16 MiB at least).
    static std::uint32_t fitted_chunk_size();

    MemoryMapBackingStore(std::uint32_t page_size, std::uint32_t chunk_size);
    ~MemoryMapBackingStore() override;

    void free_block(std::uint64_t id) override;
    void retrieve_block(std::uint64_t id, void* into, std::uint32_t pages, BlockNeed need) override;
    std::uint64_t store_block(void const* data, std::uint32_t pages) override;
    bool in_memory() const override { return true; }
    void const* pointer_to_block(std::uint64_t id, BlockNeed need) override;

private:
    struct Chunk {
        std::uint32_t index;
        std::uint32_t block_pages;
        unsigned char* memory;
        std::uint64_t bytes; // the length of its places, without the decoder's slack
    };

    // A place for a block of `pages` pages: a freed one, else the next of its chunk.
    std::uint64_t take_place(std::uint32_t pages);
    void open_chunk(std::uint32_t pages);
    unsigned char* address_of(std::uint64_t id) const;

    std::uint64_t chunk_size_;
    std::deque<std::deque<std::uint64_t>> free_lists_;
    std::uint32_t chunk_count_ = 0;
    std::vector<Chunk> chunks_;
    std::vector<std::uint32_t> current_chunk_;
    std::vector<std::uint32_t> places_left_;
    std::vector<std::uint32_t> next_offset_;
    std::vector<std::uint64_t> next_chunk_bytes_; // indexed by a page count; 0 before its first chunk
};

// The length to map for `bytes` of blocks: one system page more, because bounded
// decoders of compressed blocks may read a few bytes past a block's end, which for
// the last place of a map would be past the map.
std::uint64_t map_length_with_decoder_slack(std::uint64_t bytes);

} // namespace Corvane
