/*
 * Compresses and restores blocks with two long-lived zlib streams, one for each direction. Each
 * call points its stream at the caller's buffers, runs it once with Z_FINISH, takes the result
 * from total_out and resets it for the next block.
 */
#include "storage/zlib_compression.h"

#include <cstdlib>
#include <cstring>

#include "runtime/fatal_error.h"
#include "runtime/out_of_memory.h"

namespace Corvane {

namespace {

z_stream* new_stream()
{
    auto* stream = static_cast<z_stream*>(safe_malloc(sizeof(z_stream)));
    // Null allocator fields make zlib use its own allocation functions; inflateInit also reads
    // next_in and avail_in.
    std::memset(stream, 0, sizeof(z_stream));
    return stream;
}

} // namespace

ZlibCompression::ZlibCompression() : deflater_(new_stream()), inflater_(new_stream())
{
    if (deflateInit(deflater_, 1) != Z_OK || inflateInit(inflater_) != Z_OK)
        throw_out_of_memory("allocate", sizeof(z_stream));
}

ZlibCompression::~ZlibCompression()
{
    // The End calls release zlib's internal state, reached through the structs, so they precede
    // free.
    deflateEnd(deflater_);
    inflateEnd(inflater_);
    std::free(deflater_);
    std::free(inflater_);
}

std::uint32_t ZlibCompression::maximum_compressed_size(std::uint32_t length) const
{
    return static_cast<std::uint32_t>(compressBound(length));
}

std::uint32_t ZlibCompression::compress_block(void const* source, void* target, std::uint32_t length,
                                              std::uint32_t capacity, void const*)
{
    deflater_->next_in = const_cast<Bytef*>(static_cast<Bytef const*>(source));
    deflater_->avail_in = length;
    deflater_->next_out = static_cast<Bytef*>(target);
    deflater_->avail_out = capacity;
    deflate(deflater_, Z_FINISH);
    // Read before the reset, which sets total_out back to zero.
    auto const compressed = static_cast<std::uint32_t>(deflater_->total_out);
    deflateReset(deflater_);
    return compressed;
}

void ZlibCompression::uncompress_block(void const* source, void* target, std::uint32_t length, std::uint32_t bound,
                                       void const*)
{
    inflater_->next_in = const_cast<Bytef*>(static_cast<Bytef const*>(source));
    inflater_->avail_in = bound;
    inflater_->next_out = static_cast<Bytef*>(target);
    inflater_->avail_out = length;
    int const result = inflate(inflater_, Z_FINISH);
    // With length 4096, a stream of 4000 bytes fails on the count, and one of 5000 fills the
    // target without reaching Z_STREAM_END.
    bool const whole = result == Z_STREAM_END && inflater_->total_out == length;
    inflateReset(inflater_);
    if (!whole)
        corrupt_block("ZlibCompression");
}

} // namespace Corvane
