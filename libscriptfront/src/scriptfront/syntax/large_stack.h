#pragma once
// Running deeply recursive work (parsing nested brackets, evaluating deep recursion) on a thread of its
// own with a large stack, so its limits hold whatever stack the caller's thread has. Leaves out
// cancellation and the evaluator's per-thread state, which the evaluator adds around it.
#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace ScriptFront {

// Runs `f` to its end on a new thread with `stackSize` bytes of stack (reserved, touched only as used) and
// waits for it; an exception `f` throws is rethrown here. When no such stack can be had (an address-space
// limit), it tries half as much, down to leastLargeStackSize. On a thread this made already, or when no
// thread can be made, `f` runs on the calling thread. Any thread may call it.
void runOnLargeStack(const std::function<void()>& f, size_t stackSize);

// The smallest stack runOnLargeStack settles for before it runs `f` on the calling thread.
constexpr size_t leastLargeStackSize = size_t(16) << 20;

// Whether the calling thread was made by runOnLargeStack.
bool onLargeStack();

// Stack of the threads that the front end's stages run on: enough for the deepest nesting the parser
// accepts, in every stage. Only the part used is ever touched.
constexpr size_t frontEndStackSize = size_t(256) << 20;

// How many times shallower the front end recurses in this build. AddressSanitizer's stack frames are
// several times larger, and it cannot unwind an exception through more than 64 MiB of them (it leaves
// their marks behind, and then reports the frames that use that stack next as overflows).
#if defined(__SANITIZE_ADDRESS__)
constexpr int stackDepthDivisor = 4;
#else
constexpr int stackDepthDivisor = 1;
#endif

// Expressions nested deeper than this (brackets, prefixes, operands) are refused rather than left to
// exhaust the stack: each level costs the parser and every later stage a few stack frames.
constexpr int maxExpressionNesting = 4000 / stackDepthDivisor;

// `body()` run by runOnLargeStack, with its result.
template <class F>
auto callOnLargeStack(F&& body, size_t stackSize = frontEndStackSize) -> decltype(body())
{
    using Result = decltype(body());
    if constexpr (std::is_void_v<Result>) {
        runOnLargeStack([&] { body(); }, stackSize);
    } else {
        std::optional<Result> result;
        runOnLargeStack([&] { result.emplace(body()); }, stackSize);
        return std::move(*result);
    }
}

} // namespace ScriptFront
