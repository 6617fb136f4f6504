/*
 * Provides one shared memory resource that picks the allocation call by alignment and turns a
 * failed aligned allocation into an OutOfMemoryError.
 */
#include "runtime/safe_memory_resource.h"

#include <cstddef>
#include <cstdlib>

#include "runtime/fatal_error.h"
#include "runtime/out_of_memory.h"

namespace Corvane {

namespace {

class SafeMemoryResource final : public std::pmr::memory_resource {
private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override
    {
        if (alignment <= alignof(std::max_align_t))
            return safe_malloc(bytes);
        // The size is rounded up to a multiple of the alignment, as aligned_alloc asks: 100 bytes
        // at alignment 64 become 128.
        void* block = std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
        // A null block for a request of zero bytes is a permitted answer, not a failure.
        if (block == nullptr && bytes != 0)
            throw_out_of_memory("allocate", bytes);
        return block;
    }

    void do_deallocate(void* block, std::size_t, std::size_t) override { std::free(block); }

    bool do_is_equal(std::pmr::memory_resource const& other) const noexcept override { return this == &other; }
};

} // namespace

std::pmr::memory_resource* safe_memory_resource() noexcept
{
    static SafeMemoryResource resource;
    return &resource;
}

} // namespace Corvane
