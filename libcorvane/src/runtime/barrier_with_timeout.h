#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <boost/noncopyable.hpp>

namespace Corvane {

// A reusable barrier for a fixed number of threads. Each wait returns true to
// exactly one thread per cycle: the one whose arrival completes it.
//
// A thread that arrives early first spins a little while (yielding its core to
// any other thread that wants it) and only then sleeps: the cycles of a long,
// thin breadth-first search come thousands a second, and a sleep and a wake
// cost more than one of them. The completing thread wakes the sleepers only
// when there are any.
class BarrierWithTimeout : private boost::noncopyable {
public:
    explicit BarrierWithTimeout(unsigned int parties) : parties_(parties), remaining_(parties) {}

    bool wait();
    // Calls on_timeout, without the barrier's lock, each time a full timeout
    // passes while the cycle is still incomplete. When on_timeout throws, the
    // thread's arrival is withdrawn (unless the cycle completed meanwhile) and
    // the exception passes on. Timeouts may be given in any unit down to
    // microseconds (the cluster explorer polls MPI every 500).
    bool wait(std::chrono::microseconds timeout, std::function<void()> const& on_timeout);

private:
    // Counts this thread's arrival, under the lock; true when it completed the cycle.
    bool arrive();
    // Completes the cycle: wakes the sleepers, after the lock is released.
    void wake(std::unique_lock<std::mutex>& lock);
    // Spins for at most `most` while the cycle `generation` is incomplete; true once it completed.
    bool spin_until_passed(unsigned long generation, std::chrono::microseconds most) const;

    std::mutex mutex_;
    std::condition_variable condition_;
    unsigned int const parties_;
    unsigned int remaining_;
    // The threads asleep on the condition (under the lock).
    unsigned int sleepers_ = 0;
    // Written under the lock; read by the spinning threads without it.
    std::atomic<unsigned long> generation_{0};
};

} // namespace Corvane
