#pragma once

// The bytes that the C allocator has handed out and not taken back, for
// benchmarks that report memory per item: what a structure costs is the
// growth of this figure while it is built.

#include <cstddef>

#include <malloc.h>

namespace Corvane::benchmarks {

inline std::size_t heap_in_use()
{
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace Corvane::benchmarks
