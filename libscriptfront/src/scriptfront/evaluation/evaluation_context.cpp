/*
 * Gives each thread its evaluation state and runs jobs under it. runOnEvaluationThread moves a job
 * to a large stack, or runs it in place when the thread already has one, and runJob installs the
 * job's cancellation flag and trace setting for its duration. While the job runs, it polls the
 * flag, compares its stack depth with a limit taken from the thread's own bounds, and keeps the
 * call chain that evaluationError appends to messages. Exceptions are carried back and raised
 * again in the caller.
 */
#include "scriptfront/evaluation/evaluation_context.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <stdexcept>

#include "scriptfront/syntax/large_stack.h"

namespace ScriptFront {

namespace {

// Room kept free below the stack limit for the error path and library calls.
constexpr uintptr_t stackReserve = 256 * 1024;
constexpr uint32_t pollInterval = 256;

thread_local bool onEvaluationThread = false;

// A result of 0 turns the stack check off, since no address lies below it; that is what happens
// when the bounds can't be read.
uintptr_t currentStackLimit()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    void* address = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attr, &address, &size);
    pthread_attr_destroy(&attr);
    uintptr_t low = reinterpret_cast<uintptr_t>(address);
    // The main thread's reported size may exceed what the limit allows; keep a larger margin there.
    uintptr_t reserve = size > 16 * stackReserve ? stackReserve : size / 4;
    // Stacks grow down, so the limit is the low end plus the reserve: a 256 MiB stack keeps 256
    // KiB free, a 2 MiB stack a quarter, 512 KiB.
    return low + reserve;
}

} // namespace

EvaluationThreadState& EvaluationThreadState::current()
{
    thread_local EvaluationThreadState state = [] {
        EvaluationThreadState s;
        s.stackLimit = currentStackLimit();
        s.pollCountdown = pollInterval;
        return s;
    }();
    return state;
}

void EvaluationThreadState::pollSlow()
{
    pollCountdown = pollInterval;
    if (cancellation && cancellation->cancelled())
        throw EvaluationCancelled();
}

void EvaluationThreadState::stackExhausted(const SourceSpan& span)
{
    // Give the error path some room of its own.
    uintptr_t saved = stackLimit;
    // With the limit at 0, a stack check made while the error is built can't raise a second
    // exhaustion error. The old limit is back before the throw.
    stackLimit = 0;
    try {
        evaluationError(span, "Stack exhausted: the recursion is too deep");
    } catch (const FrontEndError& e) {
        stackLimit = saved;
        throw StackExhausted(e);
    }
}

void evaluationError(const SourceSpan& span, const std::string& message)
{
    std::string text = message;
    EvaluationThreadState& state = EvaluationThreadState::current();
    if (state.recordStackTraces && !state.callStack.empty()) {
        text += "\nCall stack (innermost first):";
        size_t shown = 0;
        for (auto it = state.callStack.rbegin(); it != state.callStack.rend() && shown < 50; ++it, ++shown)
            text += "\n    " + *it;
        if (state.callStack.size() > shown)
            text += "\n    ... (" + std::to_string(state.callStack.size() - shown) + " more)";
    }
    if (span.valid())
        throw FrontEndError::sourceError(span, text);
    // An error without a span can still be given one by locatedAt further out.
    throw FrontEndError::sourceError({ErrorMessage{std::nullopt, text}});
}

CallRecord::CallRecord(EvaluationThreadState& state, const std::string& name, const SourceSpan& span)
{
    if (!state.recordStackTraces)
        return;
    // state_ is set only when a name is pushed, so the destructor pops exactly what this record
    // added.
    state_ = &state;
    state.callStack.push_back(span.valid() ? name + " at " + span.toString() : name);
}

CallRecord::~CallRecord()
{
    if (state_)
        state_->callStack.pop_back();
}

namespace {

struct ThreadJob {
    const std::function<void()>* f;
    const CancellationFlag* cancellation;
    bool recordStackTraces;
    std::exception_ptr error;
};

// Saves and restores the thread's settings around the job, so a nested run gives the outer one its
// flag back, also when the job throws.
void runJob(ThreadJob& job)
{
    EvaluationThreadState& state = EvaluationThreadState::current();
    const CancellationFlag* savedCancellation = state.cancellation;
    bool savedRecord = state.recordStackTraces;
    state.cancellation = job.cancellation;
    state.recordStackTraces = job.recordStackTraces;
    try {
        (*job.f)();
    } catch (...) {
        job.error = std::current_exception();
    }
    state.cancellation = savedCancellation;
    state.recordStackTraces = savedRecord;
}

} // namespace

void runOnEvaluationThread(const std::function<void()>& f, const CancellationFlag* cancellation, bool recordStackTraces,
                           size_t stackSize)
{
    ThreadJob job{&f, cancellation, recordStackTraces, nullptr};
    if (onEvaluationThread) {
        runJob(job);
    } else {
        runOnLargeStack(
            [&] {
                onEvaluationThread = onLargeStack(); // not when no thread could be made
                runJob(job);
            },
            stackSize ? stackSize : defaultEvaluationStackSize);
    }
    if (job.error)
        std::rethrow_exception(job.error);
}

} // namespace ScriptFront
