#pragma once

// The zlib block compressor: deflate at level 1 in the zlib format (header and
// Adler-32 trailer). Each block is one complete zlib stream, so any inflater
// reads it; the two streams are reset after every block and reused.

#include "storage/compression.h"

#include <zlib.h>

namespace Corvane {

// zlib's deflate at level 1 and inflate with the defaults. One thread at a time;
// owned by its store.
class ZlibCompression : public Compression {
public:
    ZlibCompression();
    ~ZlibCompression() override;

    std::uint32_t maximum_compressed_size(std::uint32_t length) const override;
    std::uint32_t compress_block(void const* source, void* target, std::uint32_t length, std::uint32_t capacity,
                                 void const* context) override;
    // Requires the end of the stream with exactly `length` bytes out.
    void uncompress_block(void const* source, void* target, std::uint32_t length, std::uint32_t bound,
                          void const* context) override;

private:
    z_stream* deflater_;
    z_stream* inflater_;
};

} // namespace Corvane
