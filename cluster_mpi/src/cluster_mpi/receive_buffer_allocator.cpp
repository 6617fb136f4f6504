/*
 * Obtains and frees receive buffers either through MPI's memory calls or through the C heap. A
 * buffer must go back to the kind of allocator that made it, because neither release function can
 * free the other's memory.
 */
#include "cluster_mpi/receive_buffer_allocator.h"

#include <mpi.h>

#include <cstdlib>

#include "cluster_mpi/world.h"
#include "runtime/fatal_error.h"

namespace Corvane::Cluster::MPI {

void* MPIReceiveBufferAllocator::allocate(std::uint32_t bytes)
{
    void* buffer = nullptr;
    check_mpi(MPI_Alloc_mem(static_cast<MPI_Aint>(bytes), MPI_INFO_NULL, &buffer), "MPI_Alloc_mem");
    return buffer;
}

// A failure here leaves nothing to undo: the memory stays with MPI.
void MPIReceiveBufferAllocator::release(void* buffer) noexcept
{
    MPI_Free_mem(buffer);
}

void* PlainReceiveBufferAllocator::allocate(std::uint32_t bytes)
{
    return safe_malloc(bytes);
}

void PlainReceiveBufferAllocator::release(void* buffer) noexcept
{
    std::free(buffer);
}

} // namespace Corvane::Cluster::MPI
