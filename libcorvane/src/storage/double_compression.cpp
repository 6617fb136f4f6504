/*
 * Chains two compressors: the output of the first is the input of the second, and decompression
 * runs them in reverse. The length between the stages is stored in front of the final bytes,
 * because the second stage has to be told how much to rebuild. Both directions use the same
 * intermediate buffer, so one object cannot serve two calls at once.
 */
#include "storage/double_compression.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/fatal_error.h"

namespace Corvane {

// The buffer fits the first stage's worst case for block_size bytes, so compress_block must not be
// given longer blocks.
DoubleCompression::DoubleCompression(std::unique_ptr<Compression>& first, std::unique_ptr<Compression>& second,
                                     std::uint32_t block_size)
    : first_(std::move(first)), second_(std::move(second)),
      intermediate_capacity_(first_->maximum_compressed_size(block_size)),
      intermediate_(static_cast<unsigned char*>(safe_malloc(intermediate_capacity_)))
{}

DoubleCompression::~DoubleCompression()
{
    std::free(intermediate_);
}

std::uint32_t DoubleCompression::maximum_compressed_size(std::uint32_t length) const
{
    // The second stage may receive the first's worst case as its input, so the bounds are nested,
    // not added.
    return second_->maximum_compressed_size(first_->maximum_compressed_size(length)) + header_bytes;
}

std::uint32_t DoubleCompression::compress_block(void const* source, void* target, std::uint32_t length,
                                                std::uint32_t capacity, void const* context)
{
    std::uint32_t const intermediate_length =
        first_->compress_block(source, intermediate_, length, intermediate_capacity_, context);
    auto* out = static_cast<unsigned char*>(target);
    std::uint32_t const second_length = second_->compress_block(intermediate_, out + header_bytes, intermediate_length,
                                                                capacity - header_bytes, context);
    std::memcpy(out, &intermediate_length, header_bytes);
    return second_length + header_bytes;
}

void DoubleCompression::uncompress_block(void const* source, void* target, std::uint32_t length, std::uint32_t bound,
                                         void const* context)
{
    auto const* in = static_cast<unsigned char const*>(source);
    std::uint32_t intermediate_length;
    std::memcpy(&intermediate_length, in, header_bytes);
    if (bound < header_bytes || intermediate_length > intermediate_capacity_)
        corrupt_block("DoubleCompression");
    // The intermediate length is now known to be within the buffer's capacity, so the second stage
    // has room to rebuild it.
    second_->uncompress_block(in + header_bytes, intermediate_, intermediate_length, bound - header_bytes, context);
    first_->uncompress_block(intermediate_, target, length, std::min(bound, intermediate_length), context);
}

} // namespace Corvane
