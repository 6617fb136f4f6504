#pragma once

// The chaining compressor: a key store's structural compressor first, a general
// one second. A chained block is the first stage's output length (u32, host byte
// order) followed by the second stage's output.

#include "storage/compression.h"

#include <memory>

namespace Corvane {

// Runs two compressors one after the other through an intermediate buffer. Owns
// both. One thread at a time; owned by its store.
class DoubleCompression : public Compression {
public:
    // Takes both compressors out of the callers' pointers. `block_size` is the
    // largest block it is given.
    DoubleCompression(std::unique_ptr<Compression>& first, std::unique_ptr<Compression>& second,
                      std::uint32_t block_size);
    ~DoubleCompression() override;

    std::uint32_t maximum_compressed_size(std::uint32_t length) const override;
    std::uint32_t compress_block(void const* source, void* target, std::uint32_t length, std::uint32_t capacity,
                                 void const* context) override;
    void uncompress_block(void const* source, void* target, std::uint32_t length, std::uint32_t bound,
                          void const* context) override;

private:
    static constexpr std::uint32_t header_bytes = 4;

    std::unique_ptr<Compression> first_;
    std::unique_ptr<Compression> second_;
    std::uint32_t intermediate_capacity_;
    unsigned char* intermediate_;
};

} // namespace Corvane
