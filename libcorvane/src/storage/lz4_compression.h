#pragma once

// The LZ4 block compressors: the fast one and the high-compression one. Both
// keep their working state between calls (nothing of one block outlives its
// call) and decode with a bounded decoder that stops at the known length; the
// high-compression one differs only in how it compresses.

#include <cstddef>

#include "storage/compression.h"

namespace Corvane {

// LZ4's fast compression, at acceleration 1 unless told otherwise: a higher
// acceleration tries fewer matches, compressing faster and less, and its
// blocks decode as any other. One thread at a time; owned by its store.
class LZ4Compression : public Compression {
public:
    // LZ4's acceleration, named where a compressor is made with another than 1.
    struct Acceleration {
        int value;
    };

    LZ4Compression();
    explicit LZ4Compression(Acceleration acceleration);
    ~LZ4Compression() override;

    static std::uint32_t compression_bound(std::uint32_t length);

    std::uint32_t maximum_compressed_size(std::uint32_t length) const override;
    std::uint32_t compress_block(void const* source, void* target, std::uint32_t length, std::uint32_t capacity,
                                 void const* context) override;
    void uncompress_block(void const* source, void* target, std::uint32_t length, std::uint32_t bound,
                          void const* context) override;

    // For blocks from outside the process: decodes the block of exactly
    // `source_length` bytes into `target`, which has room for `length` bytes,
    // and tells whether it gave exactly `length` bytes. Damaged data never
    // makes it read or write out of bounds.
    static bool uncompress_exact_block(void const* source, std::uint32_t source_length, void* target,
                                       std::uint32_t length);

protected:
    LZ4Compression(std::size_t state_size, int acceleration);

    void* state_;
    int acceleration_;
};

// LZ4's high compression at the library's default level; blocks decode as LZ4's.
// One thread at a time; owned by its store.
class LZ4HCCompression : public LZ4Compression {
public:
    LZ4HCCompression();

    std::uint32_t compress_block(void const* source, void* target, std::uint32_t length, std::uint32_t capacity,
                                 void const* context) override;
};

} // namespace Corvane
