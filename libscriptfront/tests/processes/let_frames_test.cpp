// The frames of let blocks that bind processes are freed once nothing outside them needs their
// bindings: the bytes this program holds from operator new (counted by the replacement below) do not
// grow with the number of such blocks evaluated.
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "process_fixture.h"

namespace {

std::atomic<std::int64_t> liveBytes{0};

} // namespace

void* operator new(std::size_t size)
{
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr)
        throw std::bad_alloc();
    liveBytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(memory)), std::memory_order_relaxed);
    return memory;
}

void operator delete(void* memory) noexcept
{
    if (memory == nullptr)
        return;
    liveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(memory)), std::memory_order_relaxed);
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    operator delete(memory);
}

namespace {

using ScriptFront::Testing::Script;

TEST(LetFrames, ProcessesBoundInALetAreFreedWithItsFrame)
{
    // Q refers to itself, so its binding is used although the body never asks for it.
    Script s("channel a\n"
             "f(n) = let Q = a -> Q within n\n"
             "total(0, acc) = acc\n"
             "total(n, acc) = let sum = acc + f(n) within if sum < 0 then 0 else total(n - 1, sum)\n");
    EXPECT_EQ(s.print("total(10, 0)"), "55");
    std::int64_t const before = liveBytes.load();
    EXPECT_EQ(s.print("total(20000, 0)"), "200010000");
    // A frame left behind per call would hold more than 4 MB.
    EXPECT_LT(liveBytes.load() - before, 1 << 20);
}

} // namespace
