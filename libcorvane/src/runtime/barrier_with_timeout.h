#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <boost/noncopyable.hpp>

namespace Corvane {

// A reusable barrier for a fixed number of threads. Each wait returns true to
// exactly one thread per cycle: the one whose arrival completes it.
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

    std::mutex mutex_;
    std::condition_variable condition_;
    unsigned int const parties_;
    unsigned int remaining_;
    unsigned long generation_ = 0;
};

} // namespace Corvane
