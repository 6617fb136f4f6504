/*
 * Checks that released memory maps are kept for reuse by length and that the number kept is
 * bounded. The pool is reached through static calls and its state outlives a test, so each test
 * clears it first and last. Maps pass from acquire to release with the same length both times, and
 * kept_count shows what the pool holds in between.
 */
#include "runtime/memory_map_pool.h"
#include "runtime/system_resources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace Corvane {
namespace {

TEST(MemoryMapPool, ReleasedMapIsHandedOutAgainForTheSameLengthOnly)
{
    MemoryMapPool::clear();
    std::uint64_t const length = 4 * std::uint64_t{page_size()};
    auto* const first = static_cast<unsigned char*>(MemoryMapPool::acquire(length));
    std::memset(first, 0xab, length);
    MemoryMapPool::release(first, length);
    EXPECT_EQ(MemoryMapPool::kept_count(), 1u);

    // Another length gets a map of its own; the kept one stays kept.
    void* const other = MemoryMapPool::acquire(2 * length);
    EXPECT_NE(other, first);
    EXPECT_EQ(MemoryMapPool::kept_count(), 1u);
    std::memset(other, 0, 2 * length);

    auto* const again = static_cast<unsigned char*>(MemoryMapPool::acquire(length));
    EXPECT_EQ(again, first);
    // The old byte is still there: a reused map is not zeroed, so callers can't count on zeros.
    EXPECT_EQ(again[length - 1], 0xab);
    EXPECT_EQ(MemoryMapPool::kept_count(), 0u);
    MemoryMapPool::release(again, length);
    MemoryMapPool::release(other, 2 * length);
    MemoryMapPool::release(nullptr, length);
    // The two real maps count; the null release adds nothing.
    EXPECT_EQ(MemoryMapPool::kept_count(), 2u);
    MemoryMapPool::clear();
    EXPECT_EQ(MemoryMapPool::kept_count(), 0u);
}

TEST(MemoryMapPool, KeepsAtMostItsMaximumAndUnmapsTheRest)
{
    MemoryMapPool::clear();
    std::uint64_t const length = std::uint64_t{page_size()};
    std::vector<void*> maps;
    // Three more than the maximum are held at once, so the releases below must overfill the pool.
    for (std::size_t i = 0; i < MemoryMapPool::kept_maximum + 3; ++i) {
        maps.push_back(MemoryMapPool::acquire(length));
        static_cast<unsigned char*>(maps.back())[0] = static_cast<unsigned char>(i);
    }
    for (void* map : maps)
        MemoryMapPool::release(map, length);
    EXPECT_EQ(MemoryMapPool::kept_count(), MemoryMapPool::kept_maximum);
    MemoryMapPool::clear();
}

} // namespace
} // namespace Corvane
