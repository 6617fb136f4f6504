#include "storage/lz4_compression.h"

#include <cstdlib>
#include <limits>

#include <lz4.h>
#include <lz4hc.h>

#include "runtime/fatal_error.h"

namespace Corvane {

LZ4Compression::LZ4Compression() : LZ4Compression(Acceleration{1})
{}

LZ4Compression::LZ4Compression(Acceleration acceleration)
    : LZ4Compression(static_cast<std::size_t>(LZ4_sizeofState()), acceleration.value)
{
    // Cleared once here; each block then starts with the fast reset, which
    // invalidates the previous block's table rather than clearing 16 KiB again.
    LZ4_initStream(state_, static_cast<std::size_t>(LZ4_sizeofState()));
}

LZ4Compression::LZ4Compression(std::size_t state_size, int acceleration)
    : state_(safe_malloc(state_size)), acceleration_(acceleration)
{}

LZ4Compression::~LZ4Compression()
{
    std::free(state_);
}

std::uint32_t LZ4Compression::compression_bound(std::uint32_t length)
{
    return static_cast<std::uint32_t>(LZ4_compressBound(static_cast<int>(length)));
}

std::uint32_t LZ4Compression::maximum_compressed_size(std::uint32_t length) const
{
    return compression_bound(length);
}

std::uint32_t LZ4Compression::compress_block(void const* source, void* target, std::uint32_t length,
                                             std::uint32_t capacity, void const*)
{
    // A fresh stream per block: its one block refers to nothing before it.
    auto* stream = static_cast<LZ4_stream_t*>(state_);
    LZ4_resetStream_fast(stream);
    return static_cast<std::uint32_t>(LZ4_compress_fast_continue(stream, static_cast<char const*>(source),
                                                                 static_cast<char*>(target), static_cast<int>(length),
                                                                 static_cast<int>(capacity), acceleration_));
}

// Decodes until exactly `length` bytes are out, reading at most `bound` bytes:
// the stored block may be followed by padding, which the decoder never reaches.
void LZ4Compression::uncompress_block(void const* source, void* target, std::uint32_t length, std::uint32_t bound,
                                      void const*)
{
    int const produced =
        LZ4_decompress_safe_partial(static_cast<char const*>(source), static_cast<char*>(target),
                                    static_cast<int>(bound), static_cast<int>(length), static_cast<int>(length));
    if (produced < 0 || static_cast<std::uint32_t>(produced) != length)
        corrupt_block("LZ4Compression");
}

bool LZ4Compression::uncompress_exact_block(void const* source, std::uint32_t source_length, void* target,
                                            std::uint32_t length)
{
    if (source_length > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ||
        length > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
        return false;
    int const produced = LZ4_decompress_safe(static_cast<char const*>(source), static_cast<char*>(target),
                                             static_cast<int>(source_length), static_cast<int>(length));
    return produced >= 0 && static_cast<std::uint32_t>(produced) == length;
}

LZ4HCCompression::LZ4HCCompression() : LZ4Compression(static_cast<std::size_t>(LZ4_sizeofStateHC()), 1)
{
    // As for the fast compressor: cleared once (256 KiB here), then reset fast per block.
    LZ4_initStreamHC(state_, static_cast<std::size_t>(LZ4_sizeofStateHC()));
}

std::uint32_t LZ4HCCompression::compress_block(void const* source, void* target, std::uint32_t length,
                                               std::uint32_t capacity, void const*)
{
    auto* stream = static_cast<LZ4_streamHC_t*>(state_);
    LZ4_resetStreamHC_fast(stream, LZ4HC_CLEVEL_DEFAULT);
    return static_cast<std::uint32_t>(LZ4_compress_HC_continue(stream, static_cast<char const*>(source),
                                                               static_cast<char*>(target), static_cast<int>(length),
                                                               static_cast<int>(capacity)));
}

} // namespace Corvane
