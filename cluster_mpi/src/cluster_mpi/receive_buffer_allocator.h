#pragma once

// Where the incoming node buffer gets the memory that received node blocks
// land in: from MPI (MPI_Alloc_mem, which may register it for faster
// transfers) while a check runs, or from the heap for tests that decode
// without MPI.

#include <cstdint>

namespace Corvane::Cluster::MPI {

// Used on the thread that owns the incoming node buffer.
class ReceiveBufferAllocator {
public:
    virtual ~ReceiveBufferAllocator() = default;
    // A buffer of `bytes` bytes; raises an error when none can be had.
    virtual void* allocate(std::uint32_t bytes) = 0;
    // Releases a buffer from allocate. Called while buffers are torn down, so
    // it reports nothing.
    virtual void release(void* buffer) noexcept = 0;
};

// MPI_Alloc_mem and MPI_Free_mem; MPI must be running.
class MPIReceiveBufferAllocator : public ReceiveBufferAllocator {
public:
    void* allocate(std::uint32_t bytes) override;
    void release(void* buffer) noexcept override;
};

// The heap.
class PlainReceiveBufferAllocator : public ReceiveBufferAllocator {
public:
    void* allocate(std::uint32_t bytes) override;
    void release(void* buffer) noexcept override;
};

} // namespace Corvane::Cluster::MPI
