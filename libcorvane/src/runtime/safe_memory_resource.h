#pragma once

// A memory resource over the system allocator whose failures end a run as the
// engine's own allocations do: an OutOfMemoryError naming the request, rather
// than a bare std::bad_alloc. For the upstream of pools and monotonic buffers.

#include <memory_resource>

namespace Corvane {

std::pmr::memory_resource* safe_memory_resource() noexcept;

} // namespace Corvane
