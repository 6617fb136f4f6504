#pragma once
// Memoised, thread-safe suspended computations (call by need).
//
// A thunk is computed once. The thread that claims it computes it without holding any lock; another
// thread that needs it meanwhile waits on the thunk's state word. A thread that needs a thunk it is
// itself computing, or a chain of waiting threads that comes back to itself, means the value depends on
// itself: that is the "loop" error, not a hang. Errors are memoised (forcing again raises the same error);
// cancellation and stack exhaustion are not: the thunk goes back to unevaluated, so the session's values
// stay as they were.
#include <atomic>
#include <cstdint>
#include <exception>

#include "scriptfront/evaluation/value_representation.h"
#include "scriptfront/syntax/source.h"

namespace ScriptFront {

struct EvaluationThreadState;
class FrameHoldings;

class Thunk : public HeapObject {
public:
    Thunk() : HeapObject(ValueKind::Thunk) {}

    // The value, computing it on first use.
    Value force() const;
    bool evaluated() const { return state_.load(std::memory_order_acquire) == Evaluated; }
    // True while some thread computes the value.
    bool evaluating() const { return state_.load(std::memory_order_acquire) == Evaluating; }
    // The value of an evaluated thunk.
    const Value& valueUnchecked() const { return value_; }
    // Moves the value out of an evaluated thunk that nobody else holds, to release a long chain of
    // values link by link.
    Value takeValue() const { return std::move(value_); }

    // Where the suspended expression is (for the loop error).
    virtual SourceSpan span() const { return {}; }
    // Tells `holdings` what this thunk holds that may refer to a let block's frame: the frame, and the
    // values it holds. Called only once every reference to the thunk was found among the block's
    // bindings, so no other thread holds it.
    virtual void countHoldings(FrameHoldings& holdings) const { (void)holdings; }

protected:
    virtual Value compute() const = 0;
    // Called once the value is known: drop whatever compute() needed (breaks reference cycles).
    virtual void releaseInputs() const {}

private:
    enum : uint8_t { Unevaluated, Evaluating, Evaluated, Failed };
    Value forceSlow() const;

    mutable std::atomic<uint8_t> state_{Unevaluated};
    mutable std::atomic<EvaluationThreadState*> owner_{nullptr};
    mutable Value value_;
    mutable std::exception_ptr error_;

    friend struct EvaluationThreadState;
};

inline Value Thunk::force() const
{
    if (state_.load(std::memory_order_acquire) == Evaluated)
        return value_;
    return forceSlow();
}

inline Value Value::forced() const
{
    if (kind_ != ValueKind::Thunk)
        return *this;
    return static_cast<const Thunk*>(obj_)->force();
}

// A thunk of a C++ computation.
template <class F>
class NativeThunk final : public Thunk {
public:
    explicit NativeThunk(F f) : f_(std::move(f)) {}

protected:
    Value compute() const override { return f_(); }

private:
    F f_;
};

template <class F>
Value makeNativeThunk(F f)
{
    return Value::object(new NativeThunk<F>(std::move(f)));
}

} // namespace ScriptFront
