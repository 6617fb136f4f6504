// The frames of let blocks are freed once nothing outside them needs their bindings, also when a value
// the block returned held them for a while: the bytes this program holds on the heap do not grow with
// the number of such blocks evaluated. They are counted by a replacement operator new, or under
// AddressSanitizer (which owns operator new) by the sanitizer's own count.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "process_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define LET_FRAMES_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LET_FRAMES_TEST_ASAN 1
#endif
#endif

#if defined(LET_FRAMES_TEST_ASAN)
// The sanitizer's allocator interface (not every compiler ships its header).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

namespace {

std::int64_t heldBytes()
{
    return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
}

} // namespace
#else
#include <malloc.h>

namespace {

std::atomic<std::int64_t> liveBytes{0};

std::int64_t heldBytes()
{
    return liveBytes.load();
}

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
#endif

namespace {

using ScriptFront::Value;
using ScriptFront::Testing::Script;

// `f(n)` is n, and each call makes a let block whose frame its bindings hold (a reference cycle).
struct CycleCase {
    const char* what;
    const char* definitions;
};

const CycleCase cycleCases[] = {
    {"a binding never used", "f(n) = let y = n within n\n"},
    // Q refers to itself, so its binding is used although the body never asks for it.
    {"a process that refers to itself, never used", "f(n) = let Q = a -> Q within n\n"},
    // The pair outlives the block, holding Q (and so the frame), and is dropped with Q never evaluated.
    {"a process returned in a pair, never evaluated",
     "pair(n) = let Q = a -> STOP within (n, Q)\nf(n) = first(pair(n))\n"},
    {"a process returned in a pair, evaluated",
     "pair(n) = let Q = a -> STOP within (n, Q)\nf(n) = let (m, P) = pair(n) within if #show(P) < 0 then 0 else m\n"},
    {"a process whose body is needed in a pair", "pair(n) = let Q = a -> Q within (n, Q)\nf(n) = first(pair(n))\n"},
    {"an expression returned in a pair, never evaluated",
     "pair(n) = let x = n + 1 within (n, x)\nf(n) = first(pair(n))\n"},
    {"the variables of a pattern binding, never evaluated",
     "f(n) = let (x, y) = (n, n + 1) within if n < 0 then x + y else n\n"},
    {"a closure over the block returned in a pair",
     "pair(n) = let y = n + 1 within (n, \\ z @ z + y)\nf(n) = first(pair(n))\n"},
    {"a let inside a let, both held by a pair",
     "pair(n) = let x = n + 1 within let y = x + 1 within (n, y)\nf(n) = first(pair(n))\n"},
};

TEST(LetFrames, FramesHeldByTheirBindingsAreFreed)
{
    for (const CycleCase& c : cycleCases) {
        SCOPED_TRACE(c.what);
        Script s(std::string("channel a\n"
                             "first((x, _)) = x\n"
                             "total(0, acc) = acc\n"
                             "total(n, acc) = let sum = acc + f(n) within if sum < 0 then 0 else total(n - 1, sum)\n") +
                 c.definitions);
        EXPECT_EQ(s.print("total(10, 0)"), "55");
        std::int64_t const before = heldBytes();
        EXPECT_EQ(s.print("total(40000, 0)"), "800020000");
        // A frame left behind per call would hold more than 8 MB.
        EXPECT_LT(heldBytes() - before, 2 << 20);
    }
}

TEST(LetFrames, ProcessesThatCallThemselvesAreFreedOnceUnreachable)
{
    // Each S[n=k] calls itself through its binding: once its body is evaluated, the call holds its name,
    // the name the body and the body the call, a cycle through no frame.
    Script s("channel a : Int\n"
             "L(n) = let S = a.n -> S within S\n"
             "W(n) = let S = a.n -> T\n T = a.(n + 1) -> (S [] T) within S\n");
    auto walkAll = [&](const std::string& expression) {
        Value root = s.value(expression);
        size_t names = 0;
        ScriptFront::runEvaluation(s.environment(), [&] { names = ScriptFront::Testing::walk(root); });
        return names;
    };
    // One process is held all along, so its cycle is looked at again and again while still needed.
    Value held = s.value("W(0) [] L(0)");
    size_t const heldNames = walkAll("W(0) [] L(0)");
    std::int64_t const before = heldBytes();
    for (int round = 0; round < 12; ++round) {
        std::string const range = "{" + std::to_string(1000 * round) + ".." + std::to_string(1000 * round + 999) + "}";
        // A name of its own for each S (and T): the calls of L and W resolve to them.
        EXPECT_EQ(walkAll("||| n : " + range + " @ L(n)"), 1000u);
        EXPECT_EQ(walkAll("||| n : " + range + " @ W(n)"), 2000u);
    }
    // A cycle left behind per call would hold about 25 MB.
    EXPECT_LT(heldBytes() - before, 8 << 20);
    size_t names = 0;
    ScriptFront::runEvaluation(s.environment(), [&] { names = ScriptFront::Testing::walk(held); });
    EXPECT_EQ(names, heldNames);
}

} // namespace
