#include "runtime/barrier_with_timeout.h"

namespace Corvane {

bool BarrierWithTimeout::arrive()
{
    if (--remaining_ != 0)
        return false;
    ++generation_;
    remaining_ = parties_;
    condition_.notify_all();
    return true;
}

bool BarrierWithTimeout::wait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    unsigned long const generation = generation_;
    if (arrive())
        return true;
    condition_.wait(lock, [&] { return generation_ != generation; });
    return false;
}

bool BarrierWithTimeout::wait(std::chrono::microseconds timeout, std::function<void()> const& on_timeout)
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(mutex_);
    unsigned long const generation = generation_;
    if (arrive())
        return true;
    for (;;) {
        if (condition_.wait_until(lock, Clock::now() + timeout, [&] { return generation_ != generation; }))
            return false;
        lock.unlock();
        try {
            on_timeout();
        } catch (...) {
            // The thread leaves the barrier: its arrival no longer counts, so
            // the others (and the thread itself, when it comes back) can still
            // complete the cycle.
            lock.lock();
            if (generation_ == generation)
                ++remaining_;
            throw;
        }
        lock.lock();
        if (generation_ != generation)
            return false;
    }
}

} // namespace Corvane
