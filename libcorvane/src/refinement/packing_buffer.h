#pragma once

// A buffer for one packed state, aligned to the cache line so that a worker's
// buffer shares no line with another thread's data. Private to the machine
// explorers.

#include <cstdint>
#include <cstdlib>

#include "runtime/fatal_error.h"
#include "runtime/out_of_memory.h"
#include "runtime/system_resources.h"

namespace Corvane {

// Owned by one worker or one call; used on one thread.
class PackingBuffer {
public:
    // Throws OutOfMemoryError when the bytes cannot be had.
    explicit PackingBuffer(std::uint32_t bytes)
    {
        std::size_t const line = cache_line_size();
        std::size_t const rounded = (std::size_t{bytes} + line - 1) / line * line;
        data_ = std::aligned_alloc(line, rounded == 0 ? line : rounded);
        if (data_ == nullptr)
            throw_out_of_memory("allocate", rounded);
    }
    ~PackingBuffer() { std::free(data_); }
    PackingBuffer(PackingBuffer const&) = delete;
    PackingBuffer& operator=(PackingBuffer const&) = delete;

    void* data() const { return data_; }

private:
    void* data_;
};

} // namespace Corvane
