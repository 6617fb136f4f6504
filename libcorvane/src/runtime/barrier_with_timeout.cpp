#include "runtime/barrier_with_timeout.h"

#include <algorithm>
#include <thread>

namespace Corvane {

namespace {

// How long an early arrival spins before it sleeps: about the cost of the
// sleep and the wake it saves, a few times over.
constexpr std::chrono::microseconds spin_time(100);
// The rounds spun on the spot before the core is offered to other threads:
// a short while, as the others may be waiting for this core.
constexpr unsigned int spin_rounds = 64;

// Tells the core that this is a spin, so that it lets its sibling run.
inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

bool BarrierWithTimeout::arrive()
{
    if (--remaining_ != 0)
        return false;
    remaining_ = parties_;
    generation_.store(generation_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    return true;
}

void BarrierWithTimeout::wake(std::unique_lock<std::mutex>& lock)
{
    bool const sleeping = sleepers_ != 0;
    lock.unlock();
    if (sleeping)
        condition_.notify_all();
}

bool BarrierWithTimeout::spin_until_passed(unsigned long generation, std::chrono::microseconds most) const
{
    using Clock = std::chrono::steady_clock;
    auto const until = Clock::now() + most;
    for (unsigned int round = 0;; ++round) {
        if (generation_.load(std::memory_order_acquire) != generation)
            return true;
        // A few rounds on the spot, then the core is offered to any thread
        // that wants it (the ones still working, when there are more threads
        // than cores), and the clock is read only now and then.
        if (round < spin_rounds) {
            relax();
            continue;
        }
        std::this_thread::yield();
        if (round % 16 == 0 && Clock::now() >= until)
            return false;
    }
}

bool BarrierWithTimeout::wait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    unsigned long const generation = generation_.load(std::memory_order_relaxed);
    if (arrive()) {
        wake(lock);
        return true;
    }
    lock.unlock();
    if (spin_until_passed(generation, spin_time))
        return false;
    lock.lock();
    ++sleepers_;
    condition_.wait(lock, [&] { return generation_.load(std::memory_order_relaxed) != generation; });
    --sleepers_;
    return false;
}

bool BarrierWithTimeout::wait(std::chrono::microseconds timeout, std::function<void()> const& on_timeout)
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(mutex_);
    unsigned long const generation = generation_.load(std::memory_order_relaxed);
    if (arrive()) {
        wake(lock);
        return true;
    }
    lock.unlock();
    // The spin stays within the first timeout.
    if (spin_until_passed(generation, std::min(spin_time, timeout / 2)))
        return false;
    lock.lock();
    auto const passed_now = [&] { return generation_.load(std::memory_order_relaxed) != generation; };
    for (;;) {
        ++sleepers_;
        bool const done = condition_.wait_until(lock, Clock::now() + timeout, passed_now);
        --sleepers_;
        if (done)
            return false;
        lock.unlock();
        try {
            on_timeout();
        } catch (...) {
            // The thread leaves the barrier: its arrival no longer counts, so
            // the others (and the thread itself, when it comes back) can still
            // complete the cycle.
            lock.lock();
            if (generation_.load(std::memory_order_relaxed) == generation)
                ++remaining_;
            throw;
        }
        lock.lock();
        if (passed_now())
            return false;
    }
}

} // namespace Corvane
