#include "storage/lz4_compression.h"

#include <cstdlib>

#include <lz4.h>
#include <lz4hc.h>

#include "runtime/fatal_error.h"

namespace Corvane {

namespace {

// Decodes until exactly `length` bytes are out, reading at most `bound` bytes:
// the stored block may be followed by padding, which the decoder never reaches.
bool lz4_uncompress(void const* source, void* target, std::uint32_t length, std::uint32_t bound) {
    int const produced = LZ4_decompress_safe_partial(static_cast<char const*>(source),
                                                     static_cast<char*>(target), static_cast<int>(bound),
                                                     static_cast<int>(length), static_cast<int>(length));
    return produced >= 0 && static_cast<std::uint32_t>(produced) == length;
}

} // namespace

LZ4Compression::LZ4Compression() : state_(safe_malloc(static_cast<std::size_t>(LZ4_sizeofState()))) {}

LZ4Compression::~LZ4Compression() {
    std::free(state_);
}

std::uint32_t LZ4Compression::compression_bound(std::uint32_t length) {
    return static_cast<std::uint32_t>(LZ4_compressBound(static_cast<int>(length)));
}

std::uint32_t LZ4Compression::maximum_compressed_size(std::uint32_t length) const {
    return compression_bound(length);
}

std::uint32_t LZ4Compression::compress_block(void const* source, void* target, std::uint32_t length,
                                             std::uint32_t capacity, void const*) {
    return static_cast<std::uint32_t>(LZ4_compress_fast_extState(
        state_, static_cast<char const*>(source), static_cast<char*>(target), static_cast<int>(length),
        static_cast<int>(capacity), 1));
}

void LZ4Compression::uncompress_block(void const* source, void* target, std::uint32_t length,
                                      std::uint32_t bound, void const*) {
    if (!lz4_uncompress(source, target, length, bound))
        corrupt_block("LZ4Compression");
}

LZ4HCCompression::LZ4HCCompression()
    : state_(safe_malloc(static_cast<std::size_t>(LZ4_sizeofStateHC()))) {}

LZ4HCCompression::~LZ4HCCompression() {
    std::free(state_);
}

std::uint32_t LZ4HCCompression::maximum_compressed_size(std::uint32_t length) const {
    return LZ4Compression::compression_bound(length);
}

std::uint32_t LZ4HCCompression::compress_block(void const* source, void* target, std::uint32_t length,
                                               std::uint32_t capacity, void const*) {
    return static_cast<std::uint32_t>(LZ4_compress_HC_extStateHC(
        state_, static_cast<char const*>(source), static_cast<char*>(target), static_cast<int>(length),
        static_cast<int>(capacity), 0));
}

void LZ4HCCompression::uncompress_block(void const* source, void* target, std::uint32_t length,
                                        std::uint32_t bound, void const*) {
    if (!lz4_uncompress(source, target, length, bound))
        corrupt_block("LZ4HCCompression");
}

} // namespace Corvane
