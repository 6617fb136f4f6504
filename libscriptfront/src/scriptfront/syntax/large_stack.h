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
// waits for it; an exception `f` throws is rethrown here. On a thread this made already, or when no thread
// can be made, `f` runs on the calling thread. Any thread may call it.
void runOnLargeStack(const std::function<void()>& f, size_t stackSize);

// Whether the calling thread was made by runOnLargeStack.
bool onLargeStack();

// Stack of the threads that the front end's stages run on: enough for the deepest nesting the parser
// accepts, in every stage. Only the part used is ever touched.
constexpr size_t frontEndStackSize = size_t(256) << 20;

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
