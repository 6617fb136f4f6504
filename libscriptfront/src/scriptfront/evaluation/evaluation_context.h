#pragma once
// What every evaluating thread carries: the cancellation flag it polls, the limit of its stack, the
// record of stack traces, and its place in the graph of threads waiting for one another's thunks.
//
// Evaluation runs on threads with a large stack (runOnEvaluationThread); deep recursion that still
// exhausts it is an evaluation error, never a crash.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scriptfront/syntax/error.h"
#include "scriptfront/syntax/source.h"

namespace ScriptFront {

class Thunk;

// Thrown when the caller's cancellation flag was raised; the evaluation is abandoned, not failed.
class EvaluationCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "Evaluation cancelled"; }
};

// A cancellation flag the caller raises from any thread.
class CancellationFlag {
public:
    void cancel() { flag_.store(true, std::memory_order_release); }
    bool cancelled() const { return flag_.load(std::memory_order_acquire); }
    void reset() { flag_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> flag_{false};
};

struct EvaluationThreadState {
    const CancellationFlag* cancellation = nullptr;
    uintptr_t stackLimit = 0; // the lowest address evaluation may reach
    uint32_t pollCountdown = 0;
    bool recordStackTraces = false;
    std::vector<std::string> callStack; // when recording: "f at file:line:col"
    // Wait graph (guarded by the global wait lock).
    const Thunk* waitingOn = nullptr;

    // The calling thread's state (made on first use, with the stack bounds of the thread).
    static EvaluationThreadState& current();

    // Throws EvaluationCancelled when cancellation was asked for (checked every few hundred calls).
    void poll()
    {
        if (--pollCountdown == 0)
            pollSlow();
    }
    void pollSlow();
    // Throws an evaluation error when the stack is nearly exhausted.
    void checkStack(const SourceSpan& span)
    {
        char here;
        if (reinterpret_cast<uintptr_t>(&here) < stackLimit)
            stackExhausted(span);
    }
    [[noreturn]] void stackExhausted(const SourceSpan& span);
};

// Thrown (wrapped in FrontEndError text) for stack exhaustion; not memoised in thunks.
class StackExhausted : public FrontEndError {
public:
    explicit StackExhausted(FrontEndError e) : FrontEndError(std::move(e)) {}
};

// The default stack size of evaluation threads: room for a recursion several hundred thousand calls
// deep (memory is only committed as the stack grows).
constexpr size_t defaultEvaluationStackSize = size_t(256) << 20;

// Runs `f` on a thread with a large stack (or directly when already on one) with the given cancellation
// flag and stack-trace setting, and returns when it ends; exceptions come back to the caller.
void runOnEvaluationThread(const std::function<void()>& f, const CancellationFlag* cancellation = nullptr,
                           bool recordStackTraces = false, size_t stackSize = defaultEvaluationStackSize);

// Raises the front end's source error for an evaluation failure at `span`, with the call chain appended
// when stack traces are recorded.
[[noreturn]] void evaluationError(const SourceSpan& span, const std::string& message);

// Runs `f`; a source error that it raises without a span (the operations on values have none: comparing,
// hashing, printing, deep forcing) is raised again at `span`.
template <class F>
decltype(auto) locatedAt(const SourceSpan& span, F&& f)
{
    try {
        return f();
    } catch (const StackExhausted&) {
        throw;
    } catch (const FrontEndError& error) {
        if (error.isPanic() || !span.valid() || error.messages().size() != 1 || error.messages()[0].span)
            throw;
        throw FrontEndError::sourceError(span, error.messages()[0].text);
    }
}

// Pushes a call onto the recorded call chain for the scope's lifetime (only when recording).
class CallRecord {
public:
    CallRecord(EvaluationThreadState& state, const std::string& name, const SourceSpan& span);
    ~CallRecord();
    CallRecord(const CallRecord&) = delete;
    CallRecord& operator=(const CallRecord&) = delete;

private:
    EvaluationThreadState* state_ = nullptr;
};

} // namespace ScriptFront
