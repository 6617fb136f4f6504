/*
 * Computes a suspended value at most once successfully, however many threads ask for it. One
 * thread claims the thunk, computes outside any lock and publishes the outcome through the state
 * word, on which the others sleep. Before sleeping, a thread records the thunk it waits for, and
 * the wait graph mutex makes checking for a cycle and adding that edge one step.
 */
#include "scriptfront/evaluation/thunk.h"

#include <mutex>

#include "scriptfront/evaluation/evaluation_context.h"

namespace ScriptFront {

namespace {

// Guards the waiting-for edges of the wait graph; held only to add, check or remove an edge.
std::mutex waitGraphMutex;

} // namespace

Value Thunk::forceSlow() const
{
    EvaluationThreadState& me = EvaluationThreadState::current();
    for (;;) {
        uint8_t state = state_.load(std::memory_order_acquire);
        if (state == Evaluated)
            return value_;
        if (state == Failed)
            std::rethrow_exception(error_);
        if (state == Unevaluated) {
            if (!state_.compare_exchange_strong(state, Evaluating, std::memory_order_acq_rel))
                continue;
            owner_.store(&me, std::memory_order_release);
            // Makes the thunk claimable again. The inputs are kept here, because the next
            // compute() needs them.
            auto reset = [&] {
                owner_.store(nullptr, std::memory_order_release);
                state_.store(Unevaluated, std::memory_order_release);
                state_.notify_all();
            };
            try {
                Value v = compute();
                // compute() may hand back another thunk; forcing it now means that value_ never
                // holds one.
                if (v.isThunk())
                    v = v.forced();
                value_ = std::move(v);
            } catch (const EvaluationCancelled&) {
                reset();
                throw;
            } catch (const StackExhausted&) {
                reset();
                throw;
            } catch (...) {
                error_ = std::current_exception();
                releaseInputs();
                owner_.store(nullptr, std::memory_order_release);
                state_.store(Failed, std::memory_order_release);
                state_.notify_all();
                throw;
            }
            releaseInputs();
            owner_.store(nullptr, std::memory_order_release);
            state_.store(Evaluated, std::memory_order_release);
            state_.notify_all();
            return value_;
        }
        // Someone is computing it.
        if (owner_.load(std::memory_order_acquire) == &me)
            evaluationError(span(), "This value depends on itself (an infinite loop)");
        {
            std::lock_guard<std::mutex> lock(waitGraphMutex);
            if (state_.load(std::memory_order_acquire) != Evaluating)
                continue;
            // Follow who waits for whom: coming back to this thread means a cycle of values.
            const Thunk* t = this;
            // Example: thread A computes x and waits for y, while this thread computes y and needs
            // x. The walk goes x, A, y, this thread: a loop. A null owner ends the walk, as that
            // thread is not waiting.
            while (t) {
                EvaluationThreadState* owner = t->owner_.load(std::memory_order_acquire);
                if (!owner)
                    break;
                if (owner == &me)
                    evaluationError(span(), "This value depends on itself (an infinite loop)");
                t = owner->waitingOn;
            }
            me.waitingOn = this;
        }
        state_.wait(Evaluating, std::memory_order_acquire);
        {
            std::lock_guard<std::mutex> lock(waitGraphMutex);
            me.waitingOn = nullptr;
        }
        me.poll();
    }
}

} // namespace ScriptFront
