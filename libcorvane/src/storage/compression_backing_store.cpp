/*
 * Compresses blocks into one scratch buffer and passes the result on to an inner store. Storing
 * rounds the compressed length up to inner pages, and retrieving decompresses straight from the
 * pointer the inner store gives. The overloads without a context forward a null one. As storing
 * overwrites the scratch buffer, two such calls must not overlap.
 */
#include "storage/compression_backing_store.h"

#include <cstdlib>
#include <cstring>

#include "runtime/fatal_error.h"

namespace Corvane {

// Members are initialised in declaration order, and that order matters: the compression is moved
// in first, then asked for its bound, and scratch_size() needs that bound and the inner page size.
CompressionBackingStore::CompressionBackingStore(std::uint32_t page_size, std::unique_ptr<Compression>& compression,
                                                 DirectBackingStore& inner)
    : BackingStore(page_size), compression_(std::move(compression)),
      maximum_compressed_size_(compression_->maximum_compressed_size(page_size)), inner_page_size_(inner.page_size()),
      inner_store_(&inner), scratch_(static_cast<unsigned char*>(safe_malloc(scratch_size())))
{
    // Whole pages are handed on, so the bytes past the compressed data must be initialised too.
    std::memset(scratch_, 0, scratch_size());
}

// The inner store copies whole pages, so the scratch block ends on a page boundary.
std::size_t CompressionBackingStore::scratch_size() const
{
    // With a bound of 4113 and inner pages of 4096 bytes this gives 2 pages, 8192 bytes.
    return (std::size_t{maximum_compressed_size_} + inner_page_size_ - 1) / inner_page_size_ * inner_page_size_;
}

CompressionBackingStore::~CompressionBackingStore()
{
    std::free(scratch_);
}

std::uint64_t CompressionBackingStore::store_block(void const* data, std::uint32_t pages, void const* context)
{
    // One per block whatever its compressed size, so free_block can subtract one without knowing
    // that size.
    stored_pages_ += 1;
    std::uint32_t const compressed =
        compression_->compress_block(data, scratch_, pages * page_size_, maximum_compressed_size_, context);
    std::uint32_t const inner_pages = (compressed + inner_page_size_ - 1) / inner_page_size_;
    return inner_store_->store_block(scratch_, inner_pages);
}

void CompressionBackingStore::retrieve_block(std::uint64_t id, void* into, std::uint32_t pages, void const* context,
                                             BlockNeed need)
{
    void const* compressed = inner_store_->pointer_to_block(id, need);
    compression_->uncompress_block(compressed, into, pages * page_size_, maximum_compressed_size_, context);
}

std::uint64_t CompressionBackingStore::store_block(void const* data, std::uint32_t pages)
{
    return store_block(data, pages, nullptr);
}

void CompressionBackingStore::retrieve_block(std::uint64_t id, void* into, std::uint32_t pages, BlockNeed need)
{
    retrieve_block(id, into, pages, nullptr, need);
}

void CompressionBackingStore::free_block(std::uint64_t id)
{
    stored_pages_ -= 1;
    inner_store_->free_block(id);
}

bool CompressionBackingStore::in_memory() const
{
    return inner_store_->in_memory();
}

BackingStore::Statistics CompressionBackingStore::inner_store_statistics() const
{
    return inner_store_->statistics();
}

} // namespace Corvane
