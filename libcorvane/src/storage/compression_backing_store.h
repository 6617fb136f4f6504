#pragma once

// The store between a block cache and a direct backing store: it compresses each
// whole block and keeps the result in as few pages of the inner store as it
// needs. The compressed length is kept nowhere: the decompressor finds its own end.

#include <cstdint>
#include <memory>

#include "storage/backing_store.h"
#include "storage/compression.h"

namespace Corvane {

// Compresses blocks of one page (the cache's block size) into an inner direct
// store, returning the inner store's ids unchanged. Owns its compression, not the
// inner store. Counts one stored page per live block. Owned by a block cache; one
// thread at a time.
class CompressionBackingStore : public BackingStore {
public:
    CompressionBackingStore(std::uint32_t page_size, std::unique_ptr<Compression>& compression,
                            DirectBackingStore& inner);
    ~CompressionBackingStore() override;

    // `context` goes to the compression (a key store's structural compressor reads it).
    std::uint64_t store_block(void const* data, std::uint32_t pages, void const* context);
    void retrieve_block(std::uint64_t id, void* into, std::uint32_t pages, void const* context, BlockNeed need);

    std::uint64_t store_block(void const* data, std::uint32_t pages) override;
    void retrieve_block(std::uint64_t id, void* into, std::uint32_t pages, BlockNeed need) override;
    void free_block(std::uint64_t id) override;
    bool in_memory() const override;

    // The inner store's figures: the bytes the compressed blocks occupy.
    Statistics inner_store_statistics() const;

private:
    std::size_t scratch_size() const;

    std::unique_ptr<Compression> compression_;
    std::uint32_t maximum_compressed_size_;
    std::uint32_t inner_page_size_;
    DirectBackingStore* inner_store_;
    unsigned char* scratch_;
};

} // namespace Corvane
